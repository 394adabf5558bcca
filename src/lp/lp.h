// Time-series local projections: per-horizon samples of outcomes with missing values, outcome groups
// that share a sample, the estimators by least squares, by two-stage least squares and with nonlinear
// shock designs. Functions taking Rcpp types, and the samples function (which may stop the call), run
// on R's thread only; the group, block, rank, design and Gram functions are reentrant and run inside
// the parallel horizon loops.
#ifndef QUORVEX_LP_LP_H
#define QUORVEX_LP_LP_H

#include "quorvex.h"

#include <vector>

// ---- Per-horizon samples and outcome groups ----

// Sample of outcome j at horizon h: regressor rows first(h, j) .. last(h, j), count(h, j) of them.
struct LPSamples {
  arma::imat first;  // (H + 1) x n_y
  arma::imat last;
  arma::imat count;  // max(0, last - first + 1); returned as "nobs"
};

// Outcomes that share one sample at one horizon.
struct LPGroup {
  int first = 0;
  int last = -1;
  arma::uvec cols;  // 0-based outcome columns, ascending
};

// Samples of every outcome at horizons 0..H for T regressor rows. Y_pre (1 x n_y or empty) is the
// pre-sample row, read only with long_diff. Stops with "<name>: outcome column %d is missing at row
// %d, ..." when an outcome has a NaN between observed values.
LPSamples lp_horizon_samples_cpp(const arma::mat& Y, const arma::mat& Y_pre, int T, int H, bool long_diff,
                                 const char* name);

// Groups of horizon h in order of their lowest outcome column.
std::vector<LPGroup> lp_groups_cpp(const LPSamples& samples, int h);

// Rows r0..r1 of M restricted to the columns cols (all columns when cols covers them).
arma::mat lp_block_cpp(const arma::mat& M, int r0, int r1, const arma::uvec& cols);

// T x n_y outcomes lagged one period: row 0 the pre-sample row (NaN without one), row t = Y row t - 1.
arma::mat lp_lagged_outcomes_cpp(const arma::mat& Y, const arma::mat& Y_pre, int T);

// Dependent block of a group at horizon h: outcomes at t + h, minus those at t - 1 with long_diff.
arma::mat lp_dependent_cpp(const arma::mat& Y, const arma::mat& Y_lag, const LPGroup& group, int h,
                           bool long_diff);


// Thin QR of a design of full column rank (design_full_rank) with the inverse of its triangle, from which
// a fit takes its coefficients R^-1 Q'y and its bread R^-1 R^-T. False, the factors undefined, when the
// factorisation fails, the design is not of full rank or the triangle cannot be inverted.
bool lp_full_rank_qr(const arma::mat& X, arma::mat& Q, arma::mat& R, arma::mat& R_inverse);

// Per outcome of a group, the norm of the values its dependent column was formed from, which the
// exact-fit rule counts: the outcome at t + h, plus with long_diff the outcome at t - 1 (a difference of
// levels rounds at the levels' scale). `dependent` is the group's dependent block.
arma::rowvec lp_dependent_magnitudes_cpp(const arma::mat& Y, const arma::mat& Y_lag, const LPGroup& group, int h,
                                         bool long_diff, const arma::mat& dependent);

// Total of the per-horizon counts of cells without residual variation; when positive, raises the R
// warning "<name>: %d (horizon, outcome) cell(s) had no residual variation ...". On R's thread.
void lp_warn_no_residual_variation(const std::vector<int>& cells_by_horizon, const char* name);

// Total of the per-horizon counts of estimated cells whose standard error could not be computed (a
// long-run variance that is NaN or not positive); when positive, raises the R warning "<name>: %d
// (horizon, outcome) cell(s) had no computable standard error ...". On R's thread.
void lp_warn_no_standard_error(const std::vector<int>& cells_by_horizon, const char* name);

// Newey-West lag min(n - 1, max(0, base + offset + h)), computed without integer overflow.
int lp_nw_lag_cpp(long long base, long long offset, long long h, arma::uword n);

// Standard error from a variance: NaN for a variance that is not positive or not finite (overflowed),
// which no standard error describes.
double lp_se_cpp(double variance);

