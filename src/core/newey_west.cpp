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

arma::mat se_newey_west_cpp(const arma::mat& S, int L, bool prewhiten) {
  const arma::uword T = S.n_rows;
  const arma::uword k = S.n_cols;
  // Non-finite scores would reach the factorisations below; the plain meat carries them instead.
  if (!prewhiten || k == 0 || T < k + 2 || !S.is_finite()) return se_newey_west_meat_cpp(S, L);

  const arma::mat S_cur = S.rows(1, T - 1);
  const arma::mat S_lag = S.rows(0, T - 2);
  arma::mat P;
  // Score columns come in their regressors' units: a pseudo-inverse at unit-norm columns keeps the small
  // ones.
  if (!pinv_equilibrated(P, S_lag)) return se_newey_west_meat_cpp(S, L);
  // s_t ~ A s_{t-1} by least squares.
  arma::mat A = (P * S_cur).t();

  arma::cx_vec eigenvalues;
  if (!arma::eig_gen(eigenvalues, A)) return se_newey_west_meat_cpp(S, L);
  const double radius = arma::max(arma::abs(eigenvalues));
  if (radius > kMaxPrewhiteningRadius) {
    // The spectral radius is bounded by the largest singular value, so capping those suffices.
    arma::mat U, V;
    arma::vec sigma;
    if (!arma::svd(U, sigma, V, A)) return se_newey_west_meat_cpp(S, L);
    sigma = arma::clamp(sigma, 0.0, kMaxPrewhiteningRadius);
    A = U * arma::diagmat(sigma) * V.t();
  }

  arma::mat D;
  if (!arma::inv(D, arma::eye(k, k) - A)) return se_newey_west_meat_cpp(S, L);
  const arma::mat E = S_cur - S_lag * A.t();
  return (D * se_newey_west_meat_cpp(E, L)) * D.t();
}

arma::mat se_newey_west_sandwich_cpp(const arma::mat& bread, const arma::mat& S, int L, bool prewhiten) {
  std::vector<int> exponent(S.n_cols, 0);
  bool far = false;
  for (arma::uword j = 0; j < S.n_cols; ++j) {
    const double largest = S.n_rows > 0 ? arma::abs(S.col(j)).max() : 0.0;
    if (!(largest > 0.0 && std::isfinite(largest))) continue;
    exponent[j] = std::ilogb(largest);
    far = far || std::abs(exponent[j]) > kFarExponent;
  }
  if (!far) return bread * se_newey_west_cpp(S, L, prewhiten) * bread;
  arma::mat unit_scores = S, scaled_bread = bread;
  for (arma::uword j = 0; j < S.n_cols; ++j) {
    unit_scores.col(j).transform([&](double x) { return std::ldexp(x, -exponent[j]); });
    scaled_bread.col(j).transform([&](double x) { return std::ldexp(x, exponent[j]); });
  }
  return scaled_bread * se_newey_west_cpp(unit_scores, L, prewhiten) * scaled_bread.t();
}
