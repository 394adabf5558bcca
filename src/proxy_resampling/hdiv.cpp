/*
 * Historical decomposition for an instrument-identified shock: the shock series is pushed through
 * the VAR's companion matrix, giving each period's accumulated effect of that shock on every
 * variable. The bootstrap resamples the residual window together with the proxy rows, simulates a
 * new sample, refits the VAR, re-identifies the impact vector and recomputes the decomposition,
 * with draws shared across threads. Percentiles of the valid draws become bands that are recentred
 * on the point estimate. The R-facing wrappers validate arguments before any computation.
 */
#include "proxy_resampling/proxy_resampling.h"
#include "bootstrap/bootstrap.h"
#include "bootstrap/scheme_frame.h"
#include "proxy/proxy.h"

#include <algorithm>
#include <stdexcept>

namespace {

// Per-worker buffers reused across draws: the resampled residual and instrument rows, the VAR fit
// workspace and result, and the re-identified impact vector.
struct HDIVScratch {
  arma::mat eps, M;
  VARScratch fit;
  VARResult est;
  arma::vec impact;
};

// One impact value per variable, before the shock series solves with it.
void require_impact_length(const arma::vec& b, arma::uword N) {
  if (b.n_elem != N)
    Rcpp::stop("'b' must have one value per variable (%d vs %d).", static_cast<long long>(b.n_elem),
               static_cast<long long>(N));
}

}  // namespace

// Scale 1 with "unit" puts e_t in b's units; then state_t = F state_{t-1} + [b e_t; 0] from a zero
// start, and row t keeps the first N entries. Example: N = 1, p = 1, F = 0.5, b = 2, e = (1, 0)
// gives rows 2 and 1.
arma::mat fHDIVCompute_cpp(const arma::mat& residuals, const arma::mat& sigma, const arma::vec& b,
                           const arma::mat& beta, int c, int p) {
  const arma::vec e = fGetShock_cpp(residuals, sigma, b, 1.0, "unit");
  const arma::mat F = fCompanionMatrix_cpp(beta, c, p).comp;
  const arma::uword N = residuals.n_cols;
  const arma::uword T_u = residuals.n_rows;
  arma::mat out(T_u, N);
  arma::vec state(F.n_rows, arma::fill::zeros);
  for (arma::uword t = 0; t < T_u; ++t) {
    // Propagating before adding the current shock makes each shock appear undamped in its own
    // period.
    state = F * state;
    state.head(N) += b * e(t);
    out.row(t) = state.head(N).t();
  }
  return out;
}

arma::mat fHDIV_cpp(const arma::mat& residuals, const arma::mat& sigma, const arma::vec& b, const arma::mat& beta,
                    int c, int p) {
  return fHDIVCompute_cpp(residuals, sigma, b, beta, c, p);
}

// Checks the deterministic-term flag, lag order, column count and b's length and finiteness; the
// shapes of sigma and beta are only met by the library operations downstream.
Rcpp::List fHDIV(const arma::mat& residuals, const arma::mat& sigma, const arma::vec& b, const arma::mat& beta, int c,
                 int p) {
  if (c != 0 && c != 1) Rcpp::stop("fHDIV: 'c' must be 0 or 1, got %d.", c);
  if (p < 1) Rcpp::stop("fHDIV: 'p' must be at least 1, got %d.", p);
  if (residuals.n_cols == 0) Rcpp::stop("fHDIV: 'residuals' must have at least one column.");
  require_impact_length(b, residuals.n_cols);
  fRequireFinite_cpp(b, "b");
  return Rcpp::List::create(Rcpp::Named("HDshock") = fHDIV_cpp(residuals, sigma, b, beta, c, p));
}

