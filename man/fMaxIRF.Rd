\name{fMaxIRF}
\alias{fMaxIRF}
\alias{fUhligIRF}
\alias{fUhligMaxShare}
\title{Maximal-response and maximal-share identification of one shock}
\description{
Identify one unit-variance shock, orthogonal to the first orthogonalised shock of \code{S}:
\code{fMaxIRF} the shock with the largest response of variable \code{var_idx} at the last horizon of
\code{wold}; \code{fUhligIRF} and \code{fUhligMaxShare} the shock that explains the largest part of the
forecast-error variance of variable \code{idx}, cumulated over horizons and summed over all horizons of
\code{wold} (the top eigenvector of \eqn{\sum_h (H_1 - h) v_h v_h'} without its first row and column,
\eqn{v_h} the target's responses at horizon h to the orthogonalised shocks).
}
\usage{
fMaxIRF(wold, S, var_idx)
fUhligIRF(wold, S, idx)
fUhligMaxShare(wold, S, idx)
}
\arguments{
  \item{wold}{numeric N x N x H1 array of Wold responses (N at least 2, at least one horizon).}
  \item{S}{numeric N x N impact factor, usually the lower Cholesky factor of the residual covariance.}
  \item{var_idx, idx}{1-based index of the target variable.}
}
\value{
\code{fMaxIRF} and \code{fUhligIRF}: a numeric N x H1 matrix of responses of every variable (rows) to
the identified shock at every horizon (columns). \code{fMaxIRF} signs the shock so that the target's
last-horizon response is not negative (and returns zeros when the target's last-horizon responses to
shocks 2..N are zero, or rounding of its responses to all shocks); \code{fUhligIRF} signs it so that the first variable's last-horizon response
is not negative.
\code{fUhligMaxShare}: the N x 1 rotation vector q (first element 0, unit length, sign as the eigen
solver returns it); the impact vector is \code{S \%*\% q}.
}
\details{
Non-finite entries of \code{wold} or \code{S} stop \code{fMaxIRF} with an error. Non-finite responses of the target variable stop \code{fUhligIRF} and \code{fUhligMaxShare} with
"Mat::col(): index out of bounds".
}
\examples{
fit <- fVAR(log(unclass(Seatbelts[, c("front", "rear", "kms")])), p = 2, c = 1)
wold <- fWoldIRF(fit, 24)
P <- t(chol(fit$sigma))
fMaxIRF(wold, P, 3)[, 25]
fUhligMaxShare(wold, P, 3)
}
