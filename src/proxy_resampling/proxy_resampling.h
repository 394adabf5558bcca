// Proxy resampling: the moving-block sampler, the moving-block bootstrap of proxy identification, the
// historical decomposition of an instrumented shock with its bootstrap, the invertibility and
// recoverability bootstraps, and identification through heteroskedasticity with its bootstrap.
// Computing functions (sampling, impact estimators, decompositions, responses) are reentrant and never
// call R; the sampler's precomputation and draws, and every function taking Rcpp types, run on R's
// thread only.
#ifndef QUORVEX_PROXY_RESAMPLING_PROXY_RESAMPLING_H
#define QUORVEX_PROXY_RESAMPLING_PROXY_RESAMPLING_H

#include "core/core.h"
#include "bootstrap/bootstrap.h"

#include <vector>

// ---------------------------------------------------------------------------------------------------
// Moving-block sampler

// All overlapping blocks of the residuals U (and of an optional proxy Z) and the centring terms.
// Built once per call by fmbb_precompute_cpp, read-only afterwards.
struct MBBSamplerState {
  arma::cube resid_blocks;   // l x K x nstarts, slice s = rows s .. s + l - 1 of U
  arma::cube proxy_blocks;   // l x m x nstarts; empty without a proxy
  arma::mat resid_centring;  // T x K, block-position means tiled down to T rows
  arma::mat proxy_centring;  // T x m, block-position corrections of the non-zero proxy entries
  int nblocks = 0;           // ceil(T / l)
  int nstarts = 0;           // T - l + 1
  int T = 0;
  int l = 0;
  int K = 0;
  int m = 0;
  bool has_proxy = false;
};

// One resample: centred residuals (T x K) and proxy (T x m; 0 x 0 without a proxy).
struct MBBVARResult {
  arma::mat eps_boot;
  arma::mat M_boot;
};

// blocksize < 1 selects round(5.03 T^0.25). Stops unless U has at least one row and one column, Z
// (when given) at least one column, and 1 <= block length <= T, before anything is sized; Z must have
// at least T rows, and its rows beyond T enter only the non-zero means. p is not read.
MBBSamplerState fmbb_precompute_cpp(const arma::mat& U, int p, int blocksize, const arma::mat* Z);
// nblocks x ndraws block starts in 0 .. nstarts - 1 from R's uniforms, column by column.
arma::imat fmbb_draw_cpp(const MBBSamplerState& state, int ndraws);
// The same into starts (nblocks x ndraws, column-major), from uniforms held in a stream.
void fmbb_draw_into_cpp(const MBBSamplerState& state, int ndraws, int* starts, quorvex::RUniformStream& uniforms);
// The resample of one column of starts. The _into form writes into the caller's (reused) storage and
// reads the first nblocks starts at `starts`; it fills M only when the state has a proxy.
MBBVARResult fmbb_sample_cpp(const MBBSamplerState& state, const arma::ivec& starts);
void fmbb_sample_into_cpp(const MBBSamplerState& state, const int* starts, arma::mat& eps, arma::mat& M);
// Its proxy part alone (nothing without a proxy): what a check of the resampled proxy needs.
void fmbb_proxy_into_cpp(const MBBSamplerState& state, const int* starts, arma::mat& M);
// A (l rows) repeated block after block down to T rows, the last block cut at row T - 1.
arma::mat fmbb_tile_cpp(const arma::mat& A, int nblocks, int l, int T);
// U with rows row .. row + nrow(block) - 1 replaced by block.
arma::mat fMBBPadResiduals_cpp(const arma::mat& U, const arma::mat& block, int row);

Rcpp::List fMBBVAR(const arma::mat& residuals, int p, int blocksize, Rcpp::Nullable<Rcpp::NumericMatrix> Z);

// ---------------------------------------------------------------------------------------------------
// Moving-block bootstrap of proxy identification

struct BootstrapIVMBBResult {
  arma::mat upper;  // N x (H + 1) each
  arma::mat lower;
  arma::mat upper2;
  arma::mat lower2;
  arma::mat point;
};

// Two-stage least squares of the residuals U on the demeaned proxies Z, normalised to a unit impact on
// column `policy`. Computes only the fitted first stage: a singular first-stage cross-product throws
// the core's inv_sympd error and nothing else can throw or print. False (out untouched) when the
// first stage fits nothing beyond rounding (against the centred policy residual's own sum of squares,
// so at any scale) or a second-stage slope is not finite.
bool fProxyImpact_cpp(const arma::mat& U, const arma::mat& Z, int policy, arma::vec& out);

