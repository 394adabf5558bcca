/*
 * Finds, for each outcome column and horizon, the block of consecutive rows usable as the
 * regression sample, and stops if an outcome has an interior gap. lp_groups_cpp then gathers
 * outcomes with identical blocks, and lp_dependent_cpp cuts each group's dependent block, either
 * in levels or as a long difference against the one-row lag that lp_lagged_outcomes_cpp builds.
 * The remaining helpers serve the horizon loop: Newey-West lag choice, standard errors that become
 * NaN when the variance is not positive and finite, normal band quantiles, detection of the first
 * failed horizon, a work estimate for sizing the thread team, aggregated warnings, and conversion
 * of per-horizon matrices to an R list.
 */
#include "lp/lp.h"
#include "bootstrap/bootstrap.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

LPSamples lp_horizon_samples_cpp(const arma::mat& Y, const arma::mat& Y_pre, int T, int H, bool long_diff,
                                 const char* name) {
  const int n_y = static_cast<int>(Y.n_cols);
  // T + H is formed in 64 bits so it cannot overflow int. No row past T + H - 1 is scanned.
  const int n_end = static_cast<int>(
      std::min<long long>(static_cast<long long>(Y.n_rows), static_cast<long long>(T) + H));
  // The pre-sample row is used only for long differences, and only when it is exactly one row.
  const bool has_pre_row = long_diff && Y_pre.n_rows == 1;

  LPSamples out;
  const arma::uword n_h = static_cast<arma::uword>(H) + 1;
  out.first.set_size(n_h, n_y);
  out.last.set_size(n_h, n_y);
  out.count.set_size(n_h, n_y);

  for (int j = 0; j < n_y; ++j) {
    const double* y = Y.colptr(j);
    // -2 marks a column with no observed row. Every horizon then gets last = -2 - h and a count of
    // 0.
    int la = -2;
    for (int r = n_end - 1; r >= 0; --r)
      if (!std::isnan(y[r])) {
        la = r;
        break;
      }
    int fo;
    if (has_pre_row && !std::isnan(Y_pre(0, j))) {
      // The pre-sample value counts as observed: a leading NA is then a gap.
      fo = -1;
      // When every row of Y is missing but the pre-sample value exists, la = -1 keeps every
      // horizon's count at zero.
      if (la < 0) la = -1;
    } else {
      fo = n_end;
      for (int r = 0; r < n_end; ++r)
        if (!std::isnan(y[r])) {
          fo = r;
          break;
        }
    }
    for (int r = fo + 1; r < la; ++r)
      if (std::isnan(y[r]))
        Rcpp::stop("%s: outcome column %d is missing at row %d, inside the rows where it is observed. "
                   "Each horizon sample must be a block of consecutive dates; fill the gap or subset the "
                   "data to a contiguous span.",
                   name, j + 1, r + 1);

    for (int h = 0; h <= H; ++h) {
      // For long differences, row r needs y at r - 1, so rows start at fo + 1 (fo = 3 gives 4;
      // with a pre-sample value, 0). For levels, row r needs y at r + h, so fo = 3 and h = 2 give
      // row 1.
      const int first = long_diff ? std::max(0, fo + 1) : std::max(0, fo - h);
      // la - h in 64 bits: la may be -2 and h up to the largest int.
      const int last = static_cast<int>(std::min<long long>(T - 1, static_cast<long long>(la) - h));
      out.first(h, j) = first;
      out.last(h, j) = last;
      // Clamped at zero, because last can fall below first.
      out.count(h, j) = std::max(0, last - first + 1);
    }
  }
  return out;
}

std::vector<LPGroup> lp_groups_cpp(const LPSamples& samples, int h) {
  const arma::uword n_y = samples.first.n_cols;
  std::vector<LPGroup> groups;
  std::vector<std::vector<arma::uword>> members;
  for (arma::uword j = 0; j < n_y; ++j) {
    const int first = samples.first(h, j);
    const int last = samples.last(h, j);
    size_t g = 0;
    while (g < groups.size() && !(groups[g].first == first && groups[g].last == last)) ++g;
    if (g == groups.size()) {
      LPGroup group;
      group.first = first;
      group.last = last;
      groups.push_back(group);
      members.emplace_back();
    }
    members[g].push_back(j);
  }
  for (size_t g = 0; g < groups.size(); ++g) groups[g].cols = arma::uvec(members[g]);
  return groups;
}

arma::mat lp_block_cpp(const arma::mat& M, int r0, int r1, const arma::uvec& cols) {
  // When cols has as many entries as M has columns, every column of M is taken in its own order,
  // without index lookups.
  if (cols.n_elem == M.n_cols) return M.rows(r0, r1);
  return M.submat(arma::regspace<arma::uvec>(r0, r1), cols);
}

arma::mat lp_lagged_outcomes_cpp(const arma::mat& Y, const arma::mat& Y_pre, int T) {
  arma::mat lagged(T, Y.n_cols);
  if (T == 0) return lagged;
  // Row r holds the outcome one row earlier; row 0 comes from the pre-sample row, or is NaN
  // without one. Y needs at least T - 1 rows.
  if (Y_pre.n_rows == 1) lagged.row(0) = Y_pre.row(0);
  else lagged.row(0).fill(arma::datum::nan);
  if (T > 1) lagged.rows(1, T - 1) = Y.rows(0, T - 2);
  return lagged;
}

arma::mat lp_dependent_cpp(const arma::mat& Y, const arma::mat& Y_lag, const LPGroup& group, int h,
                           bool long_diff) {
  arma::mat dep = lp_block_cpp(Y, group.first + h, group.last + h, group.cols);
  // Row r then holds y at r + h minus y at r - 1.
  if (long_diff) dep -= lp_block_cpp(Y_lag, group.first, group.last, group.cols);
  return dep;
}