// Normal quantile for two-sided bands at conf_level; on R's thread.
double lp_band_quantile(double conf_level);

// The first horizon whose flag is cleared, or -1.
int lp_first_failed_horizon(const std::vector<unsigned char>& ok);

// Team of a horizon loop of about `work` operations (at most cap threads when cap > 0); prints
// "<name>: using %d thread(s) for parallel horizon loop..." with verbose. On R's thread.
quorvex::Team lp_team(int nthreads, long long cap, double work, bool verbose, const char* name);

// Work of a horizon loop: (H + 1) regressions of rows x cols with n_y outcomes and their Newey-West
// variances.
double lp_horizon_work(int H, arma::uword rows, arma::uword cols, arma::uword n_y);

// Runs body(h) for h = 0..H on the team, one horizon per hand-out, the last horizon first: a
// horizon's Newey-West sums grow with its lag count, so the long ones start first and the short ones
// fill the gaps at the end. An exception never leaves the region: the horizon is recorded instead.
// Returns the first such horizon, or -1. Bodies write only their own horizon's outputs.
template <class Body>
int lp_parallel_horizons(int H, const quorvex::Team& team, const Body& body) {
  const long long n_h = static_cast<long long>(H) + 1;
  std::vector<unsigned char> threw(static_cast<size_t>(n_h), 0);
#pragma omp parallel for num_threads(team.threads) schedule(dynamic, 1) if(team.active)
  for (long long i = 0; i < n_h; ++i) {
    const long long h = n_h - 1 - i;
    try {
      body(static_cast<int>(h));
    } catch (...) {
      threw[h] = 1;
    }
  }
  for (long long h = 0; h < n_h; ++h)
    if (threw[h]) return static_cast<int>(h);
  return -1;
}

// Stops "<name>: horizon %d could not be computed (out of memory or a matrix library failure)." when
// horizon >= 0.
void lp_stop_if_failed(int horizon, const char* name);

// R list of numeric matrices, one per horizon. On R's thread.
Rcpp::List lp_matrix_list(const std::vector<arma::mat>& mats);

// Horizons whose samples must be checked for the minimum-row rule: every outcome has no row left at
// horizon nrow(Y), so a larger H always fails that rule at or before it and needs no larger tables.
int lp_checked_horizons(int H, arma::uword n_rows_y);

// ---- Least squares ----

struct LPResult {
  arma::mat irfs, irfs_upper, irfs_lower, irfs_se;  // (H + 1) x n_y
  arma::imat nobs;                                  // (H + 1) x n_y
  bool rank_deficient = false;
  int rank_h = -1;
  std::vector<arma::mat> betas, ses;  // with return_coefs: H + 1 matrices (k + 1) x n_y
  std::vector<int> exact_cells;       // per horizon: outcomes without residual variation (NaN cells)
  std::vector<int> no_se_cells;       // per horizon: estimated outcomes without a standard error
};

LPResult fLP_internal(const arma::mat& Y, const arma::mat& X, int H, int shock_col, double conf_level,
                      int nw_lags_base, bool return_coefs, bool long_diff, int nthreads, int lag_offset,
                      bool verbose, const arma::mat& Y_pre, bool prewhiten);

Rcpp::List fLP_cpp(const arma::mat& Y, const arma::mat& X, int H, int shock_col, double conf_level,
                   int nw_lags_base, bool return_coefs, bool long_diff, int nthreads, int lag_offset,
                   bool verbose, Rcpp::Nullable<Rcpp::NumericMatrix> Y_pre, bool prewhiten);

// ---- Two-stage least squares ----

struct LPIVResult {
  arma::mat irfs, irfs_upper, irfs_lower, irfs_se, Fstat_fs, rsqr_fs;  // (H + 1) x n_y
  arma::imat nobs;
  bool rank_deficient = false;
  int rank_h = -1;
  bool in_instruments = false;  // the instrument block failed at rank_h
  bool instruments_in_controls_span = false;  // ... because an instrument has no part outside [1, C]
  std::vector<int> exact_cells;  // per horizon: outcomes without residual variation (NaN cells)
  std::vector<int> no_se_cells;  // per horizon: estimated outcomes without a standard error
};

