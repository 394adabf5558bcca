\name{fMBBVAR}
\alias{fMBBVAR}
\title{One moving-block resample of VAR residuals and a proxy}
\description{
Resamples the rows of a residual matrix, jointly with an optional proxy matrix (an external
instrument observed in the same periods), by overlapping blocks of consecutive rows, so that serial
dependence within a block and the joint timing of residuals and proxy survive. The resampled
residuals are centred by the mean of each block position over all admissible blocks; a non-zero proxy
value is centred so that the non-zero values at each block position average the proxy's overall
non-zero mean, while zeros (periods without an instrument observation) stay exactly zero.
}
\usage{
fMBBVAR(residuals, p, blocksize, Z = NULL)
}
\arguments{
  \item{residuals}{numeric T x K matrix of residuals, at least one row and one column.}
  \item{p}{lag order of the VAR; accepted and not used.}
  \item{blocksize}{block length between 1 and T; a value below 1 selects round(5.03 T^0.25).}
  \item{Z}{\code{NULL}, or a numeric proxy matrix with at least one column and at least T rows (rows
    beyond T enter only the non-zero means); a value of 0 marks a period without an observation.}
}
\value{
A list:
\item{eps_boot}{the T x K resampled, centred residuals.}
\item{M_boot}{the T x ncol(Z) resampled, centred proxy; a 0 x 0 matrix when \code{Z} is \code{NULL}.}
}
\details{
The ceiling(T / l) block starts are drawn from R's uniform generator as
min(T - l, trunc(u (T - l + 1) / 32767)) with u uniform on (0, 32767), so \code{set.seed} reproduces a
resample on every platform.
}
\examples{
set.seed(1)
u <- matrix(rnorm(200), 100, 2)
z <- ifelse(runif(100) < 0.3, rnorm(100), 0)
r <- fMBBVAR(u, p = 2, blocksize = 0, Z = matrix(z))
dim(r$eps_boot)
# periods without an instrument observation stay exactly zero
c(proxy = mean(z == 0), resample = mean(r$M_boot == 0))
}
