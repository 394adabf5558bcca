/*
 * Estimates local-projection impulse responses by least squares. At each horizon, every group of
 * outcome columns sharing one sample is regressed on an intercept plus X, and the shock
 * coefficient gets a Newey-West standard error and a symmetric band. fLP_cpp checks R inputs, and
 * fLP_internal checks sample sizes and allocates zeroed results. fLP_internal then runs
 * lp_horizon_cpp over horizons in parallel, and each call writes only its own horizon's entries
 * and flag. fLP_cpp turns a cleared flag into an error, and exact fits and missing standard errors
 * into warnings.
 */
#include "lp/lp.h"
#include "core/core.h"

#include <limits>

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Read-only inputs of every horizon.
struct LPInputs {
  const arma::mat& Y;
  const arma::mat& X;
  const LPSamples& samples;
  const arma::mat& Y_lag;
  double z;
  int nw_lags_base;
  int lag_offset;
  arma::uword s;  // design column of the shock
  bool return_coefs;
  bool long_diff;
  bool prewhiten;
};

// One horizon, every outcome group: writes row h of the result matrices, entry h of the coefficient
// lists and of the exact-fit counts, and flag h (cleared when a design is rank deficient).
void lp_horizon_cpp(const LPInputs& in, int h, LPResult& out, std::vector<unsigned char>& ok) {
  // k1 counts the intercept plus the columns of X. B and SE stay empty unless coefficients are
  // returned, and they start at zero, so a skipped group leaves zeros.
  const arma::uword k1 = in.X.n_cols + 1;
  const arma::uword n_y = in.Y.n_cols;
  arma::mat B, SE;
  if (in.return_coefs) {
    B.zeros(k1, n_y);
    SE.zeros(k1, n_y);
  }
  int exact_cells = 0, no_se_cells = 0;
  for (const LPGroup& g : lp_groups_cpp(in.samples, h)) {
    const arma::mat Yg = lp_dependent_cpp(in.Y, in.Y_lag, g, h, in.long_diff);
    // g.first..g.last is the inclusive row range shared by the group's outcome columns.
    const arma::uword n = static_cast<arma::uword>(g.last - g.first + 1);
    arma::mat Xg(n, k1);
    Xg.col(0).ones();
    Xg.cols(1, k1 - 1) = in.X.rows(g.first, g.last);

    arma::mat Q, R, Rinv, XtXinv, C;
    arma::vec design_norms;
    // Full-rank path: with Xg = QR, inv(X'X) = inv(R) inv(R)', and the coefficients come from
    // inv(R) Q'Y without forming X'X.
    if (lp_full_rank_qr(Xg, Q, R, Rinv)) {
      XtXinv = Rinv * Rinv.t();
      C = Rinv * (Q.t() * Yg);
      design_norms = design_norms_from_factor(R);
    } else {
      // Rank deficiency clears the horizon flag, which fLP_cpp turns into an error; the
      // pseudo-inverse still fills the cells so every horizon finishes.
      ok[h] = 0;
      if (!arma::pinv(XtXinv, Xg.t() * Xg)) continue;  // the entries keep their zeros
      C = XtXinv * (Xg.t() * Yg);
      design_norms = design_column_norms(Xg);
    }
    const arma::rowvec outcome_magnitudes = lp_dependent_magnitudes_cpp(in.Y, in.Y_lag, g, h, in.long_diff, Yg);
    const arma::mat U = Yg - Xg * C;
    const int L = lp_nw_lag_cpp(in.nw_lags_base, in.lag_offset, h, n);
    // The full sandwich is needed for prewhitening or when every coefficient's standard error is
    // returned; otherwise only the shock's variance is formed, from one scalar series.
    const bool score_path = in.prewhiten || in.return_coefs;
    // Influence weights of the shock coefficient: b_s - beta_s = sum_t w_t u_t.
    arma::vec w;
    // w is column s of Xg inv(X'X), so the long-run variance of w_t u_t is the HAC variance of
    // b_s.
    if (!score_path) w = Xg * XtXinv.row(in.s).t();

    for (arma::uword i = 0; i < g.cols.n_elem; ++i) {
      const arma::uword j = g.cols(i);
      // A residual norm within the rounding level implied by the outcome and design magnitudes at
      // sample size n counts as an exact fit. Its cells become NaN and are counted for a warning.
      if (fit_leaves_rounding(arma::norm(U.col(i), 2), fit_magnitude(outcome_magnitudes(i), design_norms, C.col(i)), n)) {
        ++exact_cells;
        out.irfs(h, j) = out.irfs_se(h, j) = out.irfs_upper(h, j) = out.irfs_lower(h, j) = kNaN;
        if (in.return_coefs) {
          B.col(j).fill(kNaN);
          SE.col(j).fill(kNaN);
        }
        continue;
      }
      double v;
      if (score_path) {
        const arma::mat scores = Xg.each_col() % U.col(i);
        const arma::mat V = se_newey_west_sandwich_cpp(XtXinv, scores, L, in.prewhiten);
        v = V(in.s, in.s);
        if (in.return_coefs) {
          B.col(j) = C.col(i);
          for (arma::uword r = 0; r < k1; ++r) SE(r, j) = lp_se_cpp(V(r, r));
        }
      } else {
        const arma::vec wu = w % U.col(i);
        v = se_newey_west_lrv_cpp(wu.memptr(), static_cast<int>(n), L);
      }
      const double b = C(in.s, i);
      const double se = lp_se_cpp(v);
      // A NaN standard error is counted for fLP_cpp's warning, and the band below then becomes NaN
      // as well.
      if (std::isnan(se)) ++no_se_cells;
      out.irfs(h, j) = b;
      out.irfs_se(h, j) = se;
      // For example b = 0.5, se = 0.1 and z = 1.96 give the band 0.304 to 0.696.
      out.irfs_upper(h, j) = b + in.z * se;
      out.irfs_lower(h, j) = b - in.z * se;
    }
  }
  if (in.return_coefs) {
    out.betas[h] = std::move(B);
    out.ses[h] = std::move(SE);
  }
  out.exact_cells[h] = exact_cells;
  out.no_se_cells[h] = no_se_cells;
}

}  // namespace

