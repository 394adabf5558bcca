// Responses to an instrument-identified shock with delta-method bands and the weak-instrument robust
// confidence sets obtained by inverting an Anderson-Rubin-type test.
#include "proxy/proxy.h"
#include "bootstrap/bootstrap.h"

#include <algorithm>
#include <cmath>
#include <limits>

double fAcklamQuantile_cpp(double q) {
  static const double a[] = {-3.969683028665376e+01, 2.209460984245205e+02, -2.759285104469687e+02,
                             1.383577518672690e+02,  -3.066479806614716e+01, 2.506628277459239e+00};
  static const double b[] = {-5.447609879822406e+01, 1.615858368580409e+02, -1.556989798598866e+02,
                             6.680131188771972e+01,  -1.328068155288572e+01};
  static const double c[] = {-7.784894002430293e-03, -3.223964580411365e-01, -2.400758277161838e+00,
                             -2.549732539343734e+00, 4.374664141464968e+00,  2.938163982698783e+00};
  static const double d[] = {7.784695709041462e-03, 3.224671290700398e-01, 2.445134137142996e+00,
                             3.754408661907416e+00};
  const double p_low = 0.02425;
  if (q >= p_low && q <= 1.0 - p_low) {
    const double x = q - 0.5, r = x * x;
    return (((((a[0] * r + a[1]) * r + a[2]) * r + a[3]) * r + a[4]) * r + a[5]) * x /
           (((((b[0] * r + b[1]) * r + b[2]) * r + b[3]) * r + b[4]) * r + 1.0);
  }
  const double t = std::sqrt(-2.0 * std::log(std::min(q, 1.0 - q)));
  return (((((c[0] * t + c[1]) * t + c[2]) * t + c[3]) * t + c[4]) * t + c[5]) /
         ((((d[0] * t + d[1]) * t + d[2]) * t + d[3]) * t + 1.0);
}

namespace {

struct RobustBounds {
  double lower;
  double upper;
};

// The set {lambda : a lambda^2 + b lambda + c <= 0}: an interval (or empty) for a > 0, the complement of
// an open interval for a < 0 with real roots, the whole line otherwise.
RobustBounds quadratic_set(double a, double b, double c) {
  const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
  // The set does not change when all three coefficients are divided by the same power of two (exact),
  // chosen so that the largest lies in [1, 2): the discriminant then neither overflows nor underflows with
  // the instrument's scale.
  const double largest = std::max(std::abs(a), std::max(std::abs(b), std::abs(c)));
  if (largest > 0.0 && std::isfinite(largest)) {
    const int e = std::ilogb(largest);
    a = std::ldexp(a, -e);
    b = std::ldexp(b, -e);
    c = std::ldexp(c, -e);
  }
  const double D = b * b - 4.0 * a * c;
  if (a > 0) {
    if (D > 0) return {(-b - std::sqrt(D)) / (2.0 * a), (-b + std::sqrt(D)) / (2.0 * a)};
    if (D <= 0) return {nan, nan};
    return {-inf, inf};
  }
  if (a < 0 && D > 0) return {(std::sqrt(D) - b) / (2.0 * a), (-b - std::sqrt(D)) / (2.0 * a)};
  return {-inf, inf};
}

}  // namespace

