/*
 * Identifies a shock from residual movements in flagged treatment periods and bootstraps its
 * responses. fHeteroImpact_cpp regresses each residual on the first proxy column over those
 * periods and scales the slopes so the nvar-th entry equals shock_size. fHeteroResponses_cpp
 * passes that impact through the Wold responses of a coefficient matrix. The point estimate stops
 * on any identification failure, while the bootstrap treats the same failure as a rejected draw.
 * Each draw block-resamples the windowed residuals and proxy, simulates and re-estimates the VAR,
 * and re-identifies; only draws that succeed and stay finite feed the percentile bands.
 */
#include "proxy_resampling/proxy_resampling.h"
#include "bootstrap/bootstrap.h"
#include "bootstrap/scheme_frame.h"

#include <cmath>
#include <stdexcept>

namespace {

// A draw identifies the shock only when its resampled proxy keeps this many treatment periods.
const int kMinTreatment = 15;
// Fewer usable draws than this give no bands.
const arma::uword kMinValidDraws = 10;

struct HeteroScratch {
  arma::mat eps, M;
  VARScratch fit;
  VARResult est;
  arma::ivec treated;
  arma::vec impact;
};

}  // namespace

// Returns null with b filled on success, or a message saying why the shock is not identified, so
// each caller chooses between stopping and dropping a draw; bad indices throw instead.
const char* fHeteroImpact_cpp(const arma::mat& U, const arma::mat& Z, const arma::ivec& flags, int nvar,
                              double shock_size, arma::vec& b) {
  // Treatment periods are the positions whose flag is exactly 1, collected in ascending order, so
  // S.back() is the largest and bounds every other index.
  std::vector<arma::uword> S;
  for (arma::uword t = 0; t < flags.n_elem; ++t)
    if (flags(t) == 1) S.push_back(t);
  if (S.empty()) return "fHeteroIRF: indsR1 contains no treatment observations.";
  if (Z.n_cols < 1) throw std::out_of_range("Mat::col(): index out of bounds");
  if (S.back() >= U.n_rows || S.back() >= Z.n_rows) throw std::out_of_range("Mat::elem(): index out of bounds");

  const arma::uword n_s = S.size(), N = U.n_cols;
  arma::mat US(n_s, N);
  arma::vec zs(n_s);
  for (arma::uword i = 0; i < n_s; ++i) {
    US.row(i) = U.row(S[i]);
    zs(i) = Z(S[i], 0);
  }
  US.each_row() -= arma::mean(US, 0);
  // Both floors follow the data's units: the proxy's variation against its own sum of squares, the
  // normalising slope against its Cauchy-Schwarz bound (a correlation below 1e-14).
  const double z_squares = arma::dot(zs, zs);
  zs -= arma::mean(zs);
  const double vz = arma::dot(zs, zs);
  if (vz == 0.0 || vz < 1e-14 * z_squares) return "fHeteroIRF: proxy has zero variance in treatment months.";
  // Each entry is the OLS slope of one residual column on the demeaned proxy: its cross product
  // with the proxy over the proxy's squared deviations.
  const arma::vec slopes = (US.t() * zs) / vz;
  if (nvar < 1 || static_cast<arma::uword>(nvar) > N) throw std::out_of_range("Mat::operator(): index out of bounds");
  const arma::uword j = static_cast<arma::uword>(nvar - 1);
  const double v = slopes(j);
  // By Cauchy-Schwarz, |US_j . zs| <= ||US_j|| ||zs||, so |v| is at most ||US_j|| / sqrt(vz); the
  // test asks v to be a noticeable share of that bound.
  const double v_bound = arma::norm(US.col(j), 2) / std::sqrt(vz);
  if (v == 0.0 || std::fabs(v) < 1e-14 * v_bound) return "fHeteroIRF: normalization element is numerically zero.";
  // Rescaling makes entry j exactly shock_size: slopes (0.5, 2), nvar 2 and shock_size 1 give b =
  // (0.25, 1).
  b = slopes * (shock_size / v);
  return nullptr;
}

arma::mat fHeteroResponses_cpp(const arma::mat& beta, int c, int p, int horizon, const arma::vec& b) {
  arma::cube wold;
  fWoldIRF_into_cpp(beta, c, p, horizon, wold);
  arma::mat out(beta.n_cols, wold.n_slices);
  // Column h is the h-th Wold matrix of beta times the impact vector, with one row per column of
  // beta.
  for (arma::uword h = 0; h < wold.n_slices; ++h) out.col(h) = quorvex::slice_view(wold, h) * b;
  return out;
}

