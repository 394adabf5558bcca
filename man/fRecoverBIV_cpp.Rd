\name{fRecoverBIV_cpp}
\alias{fRecoverBIV_cpp}
\alias{fRecoverBIVMulti_cpp}
\title{Shocks identified by external instruments}
\description{
\code{fRecoverBIV_cpp} identifies the structural shock of the first VAR variable with one or more
external instruments: the first residual is regressed on an intercept and the instruments (first
stage), the other residuals on its fitted values (second stage), the size of the shock follows from the
residual covariance of the instrument sample and its sign from the first instrument's coefficient. The
identified column is completed to an impact matrix \code{B} with \eqn{B B' = \Sigma}{B B' = sigma}
whose first column is the identified shock with unit variance.

\code{fRecoverBIVMulti_cpp} identifies the shocks of the first k variables with k instruments (one per
shock, in the same order) from the centred residuals; the impact block is fixed by a lower Cholesky
factor. When the covariance of the instrumented block comes out indefinite (a sign of instruments too
weak for the system), its negative eigenvalues are raised to 1e-10 and a warning says so.

Both move with the units of the data as the algebra says: with the residuals in units \code{D}
(a diagonal matrix) the impact columns become \code{D} times those of the original units, and an
instrument's scale drops out of the impact columns, the fit statistics and \code{relEig}. Systems that
are only badly scaled are solved as regular (equilibrated); only a system that is singular at any scale
is solved approximately, with the matrix library's note on the console. A first stage whose fitted
values vary only by rounding (an instrument without relevance, judged against the rounding that fit
commits: the residual's norm, before \code{fRecoverBIVMulti_cpp} centres it, plus each instrument's norm
times its coefficient) ends in the weak-instrument error.
}
\usage{
fRecoverBIV_cpp(resid_sub, Z_sub, sigma, ntotcoeff)
fRecoverBIVMulti_cpp(resid_sub, Z_sub, ntotcoeff)
}
\arguments{
  \item{resid_sub}{numeric T x n matrix of VAR residuals over the instrument sample (finite).}
  \item{Z_sub}{numeric T x k matrix of instruments for the same rows (finite, at least one column). A
    column that is constant over the T rows, zero included, carries no information beside the first
    stage's intercept and is refused; an event instrument that is zero outside its dates varies and
    is valid. A column that is collinear with the intercept and the columns before it (judged with every
    column at unit norm, so at any scale) is refused with an error naming it.
    For \code{fRecoverBIVMulti_cpp}, rows whose instruments are all zero count as missing in the
    first-stage diagnostics.}
  \item{sigma}{numeric n x n reduced-form residual covariance that the impact matrix reproduces.}
  \item{ntotcoeff}{number of VAR coefficients per equation, the degrees-of-freedom correction of the
    sample covariance (non-negative, less than T, or T - k for several shocks).}
}
\value{
\code{fRecoverBIV_cpp}: a list with
\item{b1}{n x 1 identified impact column.}
\item{B}{n x n completed impact matrix.}
\item{sigma_b}{n x n residual covariance of the instrument sample.}
\item{fs_beta}{(1 + k) x 1 first-stage coefficients, intercept first.}
\item{fs_F, fs_r2}{first-stage F statistic (NaN where undefined) and R-squared.}
\item{shock_sd}{standard deviation of the shock.}
\item{n_iv}{number of rows T (integer).}
\code{fRecoverBIVMulti_cpp}: a list with \code{B} (n x k impact columns), \code{sigma_b},
\code{fs_beta} ((1 + k) x k), \code{fs_F} and \code{fs_r2} (k x 1, per shock), \code{relEig} (k x 1
ascending eigenvalues of the instrument-relevance matrix) and \code{n_iv}.
}
\examples{
y <- log(unclass(Seatbelts[, c("front", "rear", "kms")]))
fit <- fVAR(y, p = 2, c = 1)
set.seed(1)
shock1 <- fit$residuals[, 1] / sqrt(fit$sigma[1, 1])
z <- matrix(shock1 + rnorm(length(shock1)), ncol = 1)  # an artificial instrument
iv <- fRecoverBIV_cpp(fit$residuals, z, fit$sigma, 7)
iv$fs_F
cbind(iv$B[, 1], t(chol(fit$sigma))[, 1])
fRecoverBIVMulti_cpp(fit$residuals, z, 7)$B
}
