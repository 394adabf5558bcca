\name{fSignRestrictions_cpp}
\alias{fSignRestrictions_cpp}
\alias{fSignRestrictionsAll_cpp}
\title{Sign-restricted impact matrices for one covariance}
\description{
Searches impact matrices \code{B} with \code{B \%*\% t(B) = sigma} whose impulse responses satisfy a sign
pattern, by rotating the Cholesky factor (completed around optional pre-determined impact columns) with
random orthogonal matrices. \code{fSignRestrictions_cpp} returns the first accepted matrix;
\code{fSignRestrictionsAll_cpp} returns every accepted rotation out of \code{sr_rot} single tries.
}
\usage{
fSignRestrictions_cpp(sigma, SIGN, sr_hor, sr_rot, Bfix = NULL, beta = NULL, p, c, seed)
fSignRestrictionsAll_cpp(sigma, SIGN, sr_hor, sr_rot, Bfix = NULL, beta = NULL, p, c, seed)
}
\arguments{
  \item{sigma}{finite, symmetric, positive definite N x N reduced-form covariance; entries of a pair
    that differ by more than 10000 machine epsilons (relative to the larger one, or absolute below 1)
    stop the call with "sigma must be symmetric.".}
  \item{SIGN}{sign pattern with N rows and entries -1, 0 or 1: column j restricts structural shock
    \code{k + j} (k = \code{ncol(Bfix)}); a nonzero entry demands that sign of the response of that
    variable. \code{fSignRestrictions_cpp} accepts fewer than \code{N - k} columns (the remaining shocks
    are unrestricted); \code{fSignRestrictionsAll_cpp} needs exactly \code{N - k}.}
  \item{sr_hor}{number of restricted horizons: 1 restricts the impact responses only, h also the
    responses at horizons 1 to h - 1.}
  \item{sr_rot}{number of rotation attempts.}
  \item{Bfix}{optional finite N x k matrix of pre-determined impact columns (\code{k < N}), or
    \code{NULL}. They are orthonormalised in the metric of \code{sigma}: they come back unchanged when
    \code{t(Bfix) \%*\% solve(sigma) \%*\% Bfix} is the identity, rescaled and orthogonalised otherwise.}
  \item{beta}{VAR coefficients in the layout of \code{\link{fVAR}}, needed when \code{sr_hor > 1} to
    compute the responses; rows beyond \code{c + N p} are ignored.}
  \item{p, c}{lag order (at least 1) and intercept flag (0 or 1) of \code{beta}; checked even when
    \code{beta} is not needed.}
  \item{seed}{integer seed of the package's own random-number generator; R's generator is not used, so
    the same arguments give the same result.}
}
\details{
Each attempt draws a random orthogonal rotation of the free columns and matches the rotated columns
greedily to the restricted shocks in order, flipping a column's sign where that makes its responses
right; unmatched columns follow in ascending order. \code{fSignRestrictions_cpp} accepts a response of
exactly zero; \code{fSignRestrictionsAll_cpp} matches on the impact responses and then requires every
later restricted horizon to hold strictly.

When at most three columns are free, the first attempt also looks for a proof that the impact signs
cannot hold at all (a positive combination of the signed impact responses of one shock that sums to
zero); such a pattern is reported as infeasible without further attempts.

\code{fSignRestrictionsAll_cpp} checks for a user interrupt every 4096 tries.
}
\value{
\code{fSignRestrictions_cpp}: a list with
\item{B}{the accepted N x N impact matrix (column j = impact of shock j); a 0 x 0 matrix when none was
  found.}
\item{n_tried}{attempts used: the accepted attempt's number, \code{sr_rot} when none was accepted, 0 when
  infeasibility was proved.}
\item{found}{whether an impact matrix was accepted.}

\code{fSignRestrictionsAll_cpp}: a list with
\item{Ball}{N x N x n_found array of the accepted impact matrices, in the order of the tries.}
\item{n_found}{number of accepted tries.}
\item{n_tried}{\code{sr_rot}, or 0 when infeasibility was proved.}
\item{n_ruled_out}{\code{sr_rot} when infeasibility was proved, else 0.}
\item{infeasible}{whether the impact pattern was proved infeasible.}
\item{found}{\code{n_found > 0}.}
}
\examples{
y <- log(unclass(Seatbelts[, c("front", "rear", "PetrolPrice")]))
fit <- fVAR(y, p = 2, c = 1)
SIGN <- cbind(c(1, 1, 0), c(0, 0, 1), c(0, 0, 0))
r <- fSignRestrictions_cpp(fit$sigma, SIGN, sr_hor = 2, sr_rot = 500, beta = fit$beta,
                           p = 2, c = 1, seed = 1)
r$found
all <- fSignRestrictionsAll_cpp(fit$sigma, SIGN, 1, 200, beta = fit$beta, p = 2, c = 1, seed = 1)
all$n_found
}