HeteroIRFResult fHeteroIRF_cpp(const arma::mat& beta, int c, const arma::mat& U_w, const arma::mat& Z,
                               const arma::ivec& indsR1, int p, int horizon, int nvar, double shock_size) {
  HeteroIRFResult out;
  // Unlike the bootstrap, the point estimate turns an identification message into an R error, and
  // b1 is returned alongside the responses.
  if (const char* reason = fHeteroImpact_cpp(U_w, Z, indsR1, nvar, shock_size, out.b1)) Rcpp::stop(reason);
  out.IRF = fHeteroResponses_cpp(beta, c, p, horizon, out.b1);
  return out;
}

Rcpp::List fHeteroIRF(const Rcpp::List& var_result, const arma::mat& Z, const arma::ivec& adjustu,
                      const arma::ivec& indsR1, int horizon, int nvar, double shock_size) {
  const VARResult var = fVARResultFromList_cpp(var_result);
  if (var.p < 1) Rcpp::stop("'var_result' is malformed: p must be at least 1, got %d.", var.p);
  if (var.c != 0 && var.c != 1) Rcpp::stop("'var_result' is malformed: c must be 0 or 1, got %d.", var.c);
  if (var.residuals.n_cols == 0) Rcpp::stop("'var_result' is malformed: residuals must have at least one column.");
  if (var.beta.n_cols != var.residuals.n_cols)
    Rcpp::stop("'var_result' is malformed: beta has %d columns but residuals has %d.",
               static_cast<long long>(var.beta.n_cols), static_cast<long long>(var.residuals.n_cols));
  // Residual rows are selected by adjustu; Z and indsR1 are indexed by the same positions as these
  // windowed rows, not by rows of the full residual matrix.
  const RowWindow w = fRowWindow_cpp(adjustu, var.residuals.n_rows);
  if (horizon < 0) Rcpp::stop("'horizon' must be non-negative, got %d.", horizon);
  if (!std::isfinite(shock_size)) Rcpp::stop("'shock_size' must be finite.");
  const HeteroIRFResult res = fHeteroIRF_cpp(var.beta, var.c, var.residuals.rows(w.first, w.last), Z, indsR1, var.p,
                                             horizon, nvar, shock_size);
  return Rcpp::List::create(Rcpp::Named("IRF") = res.IRF, Rcpp::Named("b1") = arma::mat(res.b1));
}

