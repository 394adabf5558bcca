#include "core/newey_west.h"
#include "core/solve.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

// Lags beyond T - 1 contribute nothing, so loops stop there (absurd bandwidths cost no time).
int last_informative_lag(int T, int L) { return std::min(L, T - 1); }

const double kMaxPrewhiteningRadius = 0.97;
// Scores whose binary exponent exceeds this in magnitude have squares near the ends of the double range.
const int kFarExponent = 250;

}  // namespace

double se_bartlett_weight_cpp(int j, int L) {
  // In 64 bits, so that L = INT_MAX does not overflow.
  const long long bandwidth = L;
  return static_cast<double>(bandwidth - j + 1) / static_cast<double>(bandwidth + 1);
}

double se_newey_west_lrv_cpp(const double* u, int T, int L) {
  double s = 0.0;
  for (int t = 0; t < T; ++t) s += u[t] * u[t];
  const int J = last_informative_lag(T, L);
  for (int j = 1; j <= J; ++j) {
    double gamma = 0.0;
    for (int t = j; t < T; ++t) gamma += u[t] * u[t - j];
    s += 2.0 * se_bartlett_weight_cpp(j, L) * gamma;
  }
  return s;
}

void se_newey_west_lrv2_cpp(const double* u, const double* v, int T, int L, double& Suu, double& Svv,
                            double& Suv) {
  double uu = 0.0, vv = 0.0, uv = 0.0;
  for (int t = 0; t < T; ++t) {
    uu += u[t] * u[t];
    vv += v[t] * v[t];
    uv += u[t] * v[t];
  }
  const int J = last_informative_lag(T, L);
  for (int j = 1; j <= J; ++j) {
    double guu = 0.0, gvv = 0.0, guv = 0.0;
    for (int t = 0; t + j < T; ++t) {
      guu += u[t + j] * u[t];
      gvv += v[t + j] * v[t];
      guv += u[t + j] * v[t] + u[t] * v[t + j];
    }
    const double w = se_bartlett_weight_cpp(j, L);
    uu += 2.0 * w * guu;
    vv += 2.0 * w * gvv;
    // Lead and lag products are both summed, so the cross term takes w, not 2 w.
    uv += w * guv;
  }
  Suu = uu;
  Svv = vv;
  Suv = uv;
}

arma::mat se_newey_west_meat_cpp(const arma::mat& S, int L) {
  const arma::uword k = S.n_cols;
  if (S.n_elem == 0) return arma::mat(k, k, arma::fill::zeros);
  arma::mat omega = S.t() * S;  // symmetric rank-k product
  const int T = static_cast<int>(S.n_rows);
  const int J = last_informative_lag(T, L);
  arma::mat gamma(k, k);
  for (int j = 1; j <= J; ++j) {
    gamma = S.rows(j, T - 1).t() * S.rows(0, T - 1 - j);
    omega += se_bartlett_weight_cpp(j, L) * (gamma + gamma.t());
  }
  return omega;
}

