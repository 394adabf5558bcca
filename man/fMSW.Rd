\name{fMSW}
\alias{fMSW}
\title{Weak-instrument robust inference for instrument-identified responses}
\description{
Identifies, with one external instrument observed over an identification window, the shock that moves
the policy variable by \code{shock_size} on impact, and returns its responses with delta-method bands
and the weak-instrument robust confidence sets of Montiel Olea, Stock and Watson, obtained by inverting
an Anderson-Rubin-type test, together with the Wald statistic of instrument relevance. The joint
covariance of the VAR slopes and of the residual-instrument covariance uses Newey-West weights over the
window. The critical value is the square of the normal quantile at \code{(1 + conf_level) / 2}
(Acklam's approximation).

When \code{Waldstat} exceeds the critical value every robust set is the interval
[\code{MSWlbound}, \code{MSWubound}] (NaN bounds: the set is empty); otherwise a set with finite bounds
is everything outside the open interval between them, and infinite bounds mean the whole line.
The sets do not depend on the instrument's units: the quadratic that defines them is scaled by a power
of two before its discriminant is formed.
}
\usage{
fMSW(var_result, Z, y, adjustu, horizon, policyvar, shock_size, conf_level, NWlags)
}
\arguments{
  \item{var_result}{the VAR list returned by \code{fVAR} for \code{y}, without exogenous variables.}
  \item{Z}{numeric m x 1 matrix: the instrument over the window (finite). An instrument that is zero in
    every window row, or constant over the window when the VAR has an intercept (which then absorbs
    it), carries no information and is refused.}
  \item{y}{numeric T x N data the VAR was fitted on (T - p residual rows).}
  \item{adjustu}{integer vector whose first two entries are the first and last residual row of the
    window (1-based, inclusive); m = adjustu[2] - adjustu[1] + 1.}
  \item{horizon}{last horizon (non-negative). The derivatives of the responses hold
    \eqn{N^4 p}{N^4 p} (horizon + 1) values; a horizon for which that exceeds 2^32 - 1 is refused.}
  \item{policyvar}{1-based index of the variable whose impact response is \code{shock_size}.}
  \item{shock_size}{finite impact response of the policy variable.}
  \item{conf_level}{confidence level, strictly between 0 and 1.}
  \item{NWlags}{Newey-West lags: 0 for heteroskedasticity only.}
}
\value{
A list with \code{IRF}, \code{IRFstderr}, \code{Dmlbound}, \code{Dmubound}, \code{MSWlbound},
\code{MSWubound} (N x (horizon + 1) matrices: responses, delta-method standard errors and bounds,
robust bounds) and \code{Waldstat} and \code{Fstat} (the same relevance statistic).
}
\examples{
y <- log(unclass(Seatbelts[, c("front", "rear", "kms")]))
fit <- fVAR(y, p = 2, c = 1)
set.seed(1)
z <- matrix(fit$residuals[, 1] / sqrt(fit$sigma[1, 1]) + rnorm(nrow(fit$residuals)), ncol = 1)
ms <- fMSW(fit, z, y, c(1, nrow(fit$residuals)), 12, 1, 0.01, 0.9, 3)
ms$Waldstat
round(100 * cbind(ms$IRF[2, ], ms$MSWlbound[2, ], ms$MSWubound[2, ]), 2)[1:5, ]
}