MSWResult fMSW_cpp(const arma::mat& A, const arma::mat& Ut, const arma::mat& Xw, const arma::mat& Z, int p,
                   int horizon, arma::uword policy_index, double shock_size, double conf_level, int NWlags) {
  const double z = fAcklamQuantile_cpp(1.0 - (1.0 - conf_level) * 0.5);
  const double crit = z * z;
  const arma::uword N = A.n_rows, v = policy_index, n_h = static_cast<arma::uword>(horizon) + 1;
  const double m = static_cast<double>(Ut.n_cols), sqrt_m = std::sqrt(m), s = shock_size;

  const arma::mat Gamma = Ut * Z / m;
  arma::mat W;
  fMSWJointCovariance_cpp(p, Xw, Z, Ut, NWlags, W);
  const double gamma_v = Gamma(v);
  const arma::uword nA = A.n_elem;
  const arma::mat W_AA = W.submat(0, 0, nA - 1, nA - 1);
  const arma::mat W_AG = W.submat(0, nA, nA - 1, nA + N - 1);
  const arma::mat W_GG = W.submat(nA, nA, nA + N - 1, nA + N - 1);
  const double v_dd = W_GG(v, v);

  MSWResult out;
  out.Waldstat = m * gamma_v * gamma_v / v_dd;
  out.Fstat = out.Waldstat;

  arma::cube Psi, G;
  fWoldIRF_into_cpp(A.t(), 0, p, horizon, Psi);
  fMSWIRFGradients_cpp(A, Psi, p, horizon, static_cast<int>(N), G);

  const double a = m * gamma_v * gamma_v - crit * v_dd;
  out.IRF.zeros(N, n_h);
  out.IRFstderr.zeros(N, n_h);
  out.Dmlbound.zeros(N, n_h);
  out.Dmubound.zeros(N, n_h);
  out.MSWlbound.zeros(N, n_h);
  out.MSWubound.zeros(N, n_h);
  const arma::vec W_AG_v = W_AG.col(v), W_GG_v = W_GG.col(v);
  arma::vec e_i(N), g(nA + N);
  for (arma::uword h = 0; h < n_h; ++h) {
    const arma::mat Psi_h = quorvex::slice_view(Psi, h);
    const arma::mat G_h = quorvex::slice_view(G, h);
    for (arma::uword i = 0; i < N; ++i) {
      const double n = arma::as_scalar(Psi_h.row(i) * Gamma);
      const double irf = s * n / gamma_v;
      out.IRF(i, h) = irf;

      e_i.zeros();
      e_i(i) = 1.0;
      const arma::vec g_A = G_h.t() * arma::kron(Gamma, e_i);
      const arma::vec g_psi = Psi_h.row(i).t();
      g.head(nA) = s * g_A;
      g.tail(N) = s * g_psi;
      g(nA + v) -= irf;
      const double gWg = arma::as_scalar(g.t() * W * g);
      out.IRFstderr(i, h) = std::sqrt(gWg) / (std::fabs(gamma_v) * sqrt_m);
      const double half_width = std::sqrt(gWg) * std::sqrt(crit / m) / std::fabs(gamma_v);
      out.Dmlbound(i, h) = irf - half_width;
      out.Dmubound(i, h) = half_width + irf;

      const double b = -2.0 * m * s * n * gamma_v + 2.0 * crit * s * arma::dot(g_A, W_AG_v) +
                       2.0 * crit * s * arma::dot(g_psi, W_GG_v);
      const double c = m * s * s * n * n - crit * s * s * arma::as_scalar(g_A.t() * W_AA * g_A) -
                       2.0 * crit * s * s * arma::as_scalar(g_A.t() * W_AG * g_psi) -
                       crit * s * s * arma::as_scalar(g_psi.t() * W_GG * g_psi);
      const RobustBounds set = quadratic_set(a, b, c);
      out.MSWlbound(i, h) = set.lower;
      out.MSWubound(i, h) = set.upper;
    }
  }
  // The impact response of the policy variable is the shock size by construction.
  out.MSWlbound(v, 0) = s;
  out.MSWubound(v, 0) = s;
  return out;
}

namespace {

// 0-based row of a 1-based window bound; a bound below 1 maps past every row, so the library's own
// bounds check rejects it.
arma::uword window_row(int one_based) {
  return one_based >= 1 ? static_cast<arma::uword>(one_based - 1) : std::numeric_limits<arma::uword>::max();
}

}  // namespace

