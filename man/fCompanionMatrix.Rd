\name{fCompanionMatrix}
\alias{fCompanionMatrix}
\alias{fCheckStability}
\title{Companion matrix and stability of a VAR}
\description{
\code{fCompanionMatrix} builds the companion matrix of the lag coefficients of a VAR.
\code{fCheckStability} prints the largest modulus of its eigenvalues and whether the VAR is stable
(every eigenvalue strictly inside the unit circle).
}
\usage{
fCompanionMatrix(beta, c, p)
fCheckStability(var_result)
}
\arguments{
  \item{beta}{K x N coefficient matrix laid out as the "beta" element of \code{\link{fVAR}}: an
    intercept row when \code{c = 1}, then p lag blocks of N rows; further (exogenous) rows are ignored.}
  \item{c}{1 when the first row of \code{beta} is an intercept, 0 otherwise. Note that \code{c} comes
    before \code{p}.}
  \item{p}{lag order, at least 1.}
  \item{var_result}{a VAR list as returned by \code{\link{fVAR}}; only "beta", "p" and "c" are read.}
}
\value{
\code{fCompanionMatrix} returns a list:
\item{comp}{N p x N p companion matrix: its first N rows are [A_1 ... A_p], A_j the transposed lag
  block j of \code{beta}; an identity of size N (p - 1) below them.}
\item{N}{the number of variables (columns of \code{beta}), an integer.}

\code{fCheckStability} prints two lines, "Maximum eigenvalue (modulus): " with the modulus to six
significant digits, and the verdict; a modulus of exactly 1 counts as unstable. It returns \code{NULL}
invisibly.
}
\examples{
y <- log(unclass(Seatbelts[, c("front", "rear")]))
fit <- fVAR(y, p = 2, c = 1)
fCompanionMatrix(fit$beta, 1, 2)$comp
fCheckStability(fit)
}
