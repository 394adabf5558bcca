\name{fBootstrapChol}
\alias{fBootstrapChol}
\alias{fBootstrapCholCorrected}
\alias{fBootstrapBQ}
\alias{fBootstrapMax}
\alias{fBootstrapMaxCorrected}
\alias{fBootstrapUhlig}
\alias{fBootstrapUhligCorrected}
\title{Bootstrap bands of structural impulse responses}
\description{
Residual or wild bootstraps of a fitted VAR, run over parallel draws: every draw simulates a new data
set from the fitted coefficients and resampled residuals, re-estimates the VAR, identifies the
structural shocks and stores its responses; the bands are percentiles across the usable draws.
\code{fBootstrapChol} identifies recursively (lower Cholesky factor of the re-estimated residual
covariance, shocks ordered as the columns of \code{y}); \code{fBootstrapBQ} by long-run restrictions
(the responses accumulated up to \code{horizon} form a lower-triangular matrix); \code{fBootstrapMax}
the shock, orthogonal to the first recursive shock, with the largest response of variable
\code{var_idx} at \code{horizon}; \code{fBootstrapUhlig} the shock, orthogonal to the first recursive
shock, explaining the largest share of variable \code{idx}'s squared responses over horizons 0 to
\code{horizon}. The \code{Corrected} variants first remove the small-sample bias of the coefficients
with a bias pass of \code{nboot1} replicates (shrinking the correction while the corrected VAR would
not be stationary) and bootstrap the corrected VAR.
}
\usage{
fBootstrapChol(y, var_result, nboot, horizon, conf, conf2, bootscheme, exog = NULL, nthreads, verbose)
fBootstrapCholCorrected(y, var_result, nboot1, nboot, horizon, conf, conf2, bootscheme, exog = NULL,
  nthreads, verbose)
fBootstrapBQ(y, var_result, nboot, horizon, conf, conf2, bootscheme, cumulate, scaling = NULL,
  exog = NULL, nthreads, verbose)
fBootstrapMax(y, var_result, nboot, horizon, var_idx, conf, conf2, cumulate, scaling = NULL,
  exog = NULL, nthreads, verbose)
fBootstrapMaxCorrected(y, var_result, nboot1, nboot, horizon, var_idx, conf, conf2, cumulate,
  scaling = NULL, exog = NULL, nthreads, verbose)
fBootstrapUhlig(y, var_result, nboot, horizon, idx, conf, conf2, cumulate, exog = NULL, nthreads,
  verbose)
fBootstrapUhligCorrected(y, var_result, nboot1, nboot, horizon, idx, conf, conf2, cumulate,
  exog = NULL, nthreads, verbose)
}
\arguments{
  \item{y}{numeric T x N data matrix the VAR was fitted on; must be finite.}
  \item{var_result}{the VAR list returned by \code{\link{fVAR}} for \code{y}.}
  \item{nboot}{number of bootstrap draws (at least 1).}
  \item{nboot1}{number of replicates of the bias pass (at least 1).}
  \item{horizon}{last response horizon: responses for horizons 0 to \code{horizon}.}
  \item{conf, conf2}{band levels in percent, in (0, 100]: bands at percentiles 50 +- conf/2 and
    50 +- conf2/2.}
  \item{bootscheme}{\code{"residual"} or \code{"wild"}; \code{fBootstrapMax} and \code{fBootstrapUhlig}
    always resample residual rows.}
  \item{var_idx, idx}{target variable (1-based).}
  \item{cumulate}{integer vector of variables (1-based) whose responses are replaced by their running
    sums over horizons, applied in order (a repeated entry cumulates twice); \code{integer(0)} for none.}
  \item{scaling}{\code{NULL}, or \code{c(k, size)} to normalise by variable k's impact response:
    \code{fBootstrapBQ} divides every response by (impact response of k to shock k) / size, so that
    impact becomes \code{size}; \code{fBootstrapMax} divides by (impact response of k) * size, so that
    impact becomes 1 / size (skipped when that impact is zero). k is truncated toward zero.}
  \item{exog}{the exogenous matrix (T rows) when the VAR was fitted with one, otherwise \code{NULL}.}
  \item{nthreads}{number of threads; values below 1 use all but one of the available cores.}
  \item{verbose}{\code{TRUE} prints the thread count and the bias-correction progress.}
}
\value{
A list:
\item{bootchol, bootbq}{all \code{nboot} draws, array c(N, N, horizon + 1, nboot): element
  [i, j, h + 1, b] is the response of variable i to shock j at horizon h in draw b.}
\item{bootmax, bootuhlig}{all draws, array c(N, horizon + 1, nboot): responses to the identified shock.}
\item{upper, lower}{percentiles 50 + conf/2 and 50 - conf/2 of the usable draws, arrays of one draw's
  shape.}
\item{upper2, lower2}{the same at conf2.}
\item{boot_beta}{array c(N, K, nboot): each draw's re-estimated coefficients, transposed (one row per
  equation, K = rows of \code{var_result$beta}).}
\item{conf}{\code{c(conf, conf2)}.}
}
\details{
All random numbers are drawn from R's generator before the parallel work, so \code{set.seed} reproduces
a bootstrap for every thread count. A draw fails when its re-estimated VAR is rank deficient or its
identification fails; failed draws keep zero responses in the draws array and, like draws with
non-finite responses, are left out of the bands with one warning. The call stops when no draw is usable.
\code{fBootstrapBQ} solves each draw's long-run system on the equilibrated matrix, so variables in very
different units are solved exactly; a draw whose accumulated response matrix is singular at every scale
keeps the matrix library's approximate solution, and the call warns with the number of such draws.
}
\examples{
y <- log(unclass(Seatbelts[, c("front", "rear", "kms")]))
fit <- fVAR(y, p = 2, c = 1)
set.seed(1)
b <- fBootstrapChol(y, fit, nboot = 200, horizon = 12, conf = 90, conf2 = 68,
                    bootscheme = "residual", nthreads = 2, verbose = FALSE)
dim(b$bootchol)
b$upper[, 1, 1]
}