Rcpp::List fMSW(const Rcpp::List& var_result, const arma::mat& Z, const arma::mat& y,
                const arma::ivec& adjustu, int horizon, int policyvar, double shock_size, double conf_level,
                int NWlags) {
  if (NWlags < 0)
    Rcpp::stop("NWlags must be >= 0. Use 0 for White HC-only, or a positive integer for Newey-West with that many lags.");
  const VARResult var = fVARResultFromList_cpp(var_result);
  fRequireNoExog_cpp(var.n_exog, "fMSW");
  fCheckBootVAR_cpp(y, var, nullptr);
  const long long N = y.n_cols, p = var.p, c = var.c;
  if (static_cast<long long>(var.beta.n_rows) != c + N * p)
    Rcpp::stop("fMSW: 'var_result' is malformed: beta has %d rows but the VAR needs %d (c + N*p).",
               static_cast<long long>(var.beta.n_rows), c + N * p);
  if (static_cast<long long>(y.n_rows) - p != static_cast<long long>(var.residuals.n_rows))
    Rcpp::stop("fMSW: 'y' does not match 'var_result': nrow(y) - p = %d, but the VAR has %d residual rows.",
               static_cast<long long>(y.n_rows) - p, static_cast<long long>(var.residuals.n_rows));
  if (horizon < 0) Rcpp::stop("fMSW: horizon must be non-negative.");
  // Refused before anything is allocated, in double so that no product overflows: the results are R
  // matrices with horizon + 1 columns, and the derivatives of the responses fill an N^2 x N^2 p x
  // (horizon + 1) cube, beyond the matrix library's 32-bit sizes for large horizons.
  const double n_horizons = static_cast<double>(horizon) + 1.0;
  if (n_horizons > static_cast<double>(std::numeric_limits<int>::max()))
    Rcpp::stop("fMSW: horizon must be less than %d: the responses have horizon + 1 columns.",
               std::numeric_limits<int>::max());
  const double n_derivatives = std::pow(static_cast<double>(N), 4.0) * static_cast<double>(p) * n_horizons;
  if (n_derivatives > static_cast<double>(std::numeric_limits<arma::uword>::max()))
    Rcpp::stop("fMSW: horizon %d is too large for N = %d and p = %d: the derivatives of the responses "
               "would hold %.0f values, more than a matrix can hold (%.0f).",
               horizon, N, p, n_derivatives, static_cast<double>(std::numeric_limits<arma::uword>::max()));
  if (!(conf_level > 0.0 && conf_level < 1.0)) Rcpp::stop("fMSW: conf_level must lie strictly between 0 and 1.");
  if (!std::isfinite(shock_size)) Rcpp::stop("fMSW: shock_size must be finite.");
  if (Z.n_cols < 1) Rcpp::stop("fMSW: Z must contain at least one instrument.");

  const arma::uword first = window_row(adjustu(0)), last = window_row(adjustu(1));
  const arma::mat A = var.beta.rows(static_cast<arma::uword>(c), var.beta.n_rows - 1).t();
  arma::mat design = fLagMakerMatrix(y, var.p);
  if (c == 1) design = arma::join_rows(arma::ones<arma::vec>(design.n_rows), design);
  const arma::mat Ut = var.residuals.rows(first, last).t();
  const arma::mat Xw = design.rows(first, last);
  if (!Z.is_finite()) Rcpp::stop("fMSW: the instrument Z must contain only finite values.");
  // With an intercept in the VAR a constant instrument lies in the span of the window design: the
  // influence of its covariance with the residuals vanishes and the Wald statistic divides by rounding.
  // Without one a constant is an instrument like any other (the robust sets handle a weak one), and
  // only an instrument of zeros is refused.
  fRequireInstrumentVariation_cpp(Z, c == 1, "fMSW");
  if (!Ut.is_finite() || !Xw.is_finite())
    Rcpp::stop("fMSW: the residuals and the lags of y in the identification window must be finite.");

  const arma::uword v = (policyvar >= 1) ? static_cast<arma::uword>(policyvar - 1) : static_cast<arma::uword>(N);
  const MSWResult r = fMSW_cpp(A, Ut, Xw, Z, var.p, horizon, v, shock_size, conf_level, NWlags);
  return Rcpp::List::create(Rcpp::Named("IRF") = r.IRF, Rcpp::Named("IRFstderr") = r.IRFstderr,
                            Rcpp::Named("Dmlbound") = r.Dmlbound, Rcpp::Named("Dmubound") = r.Dmubound,
                            Rcpp::Named("MSWlbound") = r.MSWlbound, Rcpp::Named("MSWubound") = r.MSWubound,
                            Rcpp::Named("Waldstat") = r.Waldstat, Rcpp::Named("Fstat") = r.Fstat);
}
