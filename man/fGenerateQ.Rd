\name{fGenerateQ}
\alias{fGenerateQ}
\title{Random orthogonal matrix}
\description{
Draws an N x N orthogonal matrix uniformly (Haar distribution) from R's random-number generator: the
orthogonal factor of the QR decomposition of a matrix of standard normals, each column's sign chosen so
that the triangular factor has a non-negative diagonal. Results reproduce under \code{set.seed}.
}
\usage{
fGenerateQ(N)
}
\arguments{
  \item{N}{positive integer, the dimension.}
}
\value{A numeric N x N matrix Q with \code{crossprod(Q)} equal to the identity.}
\examples{
set.seed(1)
Q <- fGenerateQ(3)
round(crossprod(Q), 12)
}
