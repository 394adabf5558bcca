\name{fLP_cpp}
\alias{fLP_cpp}
\alias{fLPIV_cpp}
\alias{fNLLP_cpp}
\title{Local projections by least squares, two-stage least squares and nonlinear shock designs}
\description{
Impulse responses by local projections: for every horizon h = 0, ..., H and every outcome column, the
outcome at date t + h (or its long difference y[t + h] - y[t - 1]) is regressed on the regressors of
date t over the outcome's own block of consecutive observed dates. \code{fLP_cpp} estimates by least
squares with an intercept, \code{fLPIV_cpp} by two-stage least squares with an instrumented shock, and
\code{fNLLP_cpp} with two shock terms (positive and negative parts, the shock and its cube, or the
shock in two regimes weighted by a state variable). Standard errors are Newey-West (Bartlett kernel),
optionally from scores prewhitened by a VAR(1); bands are normal. Horizons run in parallel and the
results do not depend on the number of threads.
}
\usage{
fLP_cpp(Y, X, H, shock_col, conf_level, nw_lags_base, return_coefs, long_diff, nthreads,
        lag_offset, verbose, Y_pre = NULL, prewhiten)
fLPIV_cpp(Y, D, Z, C, H, conf_level, nw_lags_iv, long_diff, nthreads, verbose, Y_pre = NULL,
          prewhiten)
fNLLP_cpp(Y, X, H, shock_col, specification, state, common_cols, nw_lags_base, return_coefs,
          long_diff, balanced, nthreads, lag_offset, verbose, Y_pre = NULL, prewhiten)
}
\arguments{
  \item{Y}{numeric matrix of outcomes, one column each, with at least as many rows as the regressors
    (rows beyond them supply leads for the later horizons). NA marks a missing outcome at the start or
    end of a column; a gap between observed values is an error. Inf is not allowed.}
  \item{X}{finite numeric T x k matrix of regressors of date t, including the shock.}
  \item{H}{last horizon (0 or more).}
  \item{shock_col}{column of \code{X} holding the shock, counted from 0.}
  \item{conf_level}{band level, a fraction strictly between 0 and 1 (0.9 gives 90\% bands).}
  \item{nw_lags_base, lag_offset}{the Newey-West lag at horizon h is
    \code{nw_lags_base + lag_offset + h}, cut to [0, n - 1] for a sample of n rows.}
  \item{return_coefs}{also return every coefficient and its standard error per horizon.}
  \item{long_diff}{use y[t + h] - y[t - 1] as the dependent variable.}
  \item{nthreads}{threads for the horizon loop; below 1 means all but one of the available threads.}
  \item{verbose}{print the number of threads used.}
  \item{Y_pre}{optional 1 x ncol(Y) matrix of the outcomes at the date before the first row, used with
    \code{long_diff} (NA for an outcome without one).}
  \item{prewhiten}{standard errors from scores prewhitened by a VAR(1), fitted in an orthonormal basis of
    the scores' columns and mapped back, so that neither a regressor's units nor a level it has beside
    the intercept moves them. When its spectral radius exceeds 0.97, its singular values in that basis are
    capped at 0.97.}
  \item{D}{finite numeric vector of length T: the endogenous regressor whose coefficient is the
    response.}
  \item{Z}{finite numeric T x nz matrix of excluded instruments (nz at least 1).}
  \item{C}{finite numeric matrix of exogenous controls with T rows, or a matrix without columns; an
    intercept is always added.}
  \item{nw_lags_iv}{Newey-West lag of the two-stage estimates; 0 uses the horizon h.}
  \item{specification}{0 sign design (positive and negative parts of the shock), 1 cubic design (the
    shock and its cube), 2 state design (every non-common regressor interacted with the state F and
    with 1 - F, without an intercept).}
  \item{state}{finite numeric vector of length T: the regime weight F of the state design.}
  \item{common_cols}{integer vector of columns of \code{X}, counted from 0, that enter the state design
    once, without interaction (not the shock).}
  \item{balanced}{use the same rows at every horizon; needs finite \code{Y} with at least T + H rows.}
}
\value{
\code{fLP_cpp}: a list with \code{irfs}, \code{irfs_upper}, \code{irfs_lower}, \code{irfs_se}
((H + 1) x ncol(Y) matrices: row h + 1 is horizon h, column j outcome j), \code{nobs} (integer matrix
of the sample sizes) and, with \code{return_coefs}, \code{betas} and \code{ses}: lists of H + 1
matrices (k + 1) x ncol(Y) of all coefficients (intercept first) and their standard errors.

\code{fLPIV_cpp}: a list with \code{irfs}, \code{irfs_upper}, \code{irfs_lower}, \code{irfs_se},
\code{Fstat_fs} (first-stage F statistic of the instruments), \code{rsqr_fs} (their partial
R-squared), all (H + 1) x ncol(Y), and \code{nobs}. A shock the instruments do not identify gives NaN
responses, standard errors and bands; that floor is judged against the part of \code{D} beyond the
controls [1, C], so that a mean of \code{D} or of an instrument, or a part the controls explain,
changes no estimate beyond rounding. A first stage whose residuals are rounding of that fit (see
below) fits \code{D} exactly: F is then NaN and R-squared 1.

\code{fNLLP_cpp}: a list with \code{irfs} and \code{irfs_se} (arrays (H + 1) x ncol(Y) x 2: slice 1
the first shock term, slice 2 the second), \code{irfs_cov} (covariance of the two), \code{diff} and
\code{diff_se} (their difference and its standard error; NaN for the cubic design), \code{nobs} and,
with \code{return_coefs}, \code{betas} and \code{ses}: lists of H + 1 matrices with one row per design
column.

Standard errors are NaN where their variance cannot be computed. The calls stop when a regression
design is rank deficient at some horizon, naming the first such horizon (counted from 0). Rank is
judged with every column at unit norm, so neither the units nor the order of the columns change the
decision: a rescaled copy of a column is refused, while columns of very different magnitudes that are
not collinear are estimated. For \code{fLPIV_cpp} an instrument whose part outside the controls [1, C]
is rounding of removing them (at the instrument's own scale) is such a failure of the instruments Z.

A horizon and outcome whose residuals are rounding of the fit itself (for example a constant outcome,
which the intercept fits exactly) carry no information. Rounding here is a norm of at most (32 + n / 10)
machine epsilons, for n rows, of the magnitudes that entered the residuals: the norm of the values the
outcome was formed from (with \code{long_diff}, the outcome at t + h and at t - 1, since a difference of
levels rounds at the levels' scale) plus each regressor's norm times the modulus of its coefficient.
\code{fNLLP_cpp}, which solves the normal equations, judges its residuals refined once with the same
solve, whose error otherwise grows with the condition of the design. So a large level of the outcome does not
turn its noise into an exact fit, while a combination of large regressors that reproduces the outcome
exactly is one. The estimates, standard errors and bands of such a cell are NaN (with
\code{return_coefs}, its column of \code{betas} and \code{ses} too), and one warning "<name>: <n>
(horizon, outcome) cell(s) had no residual variation: the regressors fit the outcome exactly; their
estimates, standard errors and bands are set to NaN." counts the cells. A cell whose long-run variance
is not positive or cannot be computed (for example, it overflows) has NaN standard errors and bands,
never 0, and one warning "<name>: <n> (horizon, outcome) cell(s) had no computable standard error: the
long-run variance of their scores is not positive or could not be computed; their standard errors and
bands are set to NaN." counts those cells.
}
\examples{
set.seed(1)
x <- rnorm(200)
y <- stats::filter(x, 0.5^(0:8), sides = 1)
y[is.na(y)] <- 0
y <- matrix(y + rnorm(200, sd = 0.3))
lp <- fLP_cpp(y, matrix(x), H = 6, shock_col = 0, conf_level = 0.9, nw_lags_base = 1,
              return_coefs = FALSE, long_diff = FALSE, nthreads = 1, lag_offset = 0,
              verbose = FALSE, Y_pre = NULL, prewhiten = FALSE)
round(cbind(lp$irfs, lp$irfs_lower, lp$irfs_upper), 3)
}
