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

// The meat of S, or with prewhiten the meat of the residuals of a VAR(1) fitted to the scores,
// recoloured by (I - A)^-1. A VAR(1) whose spectral radius exceeds 0.97 has its singular values capped
// at 0.97. The VAR(1) is fitted by pinv_equilibrated, so scores in very different units keep every
// direction. Any numerical failure of the prewhitening (including non-finite scores) gives the plain meat.
arma::mat se_newey_west_cpp(const arma::mat& S, int L, bool prewhiten);

// bread * se_newey_west_cpp(S, L, prewhiten) * bread for a symmetric bread. Scores far from unit scale
// (a column's largest magnitude beyond 2^+-250, as a polynomial design's columns reach) would give a meat
// outside the double range while the covariance itself is moderate: their columns are then brought to
// unit size by powers of two, which the bread's columns take back exactly.
arma::mat se_newey_west_sandwich_cpp(const arma::mat& bread, const arma::mat& S, int L, bool prewhiten);

#endif
