\name{fBootstrapIVMBB}
\alias{fBootstrapIVMBB}
\alias{fBootstrapIVInvertible}
\alias{fBootstrapIVRecover}
\title{Bootstrap bands of responses to an instrument-identified shock}
\description{
Bands for the impulse responses to one shock identified by an external instrument (proxy) in a fitted
VAR, by three resampling schemes. \code{fBootstrapIVMBB} estimates the impact column by two-stage
least squares over an identification window (unit impact on \code{policyvar}) and bootstraps it by
moving blocks of the residuals jointly with the proxy; its bands are percentiles shifted by the
distance between the point responses and the median draw. \code{fBootstrapIVInvertible} is a wild
bootstrap with Rademacher signs applied to whole residual rows and to the instrument of the same
period, identifying a unit-variance shock from the regression of the re-estimated residuals on the
cleaned instrument (the instrument's residual on its own lags and the VAR's lags).
\code{fBootstrapIVRecover} allows the instrument to load on the current and \code{r} future
residuals: each draw resamples residual rows, rebuilds the instrument from \code{delta} and
\code{noise}, and convolves the Wold responses with the filter estimated from the current and
\code{r} lagged cleaned instrument values.
}
\usage{
fBootstrapIVMBB(y, var_result, Z, nboot, blocksize, adjustZ, adjustu, policyvar, horizon, conf,
  conf2, exog = NULL, nthreads, verbose)
fBootstrapIVInvertible(y, instr, var_result, nboot, p, c, horizon, cumulate, conf, conf2, nthreads)
fBootstrapIVRecover(y, instr, var_result, noise, delta, nboot, p, c, r, horizon, cumulate, conf,
  conf2, nthreads)
}
\arguments{
  \item{y}{numeric T x N data matrix the VAR was fitted on, with at least one column; must be finite.}
  \item{var_result}{the VAR list returned by \code{\link{fVAR}} for \code{y}.}
  \item{Z}{numeric proxy matrix, one column per proxy (at least one); 0 marks a period without an
    observation. Finite in the rows of \code{adjustZ}, over which no column may be constant (or zero
    throughout). A proxy whose first-stage fit of the policy residual is only rounding (the rounding that
    fit commits, judged against the residual and the proxies' contributions, each proxy counted before its
    mean is removed, so at any scale) is
    refused before any random number is drawn; a
    resample in which that happens is a failed draw.}
  \item{nboot}{number of bootstrap draws (at least 1).}
  \item{blocksize}{block length (0 selects round(5.03 (T - p)^0.25)).}
  \item{adjustZ, adjustu}{1-based inclusive row ranges \code{c(first, last)} of \code{Z} and of the
    VAR residuals that pair row by row; they must select the same number of rows.}
  \item{policyvar}{variable (1-based) whose impact response is normalised to 1.}
  \item{horizon}{last response horizon: responses for horizons 0 to \code{horizon}.}
  \item{conf, conf2}{band levels in percent, in (0, 100].}
  \item{exog}{the exogenous matrix (T rows, finite) when the VAR was fitted with one, else \code{NULL}.}
  \item{instr}{numeric instrument with one finite value per row of \code{y}; its values in rows p + 1
    to T, the periods of the residuals, must not all be equal (or all zero).}
  \item{noise}{finite noise of the rebuilt instrument, T - p - r values.}
  \item{delta}{finite coefficients of the rebuilt instrument: an intercept, then N coefficients for
    each of the residual vectors 0, 1, ..., r periods ahead (1 + N (r + 1) values).}
  \item{p, c}{lag order and intercept flag of \code{var_result} (must be its own).}
  \item{r}{number of future residuals the instrument loads on, between 1 and T - p - 1.}
  \item{cumulate}{integer vector of variables (1-based) whose responses become running sums over
    horizons, applied in order; \code{integer(0)} for none.}
  \item{nthreads}{number of threads; values below 1 use all but one of the available cores.}
  \item{verbose}{\code{TRUE} prints the thread count.}
}
\value{
\code{fBootstrapIVMBB}: a list of N x (horizon + 1) matrices \code{upper}, \code{lower}
(percentiles 50 +- conf/2), \code{upper2}, \code{lower2} (50 +- conf2/2), each shifted by
\code{point} minus the median draw, \code{point} (the point responses), and \code{conf} =
\code{c(conf, conf2)}.
\code{fBootstrapIVInvertible} and \code{fBootstrapIVRecover}: a list of N x (horizon + 1) matrices
\code{upper}, \code{lower}, \code{upper2}, \code{lower2} and \code{median}, plain percentiles of the
usable draws.
}
\details{
All random numbers (block starts, signs, row indices) are drawn from R's generator before the parallel
work, so \code{set.seed} reproduces a bootstrap for every thread count. A moving-block resample is used
only when some proxy column keeps at least 15 non-zero values in the window. Draws whose re-estimated
VAR or identification fails, or whose responses are not finite, are left out of the bands with one
warning; the call stops when none is usable.

The impact band of \code{fBootstrapIVInvertible} holds the instrument's covariance with the
residuals fixed: each draw multiplies residual row t and the instrument of the same period by the
same sign, so the sum over t of u*_t z*_t equals that of u_t z_t in every draw, and the band
understates the uncertainty of the impact responses. Use \code{fBootstrapIVMBB} for impact bands.
}
\examples{
set.seed(1)
y <- matrix(0, 150, 2)
for (t in 2:150) y[t, ] <- 0.5 * y[t - 1, ] + rnorm(2)
fit <- fVAR(y, p = 1, c = 1)
n <- nrow(fit$residuals)
z <- fit$residuals[, 1] + rnorm(n, sd = 0.5)
b <- fBootstrapIVMBB(y, fit, matrix(z), nboot = 100, blocksize = 0, adjustZ = c(1, n),
                     adjustu = c(1, n), policyvar = 1, horizon = 8, conf = 90, conf2 = 68,
                     nthreads = 2, verbose = FALSE)
b$point[, 1:3]
inv <- fBootstrapIVInvertible(y, c(0, z), fit, nboot = 100, p = 1, c = 1, horizon = 8,
                              cumulate = integer(0), conf = 90, conf2 = 68, nthreads = 2)
inv$median[, 1]
}
