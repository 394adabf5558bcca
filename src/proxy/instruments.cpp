// Impact columns of shocks identified by external instruments: one shock with completion of the impact
// matrix, or the shocks of the first k variables with one instrument each.
#include "proxy/proxy.h"
#include "bootstrap/bootstrap.h"
#include "core/core.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

void require_finite_sample(const arma::mat& resid_sub, const arma::mat& Z_sub) {
  // Checked before any factorisation: a NaN must not surface as a weak instrument.
  if (!resid_sub.is_finite() || !Z_sub.is_finite())
    Rcpp::stop("resid_sub and Z_sub must contain only finite values.");
}

arma::mat column_centred(const arma::mat& X) { return X.each_row() - arma::mean(X, 0); }

// Inverse by solving A Y = I (approximate with the library's note only when A is singular even after
// equilibration).
arma::mat solve_inverse(const arma::mat& A) { return solve_equilibrated_noted(A, arma::eye(A.n_rows, A.n_rows)); }

// Sum of squares of x about its mean.
double centred_squares(const arma::vec& x) { return arma::accu(arma::square(x - arma::mean(x))); }

}  // namespace

void fRequireInstrumentVariation_cpp(const arma::mat& Z, bool centred, const char* routine) {
  // A column that varies only in its last few bits is a constant that went through arithmetic.
  const double spread_tolerance = 64.0 * std::numeric_limits<double>::epsilon();
  for (arma::uword j = 0; j < Z.n_cols; ++j) {
    const double* z = Z.colptr(j);
    double scale = 0.0;
    bool finite = true;
    for (arma::uword i = 0; i < Z.n_rows && finite; ++i) {
      finite = std::isfinite(z[i]);
      scale = std::max(scale, std::abs(z[i]));
    }
    if (!finite) continue;
    const int column = static_cast<int>(j) + 1;
    if (scale == 0.0)
      Rcpp::stop("%s: instrument column %d is zero in every row used; it carries no information.", routine, column);
    if (!centred) continue;
    // Differences of values divided by their scale lie in [-2, 2]: no overflow for any magnitude.
    double spread = 0.0;
    for (arma::uword i = 1; i < Z.n_rows; ++i) spread = std::max(spread, std::abs(z[i] / scale - z[0] / scale));
    if (spread <= spread_tolerance)
      Rcpp::stop("%s: instrument column %d is constant over the rows used; beside an intercept it carries no "
                 "information.", routine, column);
  }
}

void fRequireInstrumentRank_cpp(const arma::mat& Z, const char* routine) {
  const arma::uword n = Z.n_rows, k = Z.n_cols + 1;
  // Every column at unit norm up to a power of two (exact), so no column's scale can overflow the
  // factorisation or hide behind another's.
  arma::mat X = arma::join_rows(arma::ones<arma::vec>(n), Z);
  for (arma::uword j = 0; j < k; ++j) {
    const double size = arma::norm(X.col(j), 2);
    const int e = (size > 0.0 && std::isfinite(size)) ? std::ilogb(size) : 0;
    X.col(j).transform([e](double v) { return std::ldexp(v, -e); });
  }
  arma::mat Q, R;
  if (!arma::qr_econ(Q, R, X)) Rcpp::stop("qr(): decomposition failed");
  arma::uword dependent = 0;
  if (design_full_rank(R, n, k, &dependent)) return;
  if (dependent < std::min(n, k))
    Rcpp::stop("%s: instrument column %d is collinear with the intercept and the instrument columns before it; "
               "drop it, the first stage is not identified with it.", routine, static_cast<int>(dependent));
  Rcpp::stop("%s: the instrument columns are collinear with each other and the intercept; the first stage is "
             "not identified.", routine);
}

