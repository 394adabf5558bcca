\name{fPolyConvolve}
\alias{fPolyConvolve}
\title{Product of two matrix lag polynomials}
\description{
With \eqn{A(L) = \sum_k A_k L^k} and \eqn{B(L) = \sum_k B_k L^k}, returns the first \code{n_out}
coefficients of \eqn{A(L) B(L)}: \eqn{C_h = \sum_i A_i B_{h-i}}.
}
\usage{
fPolyConvolve(poly_a, poly_b, n_out)
}
\arguments{
  \item{poly_a}{numeric J x M x f array; slice k + 1 is \eqn{A_k}.}
  \item{poly_b}{numeric M x I x g array; slice k + 1 is \eqn{B_k}.}
  \item{n_out}{number of coefficients to return, 1 to f + g - 1.}
}
\value{A numeric J x I x \code{n_out} array; slice h + 1 is \eqn{C_h}. With M = 0 every product is
an empty sum and the result is all zeros.}
\examples{
fPolyConvolve(array(c(1, 2), c(1, 1, 2)), array(c(3, 4), c(1, 1, 2)), 3)  # 3, 10, 8
}
