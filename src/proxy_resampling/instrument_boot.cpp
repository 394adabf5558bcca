// The invertibility (wild signs) and recoverability (resampled rows and rebuilt instrument) bootstraps:
// both simulate from the fitted coefficients, clean the rebuilt instrument against the simulated data
// and identify the shock from the re-estimated residuals.
#include "proxy_resampling/proxy_resampling.h"
#include "bootstrap/bootstrap.h"
#include "bootstrap/scheme_frame.h"
#include "decomposition/decomposition.h"
#include "proxy/proxy.h"

#include <cmath>

namespace {

struct InstrumentScratch {
  arma::mat U;          // resampled or re-signed residual rows
  VARScratch fit;       // the re-estimate's design and products
  arma::mat sigma_inv;  // inverse residual covariance of the re-estimate
  arma::cube wold;      // Wold responses of the re-estimate
};

// Re-estimate of a simulated sample, the inverse of its residual covariance and its Wold responses.
// False when the VAR is rank deficient or its covariance is not finite and positive definite.
bool refit(const arma::mat& ystar, int p, int c, int horizon, VARResult& est, InstrumentScratch& s) {
  fVAR_into_cpp(ystar, p, c, nullptr, s.fit, est);
  if (!est.full_rank || !est.sigma.is_finite()) return false;
  if (!arma::inv_sympd(s.sigma_inv, est.sigma)) return false;
  fWoldIRF_into_cpp(est.beta, c, p, horizon, s.wold);
  return true;
}

// Checks shared by both bootstraps once their own arguments passed: p and c are the fitted VAR's and
// the VAR is the one fitted on a finite y.
void check_fitted_on_y(const arma::mat& y, const VARResult& var, int nboot, int p, int c, int horizon, double conf,
                       double conf2) {
  if (p != var.p || c != var.c)
    Rcpp::stop("'p' and 'c' must be those of 'var_result' (p = %d, c = %d), got p = %d and c = %d.", var.p, var.c, p,
               c);
  fCheckBootArgs_cpp(y, var, nboot, horizon, conf, conf2);
  fCheckProxyBootVAR_cpp(y, var, nullptr);
}

// The instrument values paired with the residual rows (periods p .. T - 1) carry its information: the
// cleaning regression has an intercept, so a constant there cleans to nothing.
void check_instr_variation(const arma::vec& instr, int p, const char* routine) {
  fRequireInstrumentVariation_cpp(instr.tail(instr.n_elem - static_cast<arma::uword>(p)), true, routine);
}

void check_instr_length(const arma::vec& instr, const arma::mat& y) {
  if (instr.n_elem != y.n_rows)
    Rcpp::stop("'instr' must have one value per row of 'y' (%d vs %d).", static_cast<int>(instr.n_elem),
               static_cast<int>(y.n_rows));
}

arma::uvec cumulation_list(const arma::ivec& cumulate, arma::uword N) {
  return fCumulateList_cpp(Rcpp::IntegerVector(cumulate.begin(), cumulate.end()), static_cast<int>(N));
}

// Percentile bands of the usable slices and the result list.
Rcpp::List bands_list(const arma::cube& draws, const std::vector<unsigned char>& flags, const char* name, double conf,
                      double conf2, int nthreads) {
  const arma::mat P = fValidDrawPercentiles_cpp(draws.memptr(), draws.n_rows * draws.n_cols, draws.n_slices, flags,
                                                name, fBandLevels_cpp(conf, conf2), nthreads);
  const FGetBands2Result bands = fSplitBands2_cpp(P, draws.n_rows, draws.n_cols);
  return Rcpp::List::create(Rcpp::Named("upper") = bands.upper, Rcpp::Named("lower") = bands.lower,
                            Rcpp::Named("upper2") = bands.upper2, Rcpp::Named("lower2") = bands.lower2,
                            Rcpp::Named("median") = bands.median);
}

// Team of a draw loop re-estimating a VAR(p) on y.
quorvex::Team draw_team(int nthreads, int nboot, const arma::mat& y, int p, int c, arma::uword H1) {
  return fDrawTeam_cpp(nthreads, nboot, y, static_cast<arma::uword>(c) + y.n_cols * static_cast<arma::uword>(p), H1);
}

arma::cube draw_cube(arma::uword N, int horizon, int nboot) {
  const arma::uword H1 = static_cast<arma::uword>(horizon) + 1;
  fCheckedDrawStorage_cpp(static_cast<long long>(N) * static_cast<long long>(H1), nboot);
  // Unfilled: the draws write their slices in the region, and zero_failed_draws the rest after it.
  return quorvex::unfilled_cube(N, H1, static_cast<arma::uword>(nboot));
}

// Zeros as the slices of the draws that failed, which may hold part of a response.
void zero_failed_draws(arma::cube& draws, const std::vector<unsigned char>& flags) {
  for (arma::uword b = 0; b < draws.n_slices; ++b)
    if (!flags[b]) draws.slice(b).zeros();
}

}  // namespace