// A - W (P (W' A)): the residual of A on the columns of W, P a generalised inverse of W'W.
arma::mat lpiv_partial_out_cpp(const arma::mat& A, const arma::mat& W, const arma::mat& P);

LPIVResult fLPIV_internal(const arma::mat& Y, const arma::vec& D, const arma::mat& Z, const arma::mat& C,
                          int H, double conf_level, int nw_lags_iv, bool long_diff, int nthreads,
                          bool verbose, const arma::mat& Y_pre, bool prewhiten);

Rcpp::List fLPIV_cpp(const arma::mat& Y, const arma::vec& D, const arma::mat& Z, const arma::mat& C, int H,
                     double conf_level, int nw_lags_iv, bool long_diff, int nthreads, bool verbose,
                     Rcpp::Nullable<Rcpp::NumericMatrix> Y_pre, bool prewhiten);

// ---- Nonlinear shock designs ----

// specification 0: [1, ..., max(s, 0), min(s, 0), ...]; 1: [1, ..., s, s^3, ...]; 2 (state F):
// [F, F x_1..F x_m, 1 - F, (1 - F) x_1..(1 - F) x_m, common columns]. c1 and c2 receive the design
// columns of the two shock terms. Callers validate shock_col, the state's length and common_cols.
arma::mat fNLLPDesign_cpp(const arma::mat& X, int shock_col, int specification, const arma::vec& state,
                          const arma::uvec& common_cols, int& c1, int& c2);

// Number of columns of that design for k columns of X, known before the design is built.
arma::uword fNLLPDesignColumns_cpp(arma::uword k, int specification, const arma::uvec& common_cols);

// Inverse of the Gram matrix G = Xd'Xd: an equilibrated Cholesky inverse when well conditioned, else
// a column-scaled QR of Xd with a singular-value rank test. Never throws for numerical reasons.
struct NLLPGramInverse {
  bool used_fallback = false;  // the QR path was taken
  bool ok = false;             // an inverse was found
  arma::mat inv;               // p x p
  arma::mat q;                 // QR path: n x p orthonormal factor of the scaled block
  arma::mat r_inv;             // QR path: inverse of the triangular factor
  arma::mat col_norms;         // QR path: p x 1 column norms of Xd
};

NLLPGramInverse nllp_gram_inverse_cpp(const arma::mat& Xd, const arma::mat& G);

// Least-squares coefficients of the outcome block Yd on Xd through a Gram inverse.
arma::mat nllp_coefficients_cpp(const NLLPGramInverse& gi, const arma::mat& Xd, const arma::mat& Yd);

// How the Gram inverse is shared across horizons and outcomes.
enum class NLLPGramStrategy { shared, per_horizon, per_group };
NLLPGramStrategy nllp_gram_strategy_cpp(const LPSamples& samples);

// ---- Nonlinear local projections ----

struct NLLPResult {
  arma::cube irfs, irfs_se;          // (H + 1) x n_y x 2: slice 0 the term at c1, slice 1 at c2
  arma::mat irfs_cov, diff, diff_se;  // (H + 1) x n_y
  arma::imat nobs;
  bool rank_deficient = false;
  int rank_h = -1;
  std::vector<arma::mat> betas, ses;  // with return_coefs: H + 1 matrices p x n_y
  std::vector<int> exact_cells;       // per horizon: outcomes without residual variation (NaN cells)
  std::vector<int> no_se_cells;       // per horizon: estimated outcomes without a standard error
};

NLLPResult fNLLP_internal(const arma::mat& Y, const arma::mat& X, int H, int shock_col, int specification,
                          const arma::vec& state, const arma::uvec& common_cols, int nw_lags_base,
                          bool return_coefs, bool long_diff, bool balanced, int nthreads, int lag_offset,
                          bool verbose, const arma::mat& Y_pre, bool prewhiten);

Rcpp::List fNLLP_cpp(const arma::mat& Y, const arma::mat& X, int H, int shock_col, int specification,
                     const arma::vec& state, Rcpp::IntegerVector common_cols, int nw_lags_base,
                     bool return_coefs, bool long_diff, bool balanced, int nthreads, int lag_offset,
                     bool verbose, Rcpp::Nullable<Rcpp::NumericMatrix> Y_pre, bool prewhiten);

#endif
