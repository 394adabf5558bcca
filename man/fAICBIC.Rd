\name{fAICBIC}
\alias{fAICBIC}
\title{Lag-order selection by information criteria}
\description{
Fits the VAR of every order from 1 to \code{p_max}, each on its own sample (rows h + 1 to T for order
h), and selects the order with the smallest Akaike (AIC), Schwarz (BIC) and Hannan-Quinn (HQ)
criterion.
}
\usage{
fAICBIC(y, p_max, c, exog = NULL)
}
\arguments{
  \item{y}{finite numeric T x N data matrix.}
  \item{p_max}{largest lag order tried, at least 1 and below T.}
  \item{c}{1 to include an intercept, 0 for none.}
  \item{exog}{optional finite numeric matrix of exogenous regressors with T rows, or \code{NULL}.}
}
\details{
With S_h = U'U / T for the residuals U of order h and k_h = ncol(exog) + N + N^2 h parameters, the
criteria are log det S_h + 2 k_h / T (AIC), log det S_h + k_h log(T) / T (BIC) and log det S_h + 2 k_h
log(log(T)) / T (HQ). The divisor is T and the count includes N intercepts for every order and every
value of \code{c}. log det S_h is the sum of the logarithms of the moduli of the LU factor's pivots (NaN
for a negative determinant), so it stays in range where det S_h itself, which scales as s^(2N) for
residuals of scale s, would underflow or overflow (40 variables in units of 1e-4, 3 variables in units
of 1e60). An order whose fit leaves fewer residual degrees of freedom (T - h - c - N h - ncol(exog))
than variables has a singular residual covariance: it is not estimated, its criteria are \code{NaN} and
it is never selected, so a large \code{p_max} costs only the orders the sample supports. An order whose
fit is not of full rank, exactly the orders \code{\link{fVAR}} refuses as rank deficient on these data
(collinear regressors, or a series whose level swamps its variation beside the intercept), is no
candidate either: its criteria are \code{NaN} and it is never selected. When rank deficiency leaves no
order to select, the call stops with fVAR's rank-deficiency message, naming \code{fAICBIC}. Ties go
to the smaller order. \code{NA}, \code{NaN} or \code{Inf} in \code{y} or \code{exog} stops the call with the
message \code{\link{fVAR}} gives, naming \code{fAICBIC}.
}
\value{
A list of three integers, the selected orders: \item{aic}{by AIC.} \item{bic}{by BIC.}
\item{hq}{by Hannan-Quinn.}
}
\examples{
y <- log(unclass(Seatbelts[, c("front", "rear")]))
fAICBIC(y, p_max = 8, c = 1)
}
