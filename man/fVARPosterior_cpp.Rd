\name{fVARPosterior_cpp}
\alias{fVARPosterior_cpp}
\title{Draws from the conjugate posterior of a VAR}
\description{
Fits a VAR by least squares and draws its coefficients and residual covariance from the
Normal-inverse-Wishart posterior under a flat prior: the covariance from an inverse-Wishart distribution
with nu = T - p degrees of freedom and scale nu times the least-squares residual covariance, and the
coefficients, given the covariance, from a matrix normal distribution centred on the least-squares
estimate with row covariance (X'X)^-1.
}
\usage{
fVARPosterior_cpp(y, p, c, ndraws, seed, exog = NULL)
}
\arguments{
  \item{y}{numeric T x N data matrix.}
  \item{p}{lag order.}
  \item{c}{1 to include an intercept, 0 for none.}
  \item{ndraws}{number of draws, at least 1.}
  \item{seed}{integer seed of the package's own generator (R's generator is not used). Draw i uses
    seed + i - 1, so draw i of one seed is the first draw of seed + i - 1 and a call with fewer draws
    returns a prefix of the draws.}
  \item{exog}{optional numeric matrix of exogenous regressors with at least T rows, or \code{NULL}.}
}
\value{
A list:
\item{beta_draws}{K x N x ndraws array of coefficient draws, laid out as the "beta" element of
  \code{\link{fVAR}} (K = c + N p + ncol(exog)).}
\item{sigma_draws}{N x N x ndraws array of covariance draws, each exactly symmetric.}
}
\details{
The call stops when the design has no column (no lag, no intercept and no exogenous regressor),
when nu is not above N, when the residual covariance is not positive definite (for
example without residual degrees of freedom) and when the regressor matrix is rank deficient.
}
\examples{
y <- log(unclass(Seatbelts[, c("front", "rear")]))
draws <- fVARPosterior_cpp(y, p = 2, c = 1, ndraws = 100, seed = 1)
apply(draws$sigma_draws, 1:2, mean)
}