IVColumnResult fIVColumn_cpp(const arma::mat& resid_sub, const arma::mat& Z_sub, const arma::mat& sigma,
                             int ntotcoeff) {
  const arma::uword T = resid_sub.n_rows, n = resid_sub.n_cols, k = Z_sub.n_cols;
  if (Z_sub.n_rows != T) Rcpp::stop("resid_sub and Z_sub must have the same number of rows.");
  if (n < 2) Rcpp::stop("The VAR must contain at least two variables.");
  if (k < 1) Rcpp::stop("Z_sub must contain at least one instrument.");
  if (ntotcoeff < 0) Rcpp::stop("ntotcoeff must be non-negative.");
  require_finite_sample(resid_sub, Z_sub);
  if (static_cast<long long>(T) <= ntotcoeff)
    Rcpp::stop("The instrument subsample (%d rows) is too short for %d VAR coefficients.", static_cast<int>(T),
               ntotcoeff);
  // The first stage has an intercept: a constant instrument is collinear with it.
  fRequireInstrumentVariation_cpp(Z_sub, true, "fRecoverBIV_cpp");
  fRequireInstrumentRank_cpp(Z_sub, "fRecoverBIV_cpp");

  IVColumnResult out;
  // First stage on the residual of the first variable, not demeaned.
  const arma::vec u = resid_sub.col(0);
  const arma::mat U2 = resid_sub.cols(1, n - 1);
  const arma::mat X1 = arma::join_rows(arma::ones<arma::vec>(T), Z_sub);
  out.fs_beta = solve_equilibrated_noted(X1, u);
  const arma::vec u_hat = X1 * out.fs_beta;
  const double ssr = arma::accu(arma::square(u - u_hat));
  const double tss = centred_squares(u);
  // Fitted values that vary only by the fit's own rounding carry no instrumented variation: the second
  // stage would divide by rounding.
  if (fit_leaves_rounding(std::sqrt(centred_squares(u_hat)), fit_magnitude(u, X1, out.fs_beta), T))
    Rcpp::stop("The IV shock-size normalisation is not positive; the instrument is likely too weak for this system.");
  out.fs_r2 = tss > 0 ? 1.0 - ssr / tss : 0.0;
  const double df = static_cast<double>(T) - static_cast<double>(k) - 1.0;
  out.fs_F = (out.fs_r2 < 1.0 && df > 0) ? out.fs_r2 / (1.0 - out.fs_r2) * df / static_cast<double>(k)
                                          : std::numeric_limits<double>::quiet_NaN();

  // Second stage: slopes of the other residuals on the fitted instrumented residual.
  const arma::mat C = solve_equilibrated_noted(arma::join_rows(arma::ones<arma::vec>(T), u_hat), U2);
  const arma::vec r = C.row(1).t();

  const arma::mat Ud = column_centred(resid_sub);
  out.sigma_b = Ud.t() * Ud / static_cast<double>(static_cast<long long>(T) - ntotcoeff);

  // Variance of the shock's contribution to the first residual.
  const double s11 = out.sigma_b(0, 0);
  const arma::vec S21 = out.sigma_b(arma::span(1, n - 1), arma::span(0, 0));
  const arma::mat S22 = out.sigma_b.submat(1, 1, n - 1, n - 1);
  const arma::mat Q = s11 * r * r.t() - (S21 * r.t() + r * S21.t()) + S22;
  const arma::vec x = S21 - s11 * r;
  const arma::vec y = solve_equilibrated_noted(Q, x);
  const double v = s11 - arma::dot(x, y);
  if (!(v > 0))
    Rcpp::stop("The IV shock-size normalisation is not positive; the instrument is likely too weak for this system.");
  out.shock_sd = std::sqrt(v);

  const double sign = out.fs_beta(1) < 0 ? -1.0 : 1.0;
  out.b1.set_size(n);
  out.b1(0) = 1.0;
  out.b1.tail(n - 1) = r;
  out.b1 *= sign * out.shock_sd;
  out.B = fCompleteB_cpp(out.b1, sigma);
  out.n_iv = static_cast<int>(T);
  return out;
}

