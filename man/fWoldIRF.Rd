\name{fWoldIRF}
\alias{fWoldIRF}
\title{Moving-average (Wold) responses of a VAR}
\description{
Computes the moving-average matrices of a fitted VAR, the reduced-form responses that the identification
routines turn into structural responses.
}
\usage{
fWoldIRF(var_result, horizon)
}
\arguments{
  \item{var_result}{a VAR list as returned by \code{\link{fVAR}}; its elements "beta", "residuals",
    "sigma", "p", "c" and "n_exog" must all be present, though only "beta", "p" and "c" are used.}
  \item{horizon}{last horizon H, at least 0.}
}
\value{
An N x N x (H + 1) array. Slice h + 1 is the moving-average matrix of horizon h: entry (i, j) is the
response of variable i, h periods later, to a unit innovation in equation j. The first slice is the
identity. Intercept and exogenous rows of "beta" are not used.
}
\examples{
y <- log(unclass(Seatbelts[, c("front", "rear")]))
wold <- fWoldIRF(fVAR(y, p = 2, c = 1), horizon = 12)
wold[, , 2]
}
