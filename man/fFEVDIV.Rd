\name{fFEVDIV}
\alias{fFEVDIV}
\title{Variance decomposition of an instrumented shock}
\description{
Rescales the impact vector \code{b} of an instrument-identified shock to a shock of unit variance
(\code{b / |S^-1 b|}, with \eqn{S S' = \Sigma}{S S' = sigma}), computes its responses from the Wold
responses, its series \eqn{b_s' \Sigma^{-1} u_t}{scaler' sigma^-1 u_t} with a check of its variance,
the forecast-error variance of every variable at every horizon and the share of it due to the shock.
}
\usage{
fFEVDIV(b, S, wold, N, horizon, sigma, residuals_t, nobs, p)
}
\arguments{
  \item{b}{numeric impact vector of length N, in any scale.}
  \item{S}{numeric N x N square root of \code{sigma}, such as its lower Cholesky factor.}
  \item{wold}{N x N x (at least \code{horizon} + 1) array of Wold responses (\code{fWoldIRF}).}
  \item{N}{number of variables.}
  \item{horizon}{last horizon (non-negative).}
  \item{sigma}{numeric N x N residual covariance.}
  \item{residuals_t}{numeric N x T' matrix of residuals, one column per period (at least one).}
  \item{nobs}{number of observations the VAR was estimated on: a positive count.}
  \item{p}{lag order of that VAR.}
}
\value{
A list with \code{scaler} (N x 1 rescaled impact vector), \code{ivirf_scaled} (N x (horizon + 1)
responses), \code{oil_news_unit_var} (1 x T' shock series), \code{check_uv} (1 x 1: its sum of squares
divided by \code{nobs - p - N p - 1}), \code{denom} (N x (horizon + 1) forecast-error variances) and
\code{fFEVDIV} (N x (horizon + 1) shares of the shock).
}
\examples{
y <- log(unclass(Seatbelts[, c("front", "rear", "kms")]))
fit <- fVAR(y, p = 2, c = 1)
P <- t(chol(fit$sigma))
fd <- fFEVDIV(P[, 1], P, fWoldIRF(fit, 12), 3, 12, fit$sigma, t(fit$residuals), nrow(y), 2)
round(fd$fFEVDIV[, c(1, 13)], 3)
fd$check_uv
}