namespace {

// Binary exponent of each column's largest magnitude; 0 for a zero or non-finite column.
std::vector<int> column_exponents(const arma::mat& S) {
  std::vector<int> exponent(S.n_cols, 0);
  for (arma::uword j = 0; j < S.n_cols; ++j) {
    const double largest = S.n_rows > 0 ? arma::abs(S.col(j)).max() : 0.0;
    if (largest > 0.0 && std::isfinite(largest)) exponent[j] = std::ilogb(largest);
  }
  return exponent;
}

// Column j of X times 2^(sign * exponent[j]): exact, so the scaling is undone exactly.
void scale_columns(arma::mat& X, const std::vector<int>& exponent, int sign) {
  for (arma::uword j = 0; j < X.n_cols; ++j)
    X.col(j).transform([&](double x) { return std::ldexp(x, sign * exponent[j]); });
}

// Whether se_newey_west_cpp prewhitens S; otherwise it gives the plain meat. Non-finite scores would reach
// the factorisations, and the plain meat carries them instead; scores that are all zero have a zero
// long-run variance either way.
bool prewhitening_applies(const arma::mat& S, bool prewhiten) {
  return prewhiten && S.n_cols > 0 && S.n_rows >= S.n_cols + 2 && S.is_finite() && !S.is_zero(0.0);
}

// The prewhitened long-run variance of S as M' omega M. W (T x r) is an orthonormal basis of the scores'
// column space with S = W M; the VAR(1) is fitted to W, capped and recoloured there, and omega is the
// long-run variance of W's rows. A change of basis of the scores, S -> S B, moves W only by an r x r
// rotation, which the fit, the singular-value cap and the recolouring all follow, so a regressor's level
// or units cannot move the result; and the fit never sees the near-collinear columns that a level beside
// the intercept gives the raw scores. Only for S that prewhitening_applies to; false when a factorisation
// fails.
bool prewhitened_factors(const arma::mat& S, int L, arma::mat& omega, arma::mat& M) {
  const arma::uword T = S.n_rows;
  const arma::uword k = S.n_cols;
  // The rank is judged with every column at a largest magnitude in [1, 2), so units do not decide it.
  const std::vector<int> exponent = column_exponents(S);
  arma::mat unit_scores = S;
  scale_columns(unit_scores, exponent, -1);
  arma::mat U, V;
  arma::vec sigma;
  if (!arma::svd_econ(U, sigma, V, unit_scores) && !arma::svd_econ(U, sigma, V, unit_scores, "both", "std"))
    return false;
  // Directions at rounding level carry no series of their own; sigma(0) >= 1 keeps r >= 1.
  const double tolerance = static_cast<double>(std::max(T, k)) * std::ldexp(1.0, -52) * sigma(0);
  const arma::uword r = static_cast<arma::uword>(arma::accu(sigma > tolerance));

  M = arma::diagmat(sigma.head(r)) * V.cols(0, r - 1).t();
  scale_columns(M, exponent, 1);
  const arma::mat W_cur = U.submat(1, 0, T - 1, r - 1);
  const arma::mat W_lag = U.submat(0, 0, T - 2, r - 1);
  // w_t ~ A w_{t-1} by least squares. W's columns are orthonormal, so the lagged Gram matrix is well
  // conditioned unless a direction is carried mostly by the last row; that one is small only in its norm,
  // which the equilibrated pseudo-inverse keeps.
  arma::mat P;
  if (!pinv_equilibrated(P, arma::mat(W_lag.t() * W_lag), PinvForm::gram)) return false;
  arma::mat A = (P * (W_lag.t() * W_cur)).t();

  arma::cx_vec eigenvalues;
  if (!arma::eig_gen(eigenvalues, A)) return false;
  if (arma::max(arma::abs(eigenvalues)) > kMaxPrewhiteningRadius) {
    // The spectral radius is bounded by the largest singular value, so capping those suffices. In an
    // orthonormal basis of the scores the singular values do not depend on the scores' coordinates.
    arma::mat A_left, A_right;
    arma::vec singular_values;
    if (!arma::svd(A_left, singular_values, A_right, A)) return false;
    singular_values = arma::clamp(singular_values, 0.0, kMaxPrewhiteningRadius);
    A = A_left * arma::diagmat(singular_values) * A_right.t();
  }

  arma::mat D;
  if (!arma::inv(D, arma::eye(r, r) - A)) return false;
  const arma::mat E = W_cur - W_lag * A.t();
  omega = (D * se_newey_west_meat_cpp(E, L)) * D.t();
  return true;
}

arma::mat nan_matrix(arma::uword k) { return arma::mat(k, k, arma::fill::value(arma::datum::nan)); }

}  // namespace

arma::mat se_newey_west_cpp(const arma::mat& S, int L, bool prewhiten) {
  if (!prewhitening_applies(S, prewhiten)) return se_newey_west_meat_cpp(S, L);
  arma::mat omega, M;
  if (!prewhitened_factors(S, L, omega, M)) return nan_matrix(S.n_cols);
  return M.t() * omega * M;
}

arma::mat se_newey_west_sandwich_cpp(const arma::mat& bread, const arma::mat& S, int L, bool prewhiten) {
  if (prewhitening_applies(S, prewhiten)) {
    arma::mat omega, M;
    if (!prewhitened_factors(S, L, omega, M)) return nan_matrix(bread.n_rows);
    // M bread is formed before omega enters: a regressor's level cancels there, between terms of the size
    // of its scores, not later between terms of their square.
    const arma::mat G = M * bread;
    return G.t() * omega * G;
  }
  const std::vector<int> exponent = column_exponents(S);
  const bool far =
      std::any_of(exponent.begin(), exponent.end(), [](int e) { return std::abs(e) > kFarExponent; });
  if (!far) return bread * se_newey_west_cpp(S, L, prewhiten) * bread;
  arma::mat unit_scores = S, scaled_bread = bread;
  scale_columns(unit_scores, exponent, -1);
  scale_columns(scaled_bread, exponent, 1);
  return scaled_bread * se_newey_west_cpp(unit_scores, L, prewhiten) * scaled_bread.t();
}
