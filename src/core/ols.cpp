#include "core/core.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace {

// b' M^-1 b / q by a linear solve. NaN when M or b is not finite (the statistic cannot be computed);
// an exactly singular M (a zero pivot, as when the residuals vanish) is an error.
double wald_f(const arma::mat& M, const arma::vec& b, arma::uword q) {
  if (!M.is_finite() || !b.is_finite()) return std::numeric_limits<double>::quiet_NaN();
  arma::vec x;
  if (!arma::solve(x, M, b, arma::solve_opts::fast + arma::solve_opts::no_approx))
    throw std::runtime_error(
        "matrix multiplication: problem with matrix inverse; suggest to use solve() instead");
  return arma::dot(b, x) / static_cast<double>(q);
}

}  // namespace

int ols_auto_bandwidth(arma::uword T) {
  return static_cast<int>(std::round(4.0 * std::pow(static_cast<double>(T) / 100.0, 2.0 / 9.0)));
}

OLSResult fOLS_cpp(arma::mat y, arma::mat X, int c, int se_type, int nw_lag, int flag) {
  const arma::uword T = X.n_rows;
  const arma::uword p = X.n_cols;
  if (se_type == 2 && nw_lag == 0) nw_lag = ols_auto_bandwidth(T);

  const bool intercept = (c == 1);
  const arma::mat Xd = intercept ? arma::mat(arma::join_rows(arma::ones<arma::vec>(T), X)) : std::move(X);
  const arma::uword K = Xd.n_cols;

  // (Xd'Xd)^-1 with a condition check: a rounding-perturbed singular matrix must fail every time.
  arma::mat G;
  if (!solve_normal_equations(G, Xd.t() * Xd, arma::eye(K, K)))
    throw std::runtime_error("inv_sympd(): matrix is singular or not positive definite");
  G = 0.5 * (G + G.t());

  OLSResult out;
  out.beta = G * (Xd.t() * y);
  if (flag == 1) {
    out.err = y - Xd * out.beta;
    out.r2 = out.r2adj = out.F = out.Frobust = std::numeric_limits<double>::quiet_NaN();
    return out;
  }

  out.fitted = Xd * out.beta;
  if (intercept) {
    const arma::mat slopes = out.beta.rows(1, p);  // X without columns fails here
    out.fitted_partial = Xd.cols(1, p) * slopes;
  } else {
    out.fitted_partial = out.fitted;
  }
  out.err = y - out.fitted;

  // Residuals that are the fit's own rounding make an exact fit: a zero sum, so that the statistics of
  // a fit without residual variation are not computed from noise. The normal equations' error in the
  // residuals grows with the design's condition, so the verdict reads them refined once.
  double ssr = arma::accu(arma::square(out.err));
  if (ssr > 0.0) {
    const arma::mat refined = refined_residuals(out.err, Xd, [&](const arma::mat& r) -> arma::mat { return G * (Xd.t() * r); });
    if (residuals_are_rounding(refined, y, Xd, out.beta)) ssr = 0.0;
  }
  // A constant outcome has no variation around its mean; the rounded mean would leave some.
  const bool constant_y = std::all_of(y.begin(), y.end(), [&](double v) { return v == y(0); });
  const double ybar = arma::accu(y) / static_cast<double>(y.n_elem);
  const double tss = constant_y ? 0.0 : arma::accu(arma::square(y - ybar));
  const double n = static_cast<double>(T);
  const double dof = n - static_cast<double>(K);
  out.r2 = 1.0 - ssr / tss;
  out.r2adj = 1.0 - (ssr / tss) * (n - 1.0) / dof;
  const double s = std::sqrt(ssr / dof);  // a negative variance estimate becomes NaN

  // Only the slopes actually tested count: the intercept is excluded only when it was added here.
  const arma::uword first = intercept ? 1 : 0;
  const arma::uword q = K - first;
  if (q >= 1 && y.n_cols == 1) {
    const arma::vec b = out.beta.rows(first, K - 1);
    const arma::mat V = (s * s) * G;
    out.F = wald_f(V.submat(first, first, K - 1, K - 1), b, q);
    if (se_type >= 1) {
      const arma::mat scores = Xd.each_col() % out.err.col(0);
      const int L = (se_type == 2) ? nw_lag : 0;
      const arma::mat omega = se_newey_west_cpp(scores, L, false);
      const arma::mat Vr = (n / dof) * (G * omega * G);
      out.Frobust = wald_f(Vr.submat(first, first, K - 1, K - 1), b, q);
    }
  }
  return out;
}

Rcpp::List fOLS(arma::mat y, arma::mat X, int c, int nw_lags) {
  const int se_type = (nw_lags >= 1) ? 2 : 1;
  const OLSResult res = fOLS_cpp(std::move(y), std::move(X), c, se_type, nw_lags, 0);
  return Rcpp::List::create(
      Rcpp::Named("beta") = res.beta, Rcpp::Named("fitted") = res.fitted, Rcpp::Named("err") = res.err,
      Rcpp::Named("r2") = res.r2, Rcpp::Named("r2adj") = res.r2adj, Rcpp::Named("F") = res.F,
      Rcpp::Named("Frobust") = res.Frobust, Rcpp::Named("fitted_partial") = res.fitted_partial);
}