LPResult fLP_internal(const arma::mat& Y, const arma::mat& X, int H, int shock_col, double conf_level,
                      int nw_lags_base, bool return_coefs, bool long_diff, int nthreads, int lag_offset,
                      bool verbose, const arma::mat& Y_pre, bool prewhiten) {
  const int T = static_cast<int>(X.n_rows);
  const int k = static_cast<int>(X.n_cols);
  const arma::uword n_y = Y.n_cols;
  if (Y.n_rows < X.n_rows) Rcpp::stop("fLP: Y must have at least as many rows as X.");
  if (long_diff && Y_pre.n_rows > 0 && (Y_pre.n_rows != 1 || Y_pre.n_cols != n_y))
    Rcpp::stop("fLP: Y_pre must be a 1 x ncol(Y) matrix, or empty.");
  if (shock_col < 0 || shock_col >= k) Rcpp::stop("fLP: shock_col must index a column of X.");

  // Only horizons up to H_checked are tested for enough rows. If that is below H, the samples are
  // rebuilt for all H horizons without the test.
  const int H_checked = lp_checked_horizons(H, Y.n_rows);
  LPSamples samples = lp_horizon_samples_cpp(Y, Y_pre, T, H_checked, long_diff, "fLP");
  // Each outcome needs more rows than the k + 1 regressors: with k = 4, a count of 5 stops and 6
  // passes.
  for (int h = 0; h <= H_checked; ++h)
    for (arma::uword j = 0; j < n_y; ++j)
      if (samples.count(h, j) <= k + 1)
        Rcpp::stop("fLP: not enough observations for outcome column %d at horizon %d (%d rows for %d "
                   "regressors including the intercept).",
                   static_cast<int>(j) + 1, h, samples.count(h, j), k + 1);
  if (H_checked < H) samples = lp_horizon_samples_cpp(Y, Y_pre, T, H, long_diff, "fLP");

  const double z = lp_band_quantile(conf_level);
  const arma::uword n_h = static_cast<arma::uword>(H) + 1;
  LPResult out;
  // Results start at zero, so a group skipped after a failed pseudo-inverse reports zeros.
  out.irfs.zeros(n_h, n_y);
  out.irfs_upper.zeros(n_h, n_y);
  out.irfs_lower.zeros(n_h, n_y);
  out.irfs_se.zeros(n_h, n_y);
  out.nobs = samples.count;
  out.exact_cells.assign(n_h, 0);
  out.no_se_cells.assign(n_h, 0);
  if (return_coefs) {
    out.betas.resize(n_h);
    out.ses.resize(n_h);
  }
  arma::mat Y_lag;
  if (long_diff) Y_lag = lp_lagged_outcomes_cpp(Y, Y_pre, T);

  std::vector<unsigned char> ok(n_h, 1);
  // The shock's design column is shock_col + 1 because column 0 of the design is the intercept.
  const LPInputs in{Y, X, samples, Y_lag, z, nw_lags_base, lag_offset,
                    static_cast<arma::uword>(shock_col) + 1, return_coefs, long_diff, prewhiten};
  const quorvex::Team team = lp_team(nthreads, static_cast<long long>(H) + 1,
                                     lp_horizon_work(H, X.n_rows, X.n_cols + 1, n_y), verbose, "fLP");
  const int failed = lp_parallel_horizons(H, team, [&](int h) { lp_horizon_cpp(in, h, out, ok); });
  lp_stop_if_failed(failed, "fLP");

  // rank_h is the first horizon whose flag was cleared, and fLP_cpp stops with it.
  out.rank_h = lp_first_failed_horizon(ok);
  out.rank_deficient = out.rank_h >= 0;
  return out;
}