BootstrapIVMBBResult fBootstrapIVMBB_cpp(const arma::mat& y, const VARResult& var, const arma::mat& Z, int nboot,
                                         int blocksize, const arma::ivec& adjustZ, const arma::ivec& adjustu,
                                         int policyvar, int horizon, double conf, double conf2,
                                         const arma::mat* exog, int nthreads, bool verbose);
Rcpp::List fBootstrapIVMBB(const arma::mat& y, const Rcpp::List& var_result, const arma::mat& Z, int nboot,
                           int blocksize, const arma::ivec& adjustZ, const arma::ivec& adjustu, int policyvar,
                           int horizon, double conf, double conf2, Rcpp::Nullable<Rcpp::NumericMatrix> exog,
                           int nthreads, bool verbose);

// ---------------------------------------------------------------------------------------------------
// Historical decomposition of the instrumented shock

struct BootstrapHDIVResult {
  arma::mat HDshock;  // (T - p) x N each
  arma::mat upper;
  arma::mat lower;
};

// Row t: the contribution of the shock with impact b, over periods 0..t, to every variable at t
// (sum over s <= t of Psi_{t-s} b e_s, e the shock series in the units of b). Reentrant.
arma::mat fHDIVCompute_cpp(const arma::mat& residuals, const arma::mat& sigma, const arma::vec& b,
                           const arma::mat& beta, int c, int p);
arma::mat fHDIV_cpp(const arma::mat& residuals, const arma::mat& sigma, const arma::vec& b, const arma::mat& beta,
                    int c, int p);
Rcpp::List fHDIV(const arma::mat& residuals, const arma::mat& sigma, const arma::vec& b, const arma::mat& beta,
                 int c, int p);

BootstrapHDIVResult fBootstrapHDIV_cpp(const arma::mat& y, const VARResult& var, const arma::mat& Z,
                                       const arma::vec& b, int nboot, int blocksize, const arma::ivec& adjustZ,
                                       const arma::ivec& adjustu, int policyvar, double conf, int nthreads,
                                       bool verbose);
Rcpp::List fBootstrapHDIV(const arma::mat& y, const Rcpp::List& var_result, const arma::mat& Z, const arma::vec& b,
                          int nboot, int blocksize, const arma::ivec& adjustZ, const arma::ivec& adjustu,
                          int policyvar, double conf, int nthreads, bool verbose);

// ---------------------------------------------------------------------------------------------------
// Invertibility and recoverability bootstraps: the N x (H + 1) x nboot cube of draws; flags set to 1
// by the draws that succeed. Arguments checked by the R-facing functions.

arma::cube fBootstrapIVInvertible_cpp(const arma::mat& y, const arma::vec& instr, const VARResult& var, int nboot,
                                      int p, int c, int horizon, const arma::ivec& cumulate, int nthreads,
                                      std::vector<unsigned char>& flags);
Rcpp::List fBootstrapIVInvertible(const arma::mat& y, const arma::vec& instr, const Rcpp::List& var_result,
                                  int nboot, int p, int c, int horizon, const arma::ivec& cumulate, double conf,
                                  double conf2, int nthreads);

arma::cube fBootstrapIVRecover_cpp(const arma::mat& y, const arma::vec& instr, const VARResult& var,
                                   const arma::vec& noise, const arma::vec& delta, int nboot, int p, int c, int r,
                                   int horizon, const arma::ivec& cumulate, int nthreads,
                                   std::vector<unsigned char>& flags);
Rcpp::List fBootstrapIVRecover(const arma::mat& y, const arma::vec& instr, const Rcpp::List& var_result,
                               const arma::vec& noise, const arma::vec& delta, int nboot, int p, int c, int r,
                               int horizon, const arma::ivec& cumulate, double conf, double conf2, int nthreads);

// ---------------------------------------------------------------------------------------------------
// Identification through heteroskedasticity

struct HeteroIRFResult {
  arma::mat IRF;  // N x (H + 1)
  arma::vec b1;   // N, element nvar equal to shock_size
};

struct BootHeteroResult {
  arma::mat upper;  // N x (H + 1) each
  arma::mat lower;
  arma::mat upper2;
  arma::mat lower2;
  arma::mat point;
};

// Impact column from the slopes of the residuals U on the first proxy column over the rows flagged 1,
// scaled so that element nvar (1-based) is shock_size. Returns null on success, otherwise the reason
// (b untouched); throws only the library's index errors for positions or nvar outside the data.
const char* fHeteroImpact_cpp(const arma::mat& U, const arma::mat& Z, const arma::ivec& flags, int nvar,
                              double shock_size, arma::vec& b);
