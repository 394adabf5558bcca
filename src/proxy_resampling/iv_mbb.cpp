#include "proxy_resampling/proxy_resampling.h"
#include "bootstrap/bootstrap.h"
#include "bootstrap/scheme_frame.h"
#include "proxy/proxy.h"

#include <cmath>
#include <limits>

namespace {

// A resample is usable when some proxy column keeps this many non-zero values in the window.
const int kMinProxyValues = 15;

// Whether some column of rows first .. last of M holds at least kMinProxyValues entries not equal to
// 0.0 (NaN counts as non-zero).
bool enough_proxy_values(const arma::mat& M, const RowWindow& w) {
  for (arma::uword k = 0; k < M.n_cols; ++k) {
    int count = 0;
    const double* z = M.colptr(k);
    for (arma::uword t = w.first; t <= w.last; ++t) count += (z[t] != 0.0);
    if (count >= kMinProxyValues) return true;
  }
  return false;
}

// Responses to impact b through the Wold cube: rows h N .. h N + N - 1 of out = Psi_h b.
void wold_times(const arma::cube& wold, const arma::vec& b, double* out) {
  const arma::uword N = wold.n_rows;
  for (arma::uword h = 0; h < wold.n_slices; ++h) {
    arma::vec col(out + h * N, N, false, true);
    col = quorvex::slice_view(wold, h) * b;
  }
}

struct IVMBBScratch {
  arma::mat eps, M;
  VARScratch fit;
  VARResult est;
  arma::cube wold;
  arma::vec impact;
};

}  // namespace

bool fProxyImpact_cpp(const arma::mat& U, const arma::mat& Z, int policy, arma::vec& out) {
  const arma::uword K = U.n_cols;
  const arma::uword pol = static_cast<arma::uword>(policy);
  const arma::vec u = U.col(pol);
  arma::mat R(U.n_rows, K - 1);
  for (arma::uword k = 0, j = 0; k < K; ++k)
    if (k != pol) R.col(j++) = U.col(k);
  const arma::mat Zd = Z.each_row() - arma::mean(Z, 0);
  // First stage: coefficients only, then the fitted values; no statistic that could fail is computed.
  const OLSResult first = fOLS_cpp(u, Zd, 0, 0, 0, 1);
  const arma::vec f = Zd * first.beta;
  const double ff = arma::dot(f, f);
  // Fitted values that are the fit's own rounding identify nothing; the slopes would divide by them. The
  // instruments count as they were before demeaning: removing a mean rounds at that mean's scale.
  if (fit_leaves_rounding(arma::norm(f, 2), fit_magnitude(u, Z, first.beta), U.n_rows)) return false;
  const arma::rowvec g = (f.t() * R) / ff;
  if (!g.is_finite()) return false;
  out.set_size(K);
  for (arma::uword k = 0, j = 0; k < K; ++k) out(k) = (k == pol) ? 1.0 : g(j++);
  return true;
}

