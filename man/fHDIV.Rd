\name{fHDIV}
\alias{fHDIV}
\alias{fBootstrapHDIV}
\title{Historical decomposition of an instrumented shock}
\description{
\code{fHDIV} recovers the series of the shock with impact vector \code{b},
e_t = u_t' Sigma^-1 b / (b' Sigma^-1 b), and propagates it through the VAR's companion form: row t of
the result is each variable's cumulated response at period t to the shocks of periods 0 to t. It does
not depend on the scale of \code{b}. \code{fBootstrapHDIV} adds percentile bands from a moving-block
bootstrap of the residuals and proxy in the identification window: each draw resamples the window,
simulates and re-estimates the VAR, re-identifies the impact by two-stage least squares (unit impact
on \code{policyvar}) and decomposes the simulated history again; the bands are the percentiles shifted
by the distance between the point decomposition and the median draw.
}
\usage{
fHDIV(residuals, sigma, b, beta, c, p)
fBootstrapHDIV(y, var_result, Z, b, nboot, blocksize, adjustZ, adjustu, policyvar, conf, nthreads,
  verbose)
}
\arguments{
  \item{residuals}{numeric T_u x N reduced-form residuals, with at least one column.}
  \item{sigma}{N x N residual covariance.}
  \item{b}{impact vector of the shock, N finite values (one per variable). Its scale drops out of the
    decomposition, which does not depend on it wherever the result is representable.}
  \item{beta}{VAR coefficients (intercept row when \code{c} = 1, then the lag blocks 1 to p).}
  \item{c}{intercept flag, 0 or 1 (note: before \code{p}).}
  \item{p}{lag order, at least 1.}
  \item{y}{numeric T x N data the VAR was fitted on, with at least one column; must be finite.}
  \item{var_result}{the VAR list returned by \code{\link{fVAR}} for \code{y}, without exogenous
    variables.}
  \item{Z}{numeric proxy matrix with at least one column; 0 marks a period without an observation;
    finite in the window. No column may be constant (or zero throughout) over the window's rows that
    pair with the residual window.}
  \item{nboot}{number of bootstrap draws (at least 1).}
  \item{blocksize}{block length; below 1 selects round(5.03 n_w^0.25) of the window's n_w rows.}
  \item{adjustZ, adjustu}{1-based inclusive row ranges \code{c(first, last)} of \code{Z} and of the
    residuals that pair row by row.}
  \item{policyvar}{variable (1-based) normalised to a unit impact in the draws.}
  \item{conf}{band level in percent, in (0, 100].}
  \item{nthreads}{number of threads; values below 1 use all but one of the available cores.}
  \item{verbose}{\code{TRUE} prints the thread count.}
}
\value{
\code{fHDIV}: a list with \code{HDshock}, the T_u x N decomposition. \code{fBootstrapHDIV}: a list of
(T - p) x N matrices \code{HDshock}, \code{upper} and \code{lower} (percentiles 50 +- conf/2, shifted).
}
\details{
Block starts are drawn from R's generator before the parallel work, so \code{set.seed} reproduces the
bands for every thread count. Draws that fail (for example a resampled window without proxy values)
are dropped with one warning; the call stops when none is left.
}
\examples{
set.seed(1)
y <- matrix(0, 120, 2)
for (t in 2:120) y[t, ] <- 0.5 * y[t - 1, ] + rnorm(2)
fit <- fVAR(y, p = 1, c = 1)
P <- t(chol(fit$sigma))
hd <- fHDIV(fit$residuals, fit$sigma, P[, 1], fit$beta, c = 1, p = 1)
head(hd$HDshock)
}