arma::cube fBootstrapIVInvertible_cpp(const arma::mat& y, const arma::vec& instr, const VARResult& var, int nboot,
                                      int p, int c, int horizon, const arma::ivec& cumulate, int nthreads,
                                      std::vector<unsigned char>& flags) {
  const arma::uword N = y.n_cols, T = y.n_rows, n = var.residuals.n_rows;
  const arma::uvec cum = cumulation_list(cumulate, N);
  arma::cube draws = draw_cube(N, horizon, nboot);
  const arma::uword H1 = draws.n_cols;

  // Rademacher signs, one per residual row and draw; a uniform of exactly 0.5 gives -1.
  fCheckedDrawStorage_cpp(static_cast<long long>(n), nboot);
  arma::mat signs(n, static_cast<arma::uword>(nboot));
  double* sign = signs.memptr();
  quorvex::for_r_uniforms(signs.n_elem, quorvex::uniform_team(nthreads, signs.n_elem),
                          [sign](std::size_t i, double u) { sign[i] = (u > 0.5) ? 1.0 : -1.0; });

  fRunDraws_cpp<InstrumentScratch>(nboot, draw_team(nthreads, nboot, y, p, c, H1), flags, [&](int b, InstrumentScratch& s) {
    const double* w = signs.colptr(static_cast<arma::uword>(b));
    s.U = var.residuals;
    for (arma::uword t = 0; t < n; ++t) s.U.row(t) *= w[t];
    const arma::mat ystar = fGenerateVARData(y, p, c, var.beta, s.U);
    // The instrument takes the sign of its period's residual row; its first p values keep theirs.
    arma::vec zstar = instr;
    for (arma::uword t = static_cast<arma::uword>(p); t < T; ++t) zstar(t) *= w[t - p];
    const arma::vec zc = fCleanInstrument_cpp(zstar, p, ystar);
    VARResult est;
    if (!refit(ystar, p, c, horizon, est, s)) return false;
    const arma::rowvec g = fOLS_cpp(est.residuals, zc, 0, 0, 0, 1).beta;
    if (!std::isfinite(g(0)) || std::fabs(g(0)) < 1e-12) return false;
    const arma::vec ghat = (g / g(0)).t();
    const double scale = std::sqrt(arma::as_scalar(ghat.t() * s.sigma_inv * ghat));
    if (!std::isfinite(scale) || scale < 1e-12) return false;
    arma::mat resp = quorvex::slice_view(draws, static_cast<arma::uword>(b));
    for (arma::uword h = 0; h < H1; ++h) resp.col(h) = (quorvex::slice_view(s.wold, h) * ghat) / scale;
    fCumulateResponses_cpp(resp.memptr(), N, 1, H1, cum);
    return true;
  });
  zero_failed_draws(draws, flags);
  return draws;
}

Rcpp::List fBootstrapIVInvertible(const arma::mat& y, const arma::vec& instr, const Rcpp::List& var_result,
                                  int nboot, int p, int c, int horizon, const arma::ivec& cumulate, double conf,
                                  double conf2, int nthreads) {
  const VARResult var = fVARResultFromList_cpp(var_result);
  fRequireNoExog_cpp(var.n_exog, "fBootstrapIVInvertible");
  fCheckDrawArgs_cpp(nboot, horizon, conf, conf2);
  fRequireDataColumns_cpp(y);
  check_instr_length(instr, y);
  (void)cumulation_list(cumulate, y.n_cols);
  check_fitted_on_y(y, var, nboot, p, c, horizon, conf, conf2);
  fRequireFinite_cpp(instr, "instr");
  check_instr_variation(instr, p, "fBootstrapIVInvertible");
  std::vector<unsigned char> flags;
  const arma::cube draws = fBootstrapIVInvertible_cpp(y, instr, var, nboot, p, c, horizon, cumulate, nthreads, flags);
  return bands_list(draws, flags, "fBootstrapIVInvertible", conf, conf2, nthreads);
}