BootHeteroResult fBootstrapHetero_cpp(const arma::mat& y, const VARResult& var, const arma::mat& Z,
                                      const arma::ivec& indsR1, const arma::ivec& adjustu, int nboot, int blocksize,
                                      int horizon, int nvar, double shock_size, double conf, double conf2,
                                      int nthreads, bool verbose) {
  const RowWindow w = fRowWindow_cpp(adjustu, var.residuals.n_rows);
  const arma::mat Uw = var.residuals.rows(w.first, w.last);
  const int p = var.p, c = var.c;
  const arma::uword N = y.n_cols, H1 = static_cast<arma::uword>(horizon) + 1;
  // Each draw stores its N x (horizon + 1) responses as one column of n_elem values, and this size
  // is checked before the draw matrix is allocated.
  const arma::uword n_elem = fCheckedDrawStorage_cpp(static_cast<long long>(N) * static_cast<long long>(H1), nboot);

  BootHeteroResult result;
  // The point responses come from the original windowed residuals and stop the call if the shock
  // is not identified there.
  result.point = fHeteroIRF_cpp(var.beta, c, Uw, Z, indsR1, p, horizon, nvar, shock_size).IRF;

  // Block starts for all nboot draws are fixed here, before the parallel loop; Z is resampled
  // alongside the windowed residuals, so it needs at least as many rows.
  const MBBPlan plan = fMBBPlan_cpp(Uw, p, blocksize, &Z, nboot);

  const quorvex::Team team = fDrawTeam_cpp(nthreads, nboot, y, var.beta.n_rows, H1);
  if (verbose) Rprintf("Using %d thread(s) for heteroskedasticity bootstrap...\n", team.used());
  // Only the columns of draws that succeed are written and read.
  arma::mat draws = quorvex::unfilled_mat(n_elem, static_cast<arma::uword>(nboot));
  double* draw_mem = draws.memptr();
  std::vector<unsigned char> flags;
  fRunDraws_cpp<HeteroScratch>(nboot, team, flags, [&](int d, HeteroScratch& s) {
    fmbb_sample_into_cpp(plan.state, plan.starts.colptr(static_cast<arma::uword>(d)), s.eps, s.M);
    // Treatment periods of the draw: where the resampled first proxy column is not (near) zero.
    s.treated.set_size(s.M.n_rows);
    int n_treated = 0;
    for (arma::uword t = 0; t < s.M.n_rows; ++t) {
      s.treated(t) = std::fabs(s.M(t, 0)) > 1e-14 ? 1 : 0;
      n_treated += s.treated(t);
    }
    // With fewer than kMinTreatment flagged periods, the draw is dropped before any simulation.
    if (n_treated < kMinTreatment) return false;
    // The resampled window replaces the rows from w.first onward in a copy of the full residual
    // matrix, so rows outside the window keep their fitted values in the simulated path.
    const arma::mat U_pad = fMBBPadResiduals_cpp(var.residuals, s.eps, static_cast<int>(w.first));
    const arma::mat ystar = fSimulateVAR_cpp(y, var, U_pad, nullptr);
    // A rank-deficient re-estimate still gives a draw (its fall-back coefficients).
    fVAR_into_cpp(ystar, p, c, nullptr, s.fit, s.est);
    const VARResult& est = s.est;
    // Identification uses the re-estimate's residuals over the same window with the resampled
    // proxy and its flags; any message drops the draw.
    if (fHeteroImpact_cpp(est.residuals.rows(w.first, w.last), s.M, s.treated, nvar, shock_size, s.impact))
      return false;
    // resp writes straight into column d of draws, without a copy and at a fixed size, so each
    // draw fills only its own column.
    arma::mat resp(draw_mem + static_cast<arma::uword>(d) * n_elem, N, H1, false, true);
    resp = fHeteroResponses_cpp(est.beta, c, p, horizon, s.impact);
    return true;
  });

  // Usable draws: identified and finite throughout (a simulated path can overflow).
  std::vector<arma::uword> kept_cols;
  for (int d = 0; d < nboot; ++d)
    if (flags[static_cast<size_t>(d)] && draws.col(static_cast<arma::uword>(d)).is_finite())
      kept_cols.push_back(static_cast<arma::uword>(d));
  if (kept_cols.size() < kMinValidDraws)
    Rcpp::stop("fBootstrapHetero: fewer than 10 valid bootstrap iterations. Check proxy and adjustu settings.");
  const arma::vec levels = fBandLevels_cpp(conf, conf2);
  const arma::mat P = kept_cols.size() == static_cast<size_t>(nboot)
                          ? fRowPercentiles_cpp(draws, levels, nthreads)
                          : fRowPercentiles_cpp(draws.cols(arma::uvec(kept_cols)), levels, nthreads);
  fSetShiftedBands_cpp(P, result);
  return result;
}

Rcpp::List fBootstrapHetero(const arma::mat& y, const Rcpp::List& var_result, const arma::mat& Z,
                            const arma::ivec& indsR1, const arma::ivec& adjustu, int nboot, int blocksize,
                            int horizon, int nvar, double shock_size, double conf, double conf2, int nthreads,
                            bool verbose) {
  const VARResult var = fVARResultFromList_cpp(var_result);
  // Checks run before any work: no exogenous regressors, valid draw arguments and data columns,
  // nvar within 1 .. N, a VAR fitted on y, a finite proxy and a finite shock size.
  fRequireNoExog_cpp(var.n_exog, "fBootstrapHetero");
  fCheckDrawArgs_cpp(nboot, horizon, conf, conf2);
  fRequireDataColumns_cpp(y);
  const int N = static_cast<int>(y.n_cols);
  if (nvar < 1 || nvar > N) Rcpp::stop("'nvar' must be between 1 and %d.", N);
  fCheckBootArgs_cpp(y, var, nboot, horizon, conf, conf2);
  fCheckProxyBootVAR_cpp(y, var, nullptr);
  fRequireFinite_cpp(Z, "Z");
  if (!std::isfinite(shock_size)) Rcpp::stop("'shock_size' must be finite.");
  const BootHeteroResult res = fBootstrapHetero_cpp(y, var, Z, indsR1, adjustu, nboot, blocksize, horizon, nvar,
                                                    shock_size, conf, conf2, nthreads, verbose);
  return Rcpp::List::create(Rcpp::Named("upper") = res.upper, Rcpp::Named("lower") = res.lower,
                            Rcpp::Named("upper2") = res.upper2, Rcpp::Named("lower2") = res.lower2,
                            Rcpp::Named("point") = res.point,
                            Rcpp::Named("conf") = Rcpp::NumericVector::create(conf, conf2));
}