arma::mat fLowerCholPSD_cpp(const arma::mat& A, bool* repaired) {
  if (repaired) *repaired = false;
  arma::mat L;
  if (arma::chol(L, A, "lower")) return L;
  arma::vec lambda;
  arma::mat V;
  if (!A.is_finite() || !arma::eig_sym(lambda, V, A))
    Rcpp::stop("Could not Cholesky-factorise S1S1p: it is not finite.");
  lambda.elem(arma::find(lambda < 0.0)).fill(1e-10);
  const arma::mat A_plus = V * arma::diagmat(lambda) * V.t();
  if (repaired) *repaired = true;
  if (!arma::chol(L, A_plus, "lower")) Rcpp::stop("Could not Cholesky-factorise S1S1p even after PSD projection.");
  return L;
}

IVColumnsResult fIVColumns_cpp(const arma::mat& resid_sub, const arma::mat& Z_sub, int ntotcoeff) {
  const arma::uword T = resid_sub.n_rows, n = resid_sub.n_cols, k = Z_sub.n_cols;
  if (Z_sub.n_rows != T) Rcpp::stop("resid_sub and Z_sub must have the same number of rows.");
  if (k < 1) Rcpp::stop("Z_sub must contain at least one instrument.");
  if (n <= k) Rcpp::stop("The VAR must contain more variables than instrumented shocks.");
  if (ntotcoeff < 0) Rcpp::stop("ntotcoeff must be non-negative.");
  require_finite_sample(resid_sub, Z_sub);
  if (static_cast<long long>(T) <= static_cast<long long>(ntotcoeff) + static_cast<long long>(k))
    Rcpp::stop("The instrument subsample (%d rows) is too short for %d VAR coefficients and %d instrumented shocks.",
               static_cast<int>(T), ntotcoeff, static_cast<int>(k));
  // The estimate uses every row (the diagnostics only those with a non-zero instrument), with an
  // intercept and centred residuals: a column constant over all rows identifies nothing.
  fRequireInstrumentVariation_cpp(Z_sub, true, "fRecoverBIVMulti_cpp");
  fRequireInstrumentRank_cpp(Z_sub, "fRecoverBIVMulti_cpp");

  IVColumnsResult out;
  const arma::mat U = column_centred(resid_sub);
  const arma::mat U1 = U.cols(0, k - 1);
  const arma::mat U2 = U.cols(k, n - 1);
  const arma::mat X = arma::join_rows(arma::ones<arma::vec>(T), Z_sub);
  out.fs_beta = solve_equilibrated_noted(X, U1);
  const arma::mat U1_hat = X * out.fs_beta;
  // A shock whose fitted residual varies only by rounding is not instrumented at all. The residual
  // counts as it was before centring: removing its mean rounds at that mean's scale.
  for (arma::uword j = 0; j < k; ++j)
    if (fit_leaves_rounding(std::sqrt(centred_squares(U1_hat.col(j))),
                            fit_magnitude(resid_sub.col(j), X, out.fs_beta.col(j)), T))
      Rcpp::stop("fRecoverBIVMulti_cpp: the first stage of instrumented shock %d fits nothing beyond rounding; the "
                 "instruments are likely too weak for this system.", static_cast<int>(j) + 1);
  const arma::mat Gamma = solve_equilibrated_noted(U1_hat, U2).t();  // (n - k) x k relative impacts

  out.sigma_b = U.t() * U / static_cast<double>(static_cast<long long>(T) - ntotcoeff);
  const arma::mat S11 = out.sigma_b.submat(0, 0, k - 1, k - 1);
  const arma::mat S21 = out.sigma_b.submat(k, 0, n - 1, k - 1);
  const arma::mat S22 = out.sigma_b.submat(k, k, n - 1, n - 1);

  const arma::mat Q = Gamma * S11 * Gamma.t() - (S21 * Gamma.t() + Gamma * S21.t()) + S22;
  const arma::mat W = S21 - Gamma * S11;
  const arma::mat P12 = W.t() * solve_inverse(Q) * W;
  const arma::mat P22 = S22 + Gamma * (P12 - S11) * Gamma.t();
  const arma::mat H = (P12 * Gamma.t() + W.t()) * solve_inverse(P22);
  const arma::mat P11 = S11 - P12;
  const arma::mat M = arma::eye(k, k) - H * Gamma;
  const arma::mat M_inv = solve_inverse(M);
  const arma::mat S1 = fLowerCholPSD_cpp(M * P11 * M.t(), &out.psd_repaired);
  const arma::mat top = M_inv * S1;
  out.B = arma::join_cols(top, Gamma * top);

  // First-stage diagnostics over the rows where some instrument is non-zero.
  const arma::mat E = U1 - U1_hat;
  const arma::uvec rows = arma::find(arma::sum(arma::abs(Z_sub), 1) > 0);
  const arma::uword m = rows.n_elem;
  if (m <= k + 1) Rcpp::stop("Too few non-zero instrument observations for first-stage diagnostics.");
  const arma::rowvec tss = arma::sum(arma::square(U1.rows(rows)), 0);
  const arma::rowvec ssr = arma::sum(arma::square(E.rows(rows)), 0);
  out.fs_r2 = (1.0 - ssr / tss).t();
  const double kd = static_cast<double>(k), dfd = static_cast<double>(m - k - 1);
  out.fs_F = (((tss - ssr) / kd) / (ssr / dfd)).t();

  // Relevance of the instruments for the instrumented block.
  const double Td = static_cast<double>(T);
  const arma::mat Szz = Z_sub.t() * Z_sub / Td;
  const arma::mat Szu = Z_sub.t() * U1 / Td;
  arma::mat R = solve_inverse(Szz) * Szu * solve_inverse(P11) * Szu.t();
  R /= static_cast<double>(m) / Td;
  arma::cx_vec eigval;
  if (!arma::eig_gen(eigval, R)) Rcpp::stop("eig_gen(): decomposition failed");
  out.relEig = arma::sort(arma::vec(arma::real(eigval)));
  out.n_iv = static_cast<int>(T);
  return out;
}

