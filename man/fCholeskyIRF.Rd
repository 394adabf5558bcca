\name{fCholeskyIRF}
\alias{fCholeskyIRF}
\alias{fBQIRF}
\title{Recursive and long-run structural impulse responses}
\description{
Turn the Wold (moving-average) responses of a VAR into structural responses by multiplying every horizon
by one impact matrix: the lower Cholesky factor of the residual covariance for recursive identification,
the long-run impact matrix for Blanchard-Quah identification. \code{fBQIRF} can rescale all responses so
that the impact response of one variable to its own shock equals a given size.
}
\usage{
fCholeskyIRF(wold, S)
fBQIRF(wold, B, scaling = NULL)
}
\arguments{
  \item{wold}{numeric N x N x (H + 1) array of Wold responses, as returned by \code{fWoldIRF}.}
  \item{S, B}{numeric N x N impact matrix; column j is the impact of structural shock j.}
  \item{scaling}{\code{NULL} for no rescaling, or \code{c(k, size)}: the 1-based variable k (truncated
    toward zero) whose impact response to shock k becomes \code{size}; every response of every shock is
    divided by the same factor. Further elements are ignored.}
}
\value{
A numeric N x N x (H + 1) array: element \code{[i, j, h + 1]} is the response of variable i to shock j
at horizon h.
}
\details{
Non-conformable impact matrices and invalid \code{scaling} indices stop with the matrix library's
dimension or bounds errors.
}
\examples{
fit <- fVAR(log(unclass(Seatbelts[, c("front", "rear")])), p = 2, c = 1)
wold <- fWoldIRF(fit, 12)
irf <- fCholeskyIRF(wold, t(chol(fit$sigma)))
irf[, , 1] \%*\% t(irf[, , 1])  # reproduces fit$sigma
}
