\name{fHeteroIRF}
\alias{fHeteroIRF}
\alias{fBootstrapHetero}
\title{Identification through heteroskedasticity of a proxy}
\description{
\code{fHeteroIRF} identifies one structural shock from a proxy observed in treatment periods: over
the treatment periods (\code{indsR1} equal to 1) of a window of residual rows, the slope of each
residual on the first proxy column gives the impact column up to scale, which is then scaled so that
variable \code{nvar}'s impact response equals \code{shock_size}; the responses follow from the VAR's
Wold responses. \code{fBootstrapHetero} adds bands from a moving-block bootstrap of the window's
residuals and proxy; in a draw the treatment periods are those where the resampled proxy is non-zero,
and a draw needs at least 15 of them. The bands are percentiles shifted by the distance between the
point responses and the median draw.
}
\usage{
fHeteroIRF(var_result, Z, adjustu, indsR1, horizon, nvar, shock_size)
fBootstrapHetero(y, var_result, Z, indsR1, adjustu, nboot, blocksize, horizon, nvar, shock_size,
  conf, conf2, nthreads, verbose)
}
\arguments{
  \item{var_result}{the VAR list returned by \code{\link{fVAR}}, whose \code{beta} and
    \code{residuals} have one column per variable (at least one); \code{fBootstrapHetero} needs one
    without exogenous variables, fitted on \code{y}.}
  \item{Z}{numeric proxy matrix in window coordinates (row t belongs to window row t); only its first
    column identifies the shock; 0 marks a period without an observation.}
  \item{adjustu}{1-based inclusive window \code{c(first, last)} of residual rows.}
  \item{indsR1}{integer treatment flags of the window rows; only the value 1 marks a treatment period
    (used for the point responses only).}
  \item{horizon}{last response horizon (non-negative).}
  \item{nvar}{normalising variable (1-based).}
  \item{shock_size}{finite impact response of \code{nvar}.}
  \item{y}{numeric T x N data the VAR was fitted on, with at least one column; must be finite.}
  \item{nboot}{number of bootstrap draws; at least 10 must be usable.}
  \item{blocksize}{block length; below 1 selects round(5.03 T_w^0.25) of the window's rows.}
  \item{conf, conf2}{band levels in percent, in (0, 100].}
  \item{nthreads}{number of threads; values below 1 use all but one of the available cores.}
  \item{verbose}{\code{TRUE} prints the thread count.}
}
\value{
\code{fHeteroIRF}: a list with \code{IRF} (N x (horizon + 1) responses) and \code{b1} (the N x 1
impact column). \code{fBootstrapHetero}: a list of N x (horizon + 1) matrices \code{upper},
\code{lower}, \code{upper2}, \code{lower2}, \code{point}, and \code{conf} = \code{c(conf, conf2)}.
}
\details{
Block starts are drawn from R's generator before the parallel work, so \code{set.seed} reproduces the
bands for every thread count. Draws without enough treatment periods, whose identification fails or
whose responses are not finite are not used; fewer than 10 usable draws stop the call.
}
\examples{
set.seed(1)
y <- matrix(0, 200, 2)
for (t in 2:200) y[t, ] <- 0.5 * y[t - 1, ] + rnorm(2)
fit <- fVAR(y, p = 1, c = 1)
n <- nrow(fit$residuals)
treated <- runif(n) < 0.4
z <- ifelse(treated, fit$residuals[, 1] + rnorm(n, sd = 0.3), 0)
h <- fHeteroIRF(fit, matrix(z), c(1, n), as.integer(treated), horizon = 8, nvar = 1, shock_size = 1)
h$b1
}
