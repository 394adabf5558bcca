\name{fGetShock}
\alias{fGetShock}
\title{Structural shock series}
\description{
Recovers the series of a structural shock with impact vector \code{b} by projecting each residual
vector on \code{b} against \code{sigma}: \eqn{r_t = u_t' \Sigma^{-1} b}{r_t = u_t' sigma^-1 b} and
\eqn{d = b' \Sigma^{-1} b}{d = b' sigma^-1 b}. With \code{norm = "unit"} the series is
\eqn{r_t \cdot scale / d}{r_t scale / d}, the shock in the units of \code{b} (a residual equal to
\eqn{c \cdot b}{c b} gives \eqn{c \cdot scale}{c scale}); any other text gives the unit-variance series
\eqn{r_t / \sqrt{d}}{r_t / sqrt(d)}, where \code{scale} is not used.
}
\usage{
fGetShock(residuals, sigma, b, scale, norm)
}
\arguments{
  \item{residuals}{numeric T x N matrix of residuals, one row per period.}
  \item{sigma}{numeric N x N covariance. Variables in very different units are solved as regular
    (equilibrated); a covariance singular at any scale takes an approximate solution with the matrix
    library's note on the console.}
  \item{b}{numeric impact vector of length N. Its scale drops out of the products (it is scaled by
    a power of two first), so the unit-variance series does not depend on it and the \code{"unit"}
    series moves inversely with it wherever the result is representable.}
  \item{scale}{multiplier of the \code{"unit"} scaling.}
  \item{norm}{\code{"unit"} for the shock in the units of \code{b}, anything else for unit variance.}
}
\value{A T x 1 matrix holding the shock series.}
\examples{
y <- log(unclass(Seatbelts[, c("front", "rear", "kms")]))
fit <- fVAR(y, p = 2, c = 1)
P <- t(chol(fit$sigma))
e1 <- fGetShock(fit$residuals, fit$sigma, P[, 1], 1, "unit")
all.equal(drop(e1), solve(P, t(fit$residuals))[1, ])
}