Rcpp::List fRecoverBIV_cpp(const arma::mat& resid_sub, const arma::mat& Z_sub, const arma::mat& sigma,
                           int ntotcoeff) {
  const IVColumnResult r = fIVColumn_cpp(resid_sub, Z_sub, sigma, ntotcoeff);
  return Rcpp::List::create(Rcpp::Named("b1") = r.b1, Rcpp::Named("B") = r.B, Rcpp::Named("sigma_b") = r.sigma_b,
                            Rcpp::Named("fs_beta") = r.fs_beta, Rcpp::Named("fs_F") = r.fs_F,
                            Rcpp::Named("fs_r2") = r.fs_r2, Rcpp::Named("shock_sd") = r.shock_sd,
                            Rcpp::Named("n_iv") = Rcpp::IntegerVector::create(r.n_iv));
}

Rcpp::List fRecoverBIVMulti_cpp(const arma::mat& resid_sub, const arma::mat& Z_sub, int ntotcoeff) {
  const IVColumnsResult r = fIVColumns_cpp(resid_sub, Z_sub, ntotcoeff);
  if (r.psd_repaired)
    fRaiseWarning_cpp("fRecoverBIVMulti_cpp: the covariance of the instrumented shocks is not positive definite; "
                      "its negative eigenvalues were raised to 1e-10 to factorise it. The instruments are "
                      "likely too weak for this system.");
  return Rcpp::List::create(Rcpp::Named("B") = r.B, Rcpp::Named("sigma_b") = r.sigma_b,
                            Rcpp::Named("fs_beta") = r.fs_beta, Rcpp::Named("fs_F") = r.fs_F,
                            Rcpp::Named("fs_r2") = r.fs_r2, Rcpp::Named("relEig") = r.relEig,
                            Rcpp::Named("n_iv") = Rcpp::IntegerVector::create(r.n_iv));
}
