\name{fCheckRestrictions}
\alias{fCheckRestrictions}
\title{Sign check of structural impulse responses}
\description{
Classifies the responses to one shock against a sign pattern at the listed horizons.
}
\usage{
fCheckRestrictions(irf, shock, restr, hor_vec)
}
\arguments{
  \item{irf}{numeric N x N x H array of responses (variable, shock, horizon).}
  \item{shock}{1-based index of the shock.}
  \item{restr}{numeric vector of length N: positive for a required positive response, negative for a
    required negative one, 0 for no restriction; \code{NA} or \code{NaN} entries stop the call.}
  \item{hor_vec}{1-based horizons (slices of \code{irf}) to check, truncated toward zero.}
}
\value{
An integer: 1 when every restricted response has its required sign at every listed horizon, 0 when
none has at any listed horizon, -1 otherwise. A response of exactly 0 never has the required sign; with
no restricted variable or no horizon the result is 1.
}
\examples{
irf <- array(c(1, -1, 0, 0), c(2, 2, 1))
fCheckRestrictions(irf, 1, c(1, -1), 1)
}