Rcpp::List fLP_cpp(const arma::mat& Y, const arma::mat& X, int H, int shock_col, double conf_level,
                   int nw_lags_base, bool return_coefs, bool long_diff, int nthreads, int lag_offset,
                   bool verbose, Rcpp::Nullable<Rcpp::NumericMatrix> Y_pre, bool prewhiten) {
  // These checks cover empty inputs, ranges and finiteness; NA in Y is allowed here.
  if (Y.n_rows < X.n_rows) Rcpp::stop("fLP_cpp: Y must have at least as many rows as X.");
  if (Y.n_cols == 0) Rcpp::stop("fLP_cpp: Y must have at least one column.");
  if (X.n_cols == 0) Rcpp::stop("fLP_cpp: X must have at least one column.");
  if (H < 0) Rcpp::stop("fLP_cpp: H must be non-negative.");
  // Written so that NaN fails too.
  if (!(conf_level > 0.0 && conf_level < 1.0)) Rcpp::stop("fLP_cpp: conf_level must be in (0, 1).");
  if (nw_lags_base < 0) Rcpp::stop("fLP_cpp: nw_lags_base must be non-negative.");
  if (!X.is_finite()) Rcpp::stop("fLP_cpp: X must be finite (no NA/NaN/Inf).");
  if (Y.has_inf()) Rcpp::stop("fLP_cpp: Y must not contain Inf (NA marks a missing outcome).");
  arma::mat pre;
  if (Y_pre.isNotNull()) {
    pre = Rcpp::as<arma::mat>(Y_pre.get());
    if (pre.has_inf()) Rcpp::stop("fLP_cpp: Y_pre must not contain Inf.");
  }

  const LPResult res = fLP_internal(Y, X, H, shock_col, conf_level, nw_lags_base, return_coefs, long_diff,
                                    nthreads, lag_offset, verbose, pre, prewhiten);
  if (res.rank_deficient)
    Rcpp::stop("fLP_cpp: the regressor matrix [1, X] is rank deficient at horizon %d. The shock "
               "coefficient is not identified and its HAC standard error has no interpretation. Drop "
               "collinear columns from X (check for duplicated lags, a constant column, or a dummy set "
               "that sums to 1).",
               res.rank_h);
  lp_warn_no_residual_variation(res.exact_cells, "fLP_cpp");
  lp_warn_no_standard_error(res.no_se_cells, "fLP_cpp");

  if (!return_coefs)
    return Rcpp::List::create(
        Rcpp::Named("irfs") = res.irfs, Rcpp::Named("irfs_upper") = res.irfs_upper,
        Rcpp::Named("irfs_lower") = res.irfs_lower, Rcpp::Named("irfs_se") = res.irfs_se,
        Rcpp::Named("nobs") = res.nobs);
  return Rcpp::List::create(
      Rcpp::Named("irfs") = res.irfs, Rcpp::Named("irfs_upper") = res.irfs_upper,
      Rcpp::Named("irfs_lower") = res.irfs_lower, Rcpp::Named("irfs_se") = res.irfs_se,
      Rcpp::Named("nobs") = res.nobs, Rcpp::Named("betas") = lp_matrix_list(res.betas),
      Rcpp::Named("ses") = lp_matrix_list(res.ses));
}