BootstrapIVMBBResult fBootstrapIVMBB_cpp(const arma::mat& y, const VARResult& var, const arma::mat& Z, int nboot,
                                         int blocksize, const arma::ivec& adjustZ, const arma::ivec& adjustu,
                                         int policyvar, int horizon, double conf, double conf2,
                                         const arma::mat* exog, int nthreads, bool verbose) {
  const long long zlen = static_cast<long long>(adjustZ(1)) - adjustZ(0);
  const long long ulen = static_cast<long long>(adjustu(1)) - adjustu(0);
  if (zlen != ulen) Rcpp::stop("fBootstrapIVMBB: 'adjustZ' and 'adjustu' must select the same number of rows.");
  const RowWindow zw = fRowWindow_cpp(adjustZ, Z.n_rows);
  const RowWindow uw = fRowWindow_cpp(adjustu, var.residuals.n_rows);
  const arma::mat Zw = Z.rows(zw.first, zw.last);
  fRequireFinite_cpp(Zw, "Z");
  // The first stage demeans the window, so a column constant over it identifies nothing.
  fRequireInstrumentVariation_cpp(Zw, true, "fBootstrapIVMBB");
  const int policy = policyvar - 1;
  const int p = var.p, c = var.c;
  const arma::uword N = y.n_cols;
  const arma::uword H1 = static_cast<arma::uword>(horizon) + 1;
  const arma::uword n_elem = fCheckedDrawStorage_cpp(static_cast<long long>(N) * static_cast<long long>(H1), nboot);

  arma::vec b0;
  if (!fProxyImpact_cpp(var.residuals.rows(uw.first, uw.last), Zw, policy, b0))
    Rcpp::stop("fBootstrapIVMBB: the proxy-SVAR second stage is singular on the original sample; the instrument "
               "carries no usable variation for this policy variable.");
  BootstrapIVMBBResult result;
  result.point.set_size(N, H1);
  wold_times(fWoldIRF_cpp(var, horizon), b0, result.point.memptr());

  // The proxy window placed beside the residual rows it belongs to; zeros elsewhere.
  arma::mat padded(var.residuals.n_rows, Z.n_cols, arma::fill::zeros);
  padded.rows(uw.first, uw.last) = Zw;
  const MBBSamplerState state = fmbb_precompute_cpp(var.residuals, p, blocksize, &padded);

  // Start selection on R's thread: a resample is kept only when its proxy window has enough values;
  // rejected resamples consume the generator too.
  const arma::uword nblocks = static_cast<arma::uword>(state.nblocks);
  fCheckedDrawStorage_cpp(static_cast<long long>(nblocks), nboot);
  arma::imat starts(nblocks, static_cast<arma::uword>(nboot));
  const long long cap = std::max(100LL * nboot, 1000LL) + 1;
  long long attempts = 1;
  int accepted = 0;
  arma::mat M_try;
  quorvex::RUniformStream uniforms;
  for (;;) {
    // Drawn into the next free column, which a rejected resample leaves free again.
    int* candidate = starts.colptr(static_cast<arma::uword>(accepted));
    fmbb_draw_into_cpp(state, 1, candidate, uniforms);
    fmbb_proxy_into_cpp(state, candidate, M_try);
    if (enough_proxy_values(M_try, uw)) ++accepted;
    if (accepted == nboot) break;
    if (++attempts == cap) {
      uniforms.finish();
      Rcpp::stop("fBootstrapIVMBB: too few resamples keep %d non-zero instrument values in the identification "
                 "window.",
                 kMinProxyValues);
    }
  }
  uniforms.finish();

  const quorvex::Team team = fDrawTeam_cpp(nthreads, nboot, y, var.beta.n_rows, H1);
  if (verbose) Rprintf("Using %d thread(s) for parallel bootstrap computation...\n", team.used());
  // Only the columns of draws that succeed are written and read.
  arma::mat draws = quorvex::unfilled_mat(n_elem, static_cast<arma::uword>(nboot));
  double* draw_mem = draws.memptr();
  std::vector<unsigned char> flags;
  fRunDraws_cpp<IVMBBScratch>(nboot, team, flags, [&](int d, IVMBBScratch& s) {
    fmbb_sample_into_cpp(state, starts.colptr(static_cast<arma::uword>(d)), s.eps, s.M);
    const arma::mat ystar = fSimulateVAR_cpp(y, var, s.eps, exog);
    fVAR_into_cpp(ystar, p, c, exog, s.fit, s.est);
    const VARResult& est = s.est;
    if (!est.full_rank) return false;
    if (!fProxyImpact_cpp(est.residuals.rows(uw.first, uw.last), s.M.rows(uw.first, uw.last), policy, s.impact))
      return false;
    fWoldIRF_into_cpp(est.beta, c, p, horizon, s.wold);
    wold_times(s.wold, s.impact, draw_mem + static_cast<arma::uword>(d) * n_elem);
    return true;
  });

  const arma::mat P = fValidDrawPercentiles_cpp(draws.memptr(), n_elem, draws.n_cols, flags, "fBootstrapIVMBB",
                                                fBandLevels_cpp(conf, conf2), nthreads);
  fSetShiftedBands_cpp(P, result);
  return result;
}

Rcpp::List fBootstrapIVMBB(const arma::mat& y, const Rcpp::List& var_result, const arma::mat& Z, int nboot,
                           int blocksize, const arma::ivec& adjustZ, const arma::ivec& adjustu, int policyvar,
                           int horizon, double conf, double conf2, Rcpp::Nullable<Rcpp::NumericMatrix> exog,
                           int nthreads, bool verbose) {
  arma::mat exog_copy;
  const VARResult var = fBootVARFromList_cpp(var_result, exog, exog_copy);
  const arma::mat* exog_ptr = exog.isNotNull() ? &exog_copy : nullptr;
  fCheckBootArgs_cpp(y, var, nboot, horizon, conf, conf2);
  if (blocksize < 0) Rcpp::stop("'blocksize' must be non-negative (0 selects it automatically).");
  fRequireDataColumns_cpp(y);
  const int N = static_cast<int>(y.n_cols);
  if (policyvar < 1 || policyvar > N) Rcpp::stop("'policyvar' must be between 1 and %d.", N);
  fCheckProxyBootVAR_cpp(y, var, exog_ptr);
  fRequireProxyColumns_cpp(Z, "fBootstrapIVMBB");
  const BootstrapIVMBBResult res = fBootstrapIVMBB_cpp(y, var, Z, nboot, blocksize, adjustZ, adjustu, policyvar,
                                                       horizon, conf, conf2, exog_ptr, nthreads, verbose);
  return Rcpp::List::create(Rcpp::Named("upper") = res.upper, Rcpp::Named("lower") = res.lower,
                            Rcpp::Named("upper2") = res.upper2, Rcpp::Named("lower2") = res.lower2,
                            Rcpp::Named("point") = res.point,
                            Rcpp::Named("conf") = Rcpp::NumericVector::create(conf, conf2));
}
