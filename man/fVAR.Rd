\name{fVAR}
\alias{fVAR}
\alias{fLagMakerMatrix}
\title{Reduced-form VAR estimation and lag matrices}
\description{
\code{fVAR} estimates a vector autoregression of order \code{p} by least squares, all equations in one
solve of the normal equations. \code{fLagMakerMatrix} builds the matrix of lagged values it uses.
}
\usage{
fVAR(y, p, c, exog = NULL)
fLagMakerMatrix(y, p)
}
\arguments{
  \item{y}{numeric T x N data matrix (rows are periods, columns variables); must be finite for \code{fVAR}.}
  \item{p}{lag order, at least 1 for \code{fVAR}; 0 gives \code{fLagMakerMatrix} a T x 0 matrix.}
  \item{c}{1 to include an intercept, 0 for none.}
  \item{exog}{optional numeric matrix of exogenous regressors with T rows, or \code{NULL}.}
}
\value{
\code{fVAR} returns the VAR list, read back by every routine that takes a fitted VAR:
\item{beta}{K x N coefficients, K = c + N p + ncol(exog): the intercept row (when \code{c = 1}), then
  the lag blocks for lags 1 to p (N rows each, in the data's column order), then one row per exogenous
  column; column j is the equation of variable j.}
\item{residuals}{(T - p) x N residuals; row t belongs to period p + t.}
\item{sigma}{N x N residual covariance, the residual cross-product divided by T - p - K.}
\item{p, c, n_exog}{the lag order, the intercept flag and the number of exogenous columns, as integers.}

\code{fLagMakerMatrix} returns the (T - p) x (N p) matrix whose column block j holds \code{y} lagged j
periods: row t is \code{y[t + p - 1, ], ..., y[t, ]}.
}
\details{
\code{fVAR} stops when the regressor matrix is numerically rank deficient (collinear variables, or a
constant series with an intercept), when no residual degrees of freedom are left, or when an argument is
malformed.
}
\examples{
y <- log(unclass(Seatbelts[, c("front", "rear")]))
fit <- fVAR(y, p = 2, c = 1)
fit$sigma
}
