\name{fHistDec}
\alias{fHistDec}
\alias{fHDShock_cpp}
\title{Historical decompositions}
\description{
\code{fHDShock_cpp} splits every observation of every variable into the contributions of the initial
conditions (the first p observations), the intercept, each exogenous regressor and each structural
shock; the parts add up to the data for any coefficient matrix, because the residuals are recomputed
from \code{beta} and the shocks are \eqn{\epsilon_t = B^{-1} u_t}.
\code{fHistDec} gives, for one series of a fitted VAR, the cumulated contribution of each structural
shock (\eqn{u_t = K \epsilon_t}) since the start of the residual sample through the moving-average
responses, beside the demeaned series.
}
\usage{
fHDShock_cpp(y, beta, B, p, c, exog = NULL)
fHistDec(y, var_result, K, series)
}
\arguments{
  \item{y}{numeric T x N data matrix.}
  \item{beta}{coefficients in the layout of \code{fVAR}'s \code{beta}: (c + N p + ncol(exog)) x N.}
  \item{B, K}{numeric N x N impact matrix; column j is the impact of structural shock j.}
  \item{p}{lag order.}
  \item{c}{1 with an intercept, 0 without.}
  \item{exog}{optional numeric matrix of exogenous regressors with at least T rows, or \code{NULL}.}
  \item{var_result}{the VAR list returned by \code{fVAR} for \code{y}.}
  \item{series}{1-based index of the variable to decompose.}
}
\value{
\code{fHDShock_cpp}: a list with
\item{shock}{T x N x N array: \code{[t, i, j]} is the contribution of shock j to variable i in period t.}
\item{init}{T x N contribution of the initial conditions.}
\item{const}{T x N contribution of the intercept (0 when \code{c = 0}).}
\item{exo}{T x N x max(m, 1) array: slice k is the contribution of exogenous column k (one zero slice
  without exogenous regressors).}
\item{endo}{T x N sum of all parts; equals \code{y} from period p + 1 on when \code{B} is nonsingular.}
Rows 1 to p are pre-sample and hold NaN, except row p of \code{init}, which holds \code{y[p, ]}.

\code{fHistDec}: a list with
\item{histdec}{(T - p) x N matrix: element \code{[r, j]} is the cumulated contribution of shock j to
  the series in period p + r.}
\item{ystar}{(T - p) x 1 matrix: the series from period p + 1 on, minus its mean over those periods.}
}
\examples{
y <- log(unclass(Seatbelts[, c("front", "rear", "kms")]))
fit <- fVAR(y, p = 2, c = 1)
P <- t(chol(fit$sigma))
hd <- fHDShock_cpp(y, fit$beta, P, 2, 1)
max(abs(hd$endo[-(1:2), ] - y[-(1:2), ]))
h1 <- fHistDec(y, fit, P, 1)
head(cbind(h1$histdec, h1$ystar))
}
