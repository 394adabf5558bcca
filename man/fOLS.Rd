\name{fOLS}
\alias{fOLS}
\title{Least squares with R-squared and robust F statistics}
\description{
Regresses one or more response columns on a design matrix by least squares and reports the
coefficients, fitted values, residuals, R-squared, adjusted R-squared, and the Wald F statistic of all
slope coefficients under the classical covariance and under a heteroskedasticity-robust (White) or
heteroskedasticity- and autocorrelation-robust (Newey-West, Bartlett kernel) covariance.
}
\usage{
fOLS(y, X, c, nw_lags)
}
\arguments{
  \item{y}{numeric T x m response matrix (a one-column matrix for a single regression).}
  \item{X}{numeric T x p matrix of regressors.}
  \item{c}{1 to add an intercept column in front of \code{X}; any other value adds none.}
  \item{nw_lags}{number of Newey-West lags for the robust F; 0 or negative gives the White (HC1)
    covariance.}
}
\value{
A list with
\item{beta}{K x m coefficients, K = p + 1 with an intercept (row 1) or p without.}
\item{fitted, err}{T x m fitted values and residuals.}
\item{r2, r2adj}{R-squared and adjusted R-squared, pooled over all columns of \code{y}.}
\item{F}{Wald F statistic of the slope coefficients (every coefficient when no intercept was added)
  with the classical covariance; 0 when \code{y} has several columns.}
\item{Frobust}{the same statistic with the robust covariance, which carries the factor T / (T - K);
  0 when \code{y} has several columns.}
\item{fitted_partial}{T x m fitted values without the intercept's contribution.}
}
\details{
The call stops with "inv_sympd(): matrix is singular or not positive definite" when the regressors
(with the intercept) are collinear or numerically so, or contain non-finite values. A response with
NA gives NA statistics.

A residual sum of squares that is rounding of the fit itself counts as zero: residuals whose norm is
at most (32 + n / 10) machine epsilons, for n rows, of the response's norm plus each regressor's norm
times the modulus of its coefficient (the intercept's included). The normal equations leave an error in
the residuals that grows with the condition of the design (a regressor far from its mean, such as a
calendar year, beside the intercept), so the residuals judged are those refined once with the same
solve; the residuals returned are the fit's own. An exact fit of a one-column
response then has no F statistic, and the call stops with "matrix multiplication:
problem with matrix inverse; suggest to use solve() instead". A constant response has a total sum of
squares of exactly zero, so that its R-squared is -Inf when residuals remain (no intercept).
}
\examples{
x <- matrix(c(0, 1, 2, 3))
fOLS(matrix(c(1, 2, 3, 5)), x, c = 1, nw_lags = 1)$Frobust
}
