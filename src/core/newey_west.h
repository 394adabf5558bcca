// Newey-West (Bartlett kernel) long-run sums and HAC meats. Every routine returns unscaled sums: nothing
// is divided by the number of observations; callers apply their own scaling and bread. All routines are
// reentrant, validate nothing, never print and never call R, so they run inside parallel regions.
#ifndef QUORVEX_CORE_NEWEY_WEST_H
#define QUORVEX_CORE_NEWEY_WEST_H

#include "quorvex.h"

// Bartlett weight (L - j + 1) / (L + 1) of lag j.
double se_bartlett_weight_cpp(int j, int L);

// sum_t u_t^2 + sum_{j=1..L} 2 w_j sum_{t>=j} u_t u_{t-j} over the T values of u; lags j >= T add nothing.
double se_newey_west_lrv_cpp(const double* u, int T, int L);

// Joint long-run sums of two series: Suu and Svv as se_newey_west_lrv_cpp, and the cross sum
// sum_t u_t v_t + sum_j w_j sum_t (u_{t+j} v_t + u_t v_{t+j}).
void se_newey_west_lrv2_cpp(const double* u, const double* v, int T, int L, double& Suu, double& Svv,
                            double& Suv);

// k x k HAC meat of the T x k score matrix S (row t = score of observation t):
// S'S + sum_{j=1..min(L, T-1)} w_j (G_j + G_j'), G_j = sum_t s_t s_{t-j}'. Exactly symmetric.
arma::mat se_newey_west_meat_cpp(const arma::mat& S, int L);

// The meat of S, or with prewhiten (and at least k + 2 rows of finite scores, not all zero) the long-run
// variance of S prewhitened by a VAR(1) of the scores, recoloured by (I - A)^-1. The VAR(1) is fitted in
// an orthonormal basis of the scores' column space (directions at rounding level at unit-size columns
// dropped) and its singular values are capped at 0.97 there when its spectral radius exceeds 0.97, so
// the result is equivariant under any change of basis of the scores: a regressor's level beside the
// intercept, or its units, do not move it. Without a cap the VAR(1) is the least-squares one of the raw
// scores. A k x k matrix of NaN when a factorisation fails. A caller with a bread takes
// se_newey_west_sandwich_cpp: this matrix carries the square of a regressor's level, which a bread
// applied afterwards cancels only to eps times that square.
arma::mat se_newey_west_cpp(const arma::mat& S, int L, bool prewhiten);

// bread * se_newey_west_cpp(S, L, prewhiten) * bread for a symmetric bread. Prewhitened, the bread meets
// the scores' basis before the long-run variance does, so a regressor's level cancels at the size of
// the scores, not of their squares (NaN entries where se_newey_west_cpp gives NaN). Otherwise scores far
// from unit scale (a column's largest magnitude beyond 2^+-250, as a polynomial design's columns reach)
// would give a meat outside the double range while the covariance itself is moderate: their columns are
// then brought to unit size by powers of two, which the bread's columns take back exactly.
arma::mat se_newey_west_sandwich_cpp(const arma::mat& bread, const arma::mat& S, int L, bool prewhiten);

#endif
