\name{fBootstrapVAR}
\alias{fBootstrapVAR}
\alias{fGenerateVARData}
\title{One bootstrap replicate of a fitted VAR and simulation of VAR data}
\description{
\code{fBootstrapVAR} draws one bootstrap replicate of a fitted VAR: a new data set of the length of
\code{y}, grown from the first p observed rows with the fitted coefficients and resampled residuals.
\code{fGenerateVARData} runs the same recursion with coefficients and residual rows given directly.
}
\usage{
fBootstrapVAR(y, var_result, bootscheme)
fGenerateVARData(y, p, c, beta, residuals)
}
\arguments{
  \item{y}{numeric T x N data matrix; its first p rows start the simulated path.}
  \item{var_result}{the VAR list returned by \code{\link{fVAR}} for \code{y}.}
  \item{bootscheme}{\code{"residual"} (residual rows drawn with replacement) or \code{"wild"} (each
    residual row multiplied by a random sign, +1 or -1 with equal probability).}
  \item{p}{lag order (at least 1 and at most T).}
  \item{c}{1 when the first row of \code{beta} is an intercept, any other value for none.}
  \item{beta}{coefficient matrix laid out as \code{fVAR}'s \code{beta}: intercept row (when
    \code{c = 1}), then the lag blocks for lags 1 to p; further rows (exogenous coefficients) are ignored.}
  \item{residuals}{matrix of at least T - p rows and N columns; row j is added to simulated row p + j.}
}
\value{
\code{fBootstrapVAR} returns a list:
\item{ynext}{the T x N replicate.}
\item{rademacher}{a one-column matrix: the signs of the residual rows for \code{"wild"} (one per residual
  row of \code{var_result}), or T - p zeros for \code{"residual"}.}

\code{fGenerateVARData} returns the simulated T x N matrix.
}
\details{
The random numbers come from R's generator, so \code{set.seed} reproduces a replicate. A VAR fitted with
exogenous variables is simulated without its exogenous term by \code{fBootstrapVAR}.
}
\examples{
y <- log(unclass(Seatbelts[, c("front", "rear")]))
fit <- fVAR(y, p = 2, c = 1)
set.seed(1)
rep <- fBootstrapVAR(y, fit, "wild")
dim(rep$ynext)
path <- fGenerateVARData(y, 2, 1, fit$beta, fit$residuals)
all.equal(path, y, check.attributes = FALSE)  # the fitted residuals reproduce the data
}