bool lp_full_rank_qr(const arma::mat& X, arma::mat& Q, arma::mat& R, arma::mat& R_inverse) {
  // The conditions short-circuit, so the inverse is formed only after the QR succeeds and the rank
  // check passes.
  return arma::qr_econ(Q, R, X) && design_full_rank(R, X.n_rows, X.n_cols) && arma::inv(R_inverse, arma::trimatu(R));
}

arma::rowvec lp_dependent_magnitudes_cpp(const arma::mat& Y, const arma::mat& Y_lag, const LPGroup& group, int h,
                                         bool long_diff, const arma::mat& dependent) {
  arma::rowvec magnitudes(dependent.n_cols);
  for (arma::uword i = 0; i < dependent.n_cols; ++i) {
    if (!long_diff) {
      magnitudes(i) = arma::norm(dependent.col(i), 2);
      continue;
    }
    const arma::uword c = group.cols(i);
    const arma::uword first = static_cast<arma::uword>(group.first), last = static_cast<arma::uword>(group.last);
    // For long differences, the two parts' norms are summed, so the magnitude reflects the terms
    // before the difference cancels them.
    magnitudes(i) = arma::norm(Y.col(c).subvec(first + h, last + h), 2) + arma::norm(Y_lag.col(c).subvec(first, last), 2);
  }
  return magnitudes;
}

namespace {

// Raises "<name>: <n> (horizon, outcome) cell(s) <what>" for the total of the per-horizon counts, when
// positive.
void warn_cells(const std::vector<int>& cells_by_horizon, const char* name, const char* what) {
  long long cells = 0;
  for (int c : cells_by_horizon) cells += c;
  if (cells == 0) return;
  char message[320];
  // The buffer truncates longer messages to 319 characters.
  std::snprintf(message, sizeof message, "%s: %lld (horizon, outcome) cell(s) %s", name, cells, what);
  fRaiseWarning_cpp(message);
}

}  // namespace

void lp_warn_no_standard_error(const std::vector<int>& cells_by_horizon, const char* name) {
  warn_cells(cells_by_horizon, name,
             "had no computable standard error: the long-run variance of their scores is not positive or could "
             "not be computed; their standard errors and bands are set to NaN.");
}

void lp_warn_no_residual_variation(const std::vector<int>& cells_by_horizon, const char* name) {
  warn_cells(cells_by_horizon, name,
             "had no residual variation: the regressors fit the outcome exactly; their estimates, standard "
             "errors and bands are set to NaN.");
}

int lp_nw_lag_cpp(long long base, long long offset, long long h, arma::uword n) {
  // wanted = base + offset + h, clamped to 0..n - 1: base 4, offset 1, h 3 and n = 6 give 8,
  // capped to 5. With n = 0 the result is 0.
  const long long wanted = std::max(0LL, base + offset + h);
  const long long cap = static_cast<long long>(n) - 1;
  return static_cast<int>(std::max(0LL, std::min(cap, wanted)));
}

double lp_se_cpp(double variance) {
  // Zero, negative, infinite and NaN variances all yield NaN.
  return variance > 0.0 && std::isfinite(variance) ? std::sqrt(variance) : std::numeric_limits<double>::quiet_NaN();
}

// A two-sided band: a confidence level of 0.95 gives qnorm(0.975), about 1.96.
double lp_band_quantile(double conf_level) { return R::qnorm((1.0 + conf_level) * 0.5, 0.0, 1.0, 1, 0); }

int lp_first_failed_horizon(const std::vector<unsigned char>& ok) {
  for (size_t h = 0; h < ok.size(); ++h)
    if (!ok[h]) return static_cast<int>(h);
  // -1 means every horizon succeeded; lp_stop_if_failed stops only for a value of 0 or more.
  return -1;
}

int lp_checked_horizons(int H, arma::uword n_rows_y) {
  return static_cast<int>(std::min<long long>(H, static_cast<long long>(n_rows_y)));
}

double lp_horizon_work(int H, arma::uword rows, arma::uword cols, arma::uword n_y) {
  // Per horizon and outcome the products of the regression and the Newey-West sums, whose lag count
  // grows with the horizon (about H / 2 + 1 on average).
  const double n_h = static_cast<double>(H) + 1.0;
  const double mean_lags = 0.5 * static_cast<double>(H) + 2.0;
  // Example: H = 10, rows = 100, cols = 5 and n_y = 2 give 11 * 100 * 5 * (5 + 2 * 7) = 104500.
  return n_h * static_cast<double>(rows) * static_cast<double>(cols) *
         (static_cast<double>(cols) + static_cast<double>(n_y) * mean_lags);
}

quorvex::Team lp_team(int nthreads, long long cap, double work, bool verbose, const char* name) {
  const quorvex::Team team = quorvex::team_for(nthreads, cap, work);
  if (verbose) Rprintf("%s: using %d thread(s) for parallel horizon loop...\n", name, team.used());
  return team;
}

void lp_stop_if_failed(int horizon, const char* name) {
  if (horizon >= 0)
    Rcpp::stop("%s: horizon %d could not be computed (out of memory or a matrix library failure).", name,
               horizon);
}

Rcpp::List lp_matrix_list(const std::vector<arma::mat>& mats) {
  Rcpp::List out(mats.size());
  // Element h of the list holds horizon h's matrix.
  for (size_t h = 0; h < mats.size(); ++h) out[h] = Rcpp::wrap(mats[h]);
  return out;
}