arma::cube fBootstrapIVRecover_cpp(const arma::mat& y, const arma::vec& instr, const VARResult& var,
                                   const arma::vec& noise, const arma::vec& delta, int nboot, int p, int c, int r,
                                   int horizon, const arma::ivec& cumulate, int nthreads,
                                   std::vector<unsigned char>& flags) {
  const arma::uword N = y.n_cols, n = var.residuals.n_rows;
  const arma::uword R = static_cast<arma::uword>(r), m = n - R, P = static_cast<arma::uword>(p);
  const arma::uvec cum = cumulation_list(cumulate, N);
  arma::cube draws = draw_cube(N, horizon, nboot);
  const arma::uword H1 = draws.n_cols;

  // Residual rows 0 .. m - 1 drawn with replacement; the same index picks the noise value.
  fCheckedDrawStorage_cpp(static_cast<long long>(m), nboot);
  arma::imat index(m, static_cast<arma::uword>(nboot));
  fRandomIndices_cpp(index.memptr(), index.n_elem, static_cast<int>(m), nthreads);

  fRunDraws_cpp<InstrumentScratch>(nboot, draw_team(nthreads, nboot, y, p, c, H1), flags, [&](int b, InstrumentScratch& s) {
    const int* idx = index.colptr(static_cast<arma::uword>(b));
    // Resampled rows above the fitted VAR's last r residual rows, which stay as they are.
    s.U = var.residuals;
    arma::vec nu(m);
    for (arma::uword j = 0; j < m; ++j) {
      s.U.row(j) = var.residuals.row(static_cast<arma::uword>(idx[j]));
      nu(j) = noise(static_cast<arma::uword>(idx[j]));
    }
    const arma::mat ystar = fGenerateVARData(y, p, c, var.beta, s.U);
    // Lead design: 1, then the residuals of the period and of the r periods after it.
    arma::mat Xd(m, 1 + N * (R + 1));
    Xd.col(0).ones();
    for (arma::uword k = 0; k <= R; ++k) Xd.cols(1 + k * N, N + k * N) = s.U.rows(k, k + m - 1);
    arma::vec zstar = instr;
    zstar.rows(P, P + m - 1) = Xd * delta + nu;
    const arma::vec zc = fCleanInstrument_cpp(zstar, p, ystar);
    VARResult est;
    if (!refit(ystar, p, c, horizon, est, s)) return false;
    // Filter regression of the residuals on the current and r lagged cleaned instrument values.
    const arma::uword nc = zc.n_elem;
    const arma::mat Xz = arma::join_rows(arma::ones<arma::vec>(nc - R), zc.rows(R, nc - 1),
                                         fLagMakerMatrix(arma::mat(zc), r));
    const arma::mat theta_rows = fOLS_cpp(est.residuals.rows(R, nc - 1), Xz, 0, 0, 0, 1).beta;
    arma::cube theta(N, 1, R + 1);
    double S = 0.0;
    for (arma::uword j = 0; j <= R; ++j) {
      const arma::vec th = theta_rows.row(j + 1).t();
      theta.slice(j) = th;
      S += arma::as_scalar(th.t() * s.sigma_inv * th);
    }
    if (!std::isfinite(S) || S < 1e-24) return false;
    const arma::cube conv = fPolyConvolve_cpp(s.wold, theta, static_cast<int>(H1));
    arma::mat resp = quorvex::slice_view(draws, static_cast<arma::uword>(b));
    const double root = std::sqrt(S);
    for (arma::uword h = 0; h < H1; ++h) resp.col(h) = quorvex::slice_view(conv, h) / root;
    fCumulateResponses_cpp(resp.memptr(), N, 1, H1, cum);
    if (!(resp(0, 0) >= 0.0)) resp = -resp;
    return true;
  });
  zero_failed_draws(draws, flags);
  return draws;
}

Rcpp::List fBootstrapIVRecover(const arma::mat& y, const arma::vec& instr, const Rcpp::List& var_result,
                               const arma::vec& noise, const arma::vec& delta, int nboot, int p, int c, int r,
                               int horizon, const arma::ivec& cumulate, double conf, double conf2, int nthreads) {
  const VARResult var = fVARResultFromList_cpp(var_result);
  fRequireNoExog_cpp(var.n_exog, "fBootstrapIVRecover");
  fCheckDrawArgs_cpp(nboot, horizon, conf, conf2);
  fRequireDataColumns_cpp(y);
  check_instr_length(instr, y);
  const long long n = var.residuals.n_rows;
  if (r < 1 || r > n - 1)
    Rcpp::stop("'r' must be between 1 and %d (the number of future VAR residuals used in the invertibility "
               "regression).",
               n - 1);
  const long long m = n - r;
  if (static_cast<long long>(noise.n_elem) != m)
    Rcpp::stop("'noise' must have T-p-r = %d values, got %d.", m, static_cast<long long>(noise.n_elem));
  const long long n_delta = delta.n_elem;
  if (n_delta < r + 1LL) Rcpp::stop("'delta' must have at least r+1 = %d values, got %d.", r + 1LL, n_delta);
  const long long n_coef = 1 + static_cast<long long>(y.n_cols) * (r + 1LL);
  if (n_delta != n_coef)
    Rcpp::stop("'delta' must have 1 + N*(r+1) = %d values (an intercept and one coefficient per variable and "
               "lead), got %d.",
               n_coef, n_delta);
  (void)cumulation_list(cumulate, y.n_cols);
  check_fitted_on_y(y, var, nboot, p, c, horizon, conf, conf2);
  fRequireFinite_cpp(instr, "instr");
  fRequireFinite_cpp(noise, "noise");
  fRequireFinite_cpp(delta, "delta");
  check_instr_variation(instr, p, "fBootstrapIVRecover");
  std::vector<unsigned char> flags;
  const arma::cube draws =
      fBootstrapIVRecover_cpp(y, instr, var, noise, delta, nboot, p, c, r, horizon, cumulate, nthreads, flags);
  return bands_list(draws, flags, "fBootstrapIVRecover", conf, conf2, nthreads);
}
