#include "core/core.h"

#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>

namespace {

// Position of the first strict minimum, scanning from +Inf: ties go to the smaller position and NaN
// is never chosen; position 0 when nothing is below +Inf.
arma::uword first_minimum(const std::vector<double>& values) {
  if (values.empty()) throw std::logic_error("index_min(): object has no elements");
  double best = std::numeric_limits<double>::infinity();
  arma::uword at = 0;
  for (arma::uword i = 0; i < values.size(); ++i)
    if (values[i] < best) {
      best = values[i];
      at = i;
    }
  return at;
}

// ln det(S) from the logarithms of the LU pivots, so that it stays in range where det(S) itself would
// overflow or underflow (det scales as s^(2N) for residuals of scale s). As the logarithm of the
// determinant: NaN for a negative or NaN determinant, -Inf for a zero one.
double log_determinant(const arma::mat& S) {
  double log_modulus = 0.0, sign = 0.0;
  arma::log_det(log_modulus, sign, S);  // on failure the modulus is NaN
  return sign < 0.0 ? std::numeric_limits<double>::quiet_NaN() : log_modulus;
}

}  // namespace

AICBICResult fAICBIC_cpp(const arma::mat& y, int p_max, int c, Rcpp::Nullable<Rcpp::NumericMatrix> exog) {
  const long long T = y.n_rows;
  const long long N = y.n_cols;
  arma::mat E;
  const bool has_exog = exog.isNotNull();
  if (has_exog) E = Rcpp::as<arma::mat>(exog.get());
  // Non-finite data would make every criterion NaN and report order 1 as if it had been selected.
  fRequireFinite_cpp(y, "y", "fAICBIC");
  if (has_exog) fRequireFinite_cpp(E, "exog", "fAICBIC");
  const long long n_exog = has_exog ? static_cast<long long>(E.n_cols) : 0;
  const double dT = static_cast<double>(T);
  const double nan = std::numeric_limits<double>::quiet_NaN();

  // Filled order by order (no up-front allocation sized by p_max: an order from T on stops the call in
  // the VAR fit). A negative p_max tries no order, like 0.
  std::vector<double> aic, bic, hq;
  bool any_full_rank = false, any_rank_deficient = false;
  for (int h = 1; h <= p_max; ++h) {
    // The residuals span at most dof dimensions, so with fewer residual degrees of freedom than
    // variables their cross-product is singular and its log determinant (-Inf, or hugely negative
    // after rounding) would win every criterion: such an order is not estimated, gets NaN and is never
    // selected. The sample checks of the fit still apply to it. An order whose fit is not of full rank
    // is one fVAR refuses: its fall-back residuals are no estimate, so it gets NaN as well.
    const long long dof = T - h - c - N * h - n_exog;
    double log_det = nan;
    if (dof < N || dof < 1) {
      (void)y.rows(h, T - 1);
      if (has_exog) (void)E.rows(h, T - 1);
    } else {
      const VARResult fit = fVAR_cpp(y, h, c, has_exog ? &E : nullptr);
      if (fit.full_rank) {
        any_full_rank = true;
        const arma::mat S = fit.residuals.t() * fit.residuals / dT;
        log_det = log_determinant(S);
      } else {
        any_rank_deficient = true;
      }
    }
    const double q = static_cast<double>(n_exog + N + N * N * h) / dT;
    aic.push_back((q + q) + log_det);
    bic.push_back(std::log(dT) * q + log_det);
    hq.push_back((q + q) * std::log(std::log(dT)) + log_det);
  }
  if (any_rank_deficient && !any_full_rank) fStopRankDeficient_cpp("fAICBIC");
  AICBICResult out;
  out.aic = static_cast<int>(first_minimum(aic)) + 1;
  out.bic = static_cast<int>(first_minimum(bic)) + 1;
  out.hq = static_cast<int>(first_minimum(hq)) + 1;
  return out;
}

Rcpp::List fAICBIC(const arma::mat& y, int p_max, int c, Rcpp::Nullable<Rcpp::NumericMatrix> exog) {
  const AICBICResult res = fAICBIC_cpp(y, p_max, c, exog);
  return Rcpp::List::create(Rcpp::Named("aic") = Rcpp::IntegerVector::create(res.aic),
                            Rcpp::Named("bic") = Rcpp::IntegerVector::create(res.bic),
                            Rcpp::Named("hq") = Rcpp::IntegerVector::create(res.hq));
}