BootstrapHDIVResult fBootstrapHDIV_cpp(const arma::mat& y, const VARResult& var, const arma::mat& Z,
                                       const arma::vec& b, int nboot, int blocksize, const arma::ivec& adjustZ,
                                       const arma::ivec& adjustu, int policyvar, double conf, int nthreads,
                                       bool verbose) {
  // Both window vectors are read before either range is checked.
  if (adjustZ.n_elem < 2 || adjustu.n_elem < 2) throw std::out_of_range("Mat::operator(): index out of bounds");
  const RowWindow zw = fRowWindow_cpp(adjustZ, Z.n_rows);
  const RowWindow uw = fRowWindow_cpp(adjustu, var.residuals.n_rows);
  const arma::mat Zw = Z.rows(zw.first, zw.last);
  fRequireFinite_cpp(Zw, "Z");
  const arma::mat Uw = var.residuals.rows(uw.first, uw.last);
  // The draws identify from resamples of the proxy rows paired with the residual window, through a
  // first stage that demeans them: a column constant over those rows identifies nothing.
  fRequireInstrumentVariation_cpp(Zw.head_rows(std::min(Zw.n_rows, Uw.n_rows)), true, "fBootstrapHDIV");
  const int p = var.p, c = var.c;
  // Safe to shift here only because the R wrapper already required policyvar in 1 to N.
  const int policy = policyvar - 1;
  const arma::uword n = var.residuals.n_rows, N = y.n_cols;
  // Each draw stores the n x N decomposition flattened column-major; the product is formed in 64
  // bits so it cannot wrap before the helper sees it.
  const arma::uword n_elem = fCheckedDrawStorage_cpp(static_cast<long long>(n) * static_cast<long long>(N), nboot);

  BootstrapHDIVResult result;
  // The point estimate uses the caller's b and all residual rows, not the window.
  result.HDshock = fHDIVCompute_cpp(var.residuals, var.sigma, b, var.beta, c, p);

  const MBBPlan plan = fMBBPlan_cpp(Uw, p, blocksize, &Zw, nboot);

  // The decomposition runs over every residual period, like a response of that many horizons.
  const quorvex::Team team = fDrawTeam_cpp(nthreads, nboot, y, var.beta.n_rows, var.residuals.n_rows);
  if (verbose) Rprintf("Using %d thread(s) for bootstrap HD computation...\n", team.used());
  // Only the columns of draws that succeed are written and read.
  arma::mat draws = quorvex::unfilled_mat(n_elem, static_cast<arma::uword>(nboot));
  double* draw_mem = draws.memptr();
  std::vector<unsigned char> flags;
  fRunDraws_cpp<HDIVScratch>(nboot, team, flags, [&](int d, HDIVScratch& s) {
    fmbb_sample_into_cpp(plan.state, plan.starts.colptr(static_cast<arma::uword>(d)), s.eps, s.M);
    // Builds the full residual series for the simulation from the original residuals and the
    // resampled window rows, offset by the window's first row.
    const arma::mat U_star = fMBBPadResiduals_cpp(var.residuals, s.eps, static_cast<int>(uw.first));
    const arma::mat ystar = fSimulateVAR_cpp(y, var, U_star, nullptr);
    fVAR_into_cpp(ystar, p, c, nullptr, s.fit, s.est);
    const VARResult& est = s.est;
    // Returning false drops the draw, leaving its column unwritten.
    if (!est.full_rank) return false;
    // Re-identifies from the refitted residuals over the same window and the resampled instrument
    // rows, for the 0-based policy variable.
    if (!fProxyImpact_cpp(est.residuals.rows(uw.first, uw.last), s.M, policy, s.impact)) return false;
    // Aliases column d of draws without copying and with a fixed size, so the result lands in that
    // column directly; each draw owns its own column, so threads never write the same memory.
    arma::mat hd(draw_mem + static_cast<arma::uword>(d) * n_elem, n, N, false, true);
    hd = fHDIVCompute_cpp(est.residuals, est.sigma, s.impact, est.beta, c, p);
    return true;
  });

  // conf is in percent: conf = 90 gives h = 45 and percentiles 95, 5 and 50.
  const double h = 0.5 * conf;
  const arma::mat P = fValidDrawPercentiles_cpp(draws.memptr(), n_elem, draws.n_cols, flags, "fBootstrapHDIV",
                                                arma::vec{h + 50.0, 50.0 - h, 50.0}, nthreads);
  const arma::mat median = fBandColumnReshape(P, 2, n, N);
  // Bands are the draws' spread about their own median, moved onto the point estimate: point 1.0,
  // median 1.2 and 95th percentile 1.5 give an upper bound of 1.3.
  result.upper = (fBandColumnReshape(P, 0, n, N) - median) + result.HDshock;
  result.lower = (fBandColumnReshape(P, 1, n, N) - median) + result.HDshock;
  return result;
}

Rcpp::List fBootstrapHDIV(const arma::mat& y, const Rcpp::List& var_result, const arma::mat& Z, const arma::vec& b,
                          int nboot, int blocksize, const arma::ivec& adjustZ, const arma::ivec& adjustu,
                          int policyvar, double conf, int nthreads, bool verbose) {
  // All checks run here, in this order, before any computation; the policyvar range is enforced
  // only here, since the compute function just subtracts one.
  const VARResult var = fVARResultFromList_cpp(var_result);
  fRequireNoExog_cpp(var.n_exog, "fBootstrapHDIV");
  fCheckDrawArgs_cpp(nboot, 0, conf, conf);
  fRequireDataColumns_cpp(y);
  const int N = static_cast<int>(y.n_cols);
  if (policyvar < 1 || policyvar > N) Rcpp::stop("'policyvar' must be between 1 and %d.", N);
  fCheckBootArgs_cpp(y, var, nboot, 0, conf, conf);
  fCheckProxyBootVAR_cpp(y, var, nullptr);
  fRequireProxyColumns_cpp(Z, "fBootstrapHDIV");
  require_impact_length(b, y.n_cols);
  fRequireFinite_cpp(b, "b");
  const BootstrapHDIVResult res =
      fBootstrapHDIV_cpp(y, var, Z, b, nboot, blocksize, adjustZ, adjustu, policyvar, conf, nthreads, verbose);
  return Rcpp::List::create(Rcpp::Named("HDshock") = res.HDshock, Rcpp::Named("upper") = res.upper,
                            Rcpp::Named("lower") = res.lower);
}
