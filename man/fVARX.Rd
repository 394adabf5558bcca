\name{fVARX}
\alias{fVARX}
\title{VAR with lagged exogenous variables}
\description{
Estimates y_t = a + A_1 y_{t-1} + ... + A_p y_{t-p} + B_0 x_t + B_1 x_{t-1} + ... + B_p x_{t-p} + u_t by
least squares, all equations in one solve of the normal equations.
}
\usage{
fVARX(y, x, p, c)
}
\arguments{
  \item{y}{numeric T x N matrix of endogenous variables.}
  \item{x}{numeric matrix of exogenous variables with k columns and T rows (at least T rows when
    \code{p = 0}; further rows are then ignored).}
  \item{p}{lag order, 0 or more and below T.}
  \item{c}{1 to include an intercept; any other value includes none.}
}
\value{
A list:
\item{beta}{K x N coefficients, K = c + N p + k (p + 1), in the order: intercept (when \code{c = 1}),
  the lag blocks of \code{y} for lags 1 to p (N rows each), the current values of \code{x} (k rows),
  the lag blocks of \code{x} for lags 1 to p (k rows each); column j is the equation of variable j.}
\item{residuals}{(T - p) x N residuals.}
}
\details{
When the normal equations are numerically singular (collinear regressors, or more regressors than
observations) the minimum-norm least-squares solution is returned and the matrix library's warning
"solve(): system is singular; attempting approx solution" is written to the console.
}
\examples{
y <- log(unclass(Seatbelts[, c("front", "rear")]))
x <- unclass(Seatbelts[, "PetrolPrice", drop = FALSE])
fVARX(y, x, p = 2, c = 1)$beta
}
