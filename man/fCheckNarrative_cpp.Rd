\name{fCheckNarrative_cpp}
\alias{fCheckNarrative_cpp}
\title{Narrative sign and dominance restrictions for one impact matrix}
\description{
Tests narrative restrictions on the structural shocks that an impact matrix implies at named periods
and computes the impact matrix's importance weight: the inverse of the Monte Carlo probability that the
restrictions hold when the structural shocks are independent standard normals.
}
\usage{
fCheckNarrative_cpp(B, residuals, narr_sign_shock = NULL, narr_sign_period = NULL,
                    narr_sign_sign = NULL, narr_dom_shock = NULL, narr_dom_period = NULL,
                    narr_dom_var = NULL, n_mc, seed)
}
\arguments{
  \item{B}{finite N x N impact matrix; column j is the impact of structural shock j.}
  \item{residuals}{finite T x N matrix of reduced-form residuals; row t is period t. The structural
    shocks of period t are \code{solve(B, residuals[t, ])}.}
  \item{narr_sign_shock, narr_sign_period, narr_sign_sign}{narrative sign restrictions, vectors of equal
    length or \code{NULL}: restriction i demands that shock \code{narr_sign_shock[i]} (1-based) had the
    sign \code{narr_sign_sign[i]} (+1 or -1) at residual row \code{narr_sign_period[i]} (1-based).}
  \item{narr_dom_shock, narr_dom_period, narr_dom_var}{narrative dominance restrictions, vectors of equal
    length or \code{NULL}: at residual row \code{narr_dom_period[i]}, the absolute contribution of shock
    \code{narr_dom_shock[i]} to the residual of variable \code{narr_dom_var[i]} exceeds the sum of the
    absolute contributions of all other shocks.}
  \item{n_mc}{number of Monte Carlo draws of the importance weight; 0 skips the weight.}
  \item{seed}{integer seed of the package's own random-number generator; R's generator is not used.}
}
\details{
Indices are 1-based; fractional values are truncated toward zero after they are checked against their
range (shocks and variables 1..N, periods 1..T), so missing, infinite or huge values are refused.
A singular \code{B} fails the check. With \code{h} of \code{n_mc} draws satisfying the restrictions the
weight is \code{n_mc / max(h, 1)}; it is 1 without restrictions or with \code{n_mc = 0}. The weight does
not depend on whether \code{B} passes.
}
\value{
A list with \code{pass} (logical: the restrictions hold for the given residuals; \code{TRUE} without
restrictions) and \code{weight} (numeric importance weight).
}
\examples{
B <- matrix(c(1, 0.5, 0.7, 2), 2)
u <- matrix(c(1, 0.2), 1, 2)
fCheckNarrative_cpp(B, u, narr_sign_shock = 1, narr_sign_period = 1, narr_sign_sign = 1,
                    narr_dom_shock = 1, narr_dom_period = 1, narr_dom_var = 1,
                    n_mc = 1000, seed = 1)
}