// N x (H + 1), column h = Psi_h b.
arma::mat fHeteroResponses_cpp(const arma::mat& beta, int c, int p, int horizon, const arma::vec& b);
HeteroIRFResult fHeteroIRF_cpp(const arma::mat& beta, int c, const arma::mat& U_w, const arma::mat& Z,
                               const arma::ivec& indsR1, int p, int horizon, int nvar, double shock_size);
Rcpp::List fHeteroIRF(const Rcpp::List& var_result, const arma::mat& Z, const arma::ivec& adjustu,
                      const arma::ivec& indsR1, int horizon, int nvar, double shock_size);

BootHeteroResult fBootstrapHetero_cpp(const arma::mat& y, const VARResult& var, const arma::mat& Z,
                                      const arma::ivec& indsR1, const arma::ivec& adjustu, int nboot, int blocksize,
                                      int horizon, int nvar, double shock_size, double conf, double conf2,
                                      int nthreads, bool verbose);
Rcpp::List fBootstrapHetero(const arma::mat& y, const Rcpp::List& var_result, const arma::mat& Z,
                            const arma::ivec& indsR1, const arma::ivec& adjustu, int nboot, int blocksize,
                            int horizon, int nvar, double shock_size, double conf, double conf2, int nthreads,
                            bool verbose);

// ---------------------------------------------------------------------------------------------------
// Shared by the bootstraps of this subsystem (calling thread unless noted)

// Rows first .. last (1-based, inclusive) of M from the first two entries of a window vector: fewer
// than two entries, or a range that is empty or leaves M, fail with the library's messages.
struct RowWindow {
  arma::uword first = 0;  // 0-based
  arma::uword last = 0;
  arma::uword n_rows() const { return last - first + 1; }
};
RowWindow fRowWindow_cpp(const arma::ivec& window, arma::uword n_rows);

// After fCheckBootArgs_cpp: the fitted VAR is the one fitted on y (p, c, n_exog, the columns of beta
// and residuals, T - p residual rows) and the exogenous matrix, when given, is T x n_exog and finite.
void fCheckProxyBootVAR_cpp(const arma::mat& y, const VARResult& var, const arma::mat* exog);

// Percentile bands shifted by the distance between the point responses and the median draw:
// P holds one row per response element and the columns of fBandLevels_cpp (upper, lower, upper2,
// lower2, median); band k = column k + (point - median), each shaped as result.point.
template <class Result>
void fSetShiftedBands_cpp(const arma::mat& P, Result& result) {
  const arma::uword r = result.point.n_rows, c = result.point.n_cols;
  const arma::mat bias = result.point - fBandColumnReshape(P, 4, r, c);
  result.upper = fBandColumnReshape(P, 0, r, c) + bias;
  result.lower = fBandColumnReshape(P, 1, r, c) + bias;
  result.upper2 = fBandColumnReshape(P, 2, r, c) + bias;
  result.lower2 = fBandColumnReshape(P, 3, r, c) + bias;
}

// The sampler state of a bootstrap and the block starts of all its draws (one column per draw),
// drawn on R's thread.
struct MBBPlan {
  MBBSamplerState state;
  arma::imat starts;
};
MBBPlan fMBBPlan_cpp(const arma::mat& U, int p, int blocksize, const arma::mat* Z, int nboot);
// Stops unless the proxy Z of `routine` has at least one column, before any view of it is taken.
void fRequireProxyColumns_cpp(const arma::mat& Z, const char* routine);

// Team of a loop of nboot draws, each re-estimating a VAR of K coefficients per equation on y and
// computing n_horizons response horizons.
inline quorvex::Team fDrawTeam_cpp(int nthreads, int nboot, const arma::mat& y, arma::uword K, arma::uword n_horizons) {
  return quorvex::team_for(nthreads, nboot,
                            static_cast<double>(nboot) * fBootDrawWork_cpp(y.n_rows, K, y.n_cols, n_horizons));
}

// Runs body(b, scratch) for b = 0 .. nboot - 1 through quorvex::run_tasks (one Scratch per thread);
// flags[b] = 1 when body returns true, 0 when it returns false or throws.
template <class Scratch, class Body>
void fRunDraws_cpp(int nboot, const quorvex::Team& team, std::vector<unsigned char>& flags, const Body& body) {
  flags = quorvex::run_tasks<Scratch>(nboot, team,
                                      [&body](long long b, Scratch& scratch) { return body(static_cast<int>(b), scratch); });
}

#endif
