\name{fFEVDChol}
\alias{fFEVDChol}
\alias{fSpectralFEVD}
\title{Forecast-error variance decompositions by horizon and over a frequency band}
\description{
\code{fFEVDChol} gives, for every variable and horizon, the share of the forecast-error variance due to
each orthogonal structural shock. \code{fSpectralFEVD} gives, for every variable, the share of its
spectral power within a band of periods that the responses \code{irf_shock} account for, relative to
the power of the responses to all shocks of \code{irf}.
}
\usage{
fFEVDChol(chol_irf, shock)
fSpectralFEVD(irf, irf_shock, band, n_freq, full_grid)
}
\arguments{
  \item{chol_irf}{numeric N x N x (H + 1) array of responses to unit-variance orthogonal shocks, for
    example from \code{fCholeskyIRF}.}
  \item{shock}{0 for the shares of all shocks, or the 1-based index of one shock.}
  \item{irf}{numeric N x S x H array of structural responses (variable, shock, horizon).}
  \item{irf_shock}{numeric matrix with at least N rows and H columns: responses of each variable to the
    shock of interest, for example \code{irf[, j, ]}.}
  \item{band}{two periods, shorter first, for example \code{c(6, 32)}; they give the frequencies
    \eqn{2\pi}/period that bound the band.}
  \item{n_freq}{number of grid frequencies.}
  \item{full_grid}{\code{FALSE}: \code{n_freq} equally spaced frequencies spanning the band;
    \code{TRUE}: the frequencies \eqn{k\pi}/\code{n_freq}, k = 1..\code{n_freq}, that lie in the band.}
}
\value{
\code{fFEVDChol}: a list with one element \code{fevd}, the N x N x (H + 1) array of shares
(variable, shock, horizon) when \code{shock} is 0, otherwise the N x (H + 1) matrix of that shock's
shares. The shares at a horizon depend only on the responses up to it (computing more horizons changes
no earlier share), and they are formed in each variable's own units, so responses far from unit scale,
near 1e200 or 1e-200, are handled without overflow or underflow. A variable whose cumulated squared
responses at a horizon are zero (no response so far) or NaN gets equal shares 1/N there.

\code{fSpectralFEVD}: an N x 1 matrix of shares; NaN for a variable without power in the band, or for
all variables when no grid frequency lies in the band.
}
\examples{
fit <- fVAR(log(unclass(Seatbelts[, c("front", "rear", "kms")])), p = 2, c = 1)
irf <- fCholeskyIRF(fWoldIRF(fit, 24), t(chol(fit$sigma)))
round(fFEVDChol(irf, 0)$fevd[, , 25], 3)
fSpectralFEVD(irf, irf[, 3, ], c(6, 32), 50, FALSE)
}
