/*
 * Estimates nonlinear local projections whose design carries two shock terms (sign, cubic or state
 * specification, coded 0, 1 and 2). Per horizon and outcome, it reports both coefficients, their
 * Newey-West variances and covariance, and for sign and state designs their difference. fNLLP_cpp
 * checks R inputs, and fNLLP_internal builds the samples and design. fNLLP_internal also chooses
 * whether Gram matrices are shared by all groups, cached per horizon, or formed per group,
 * precomputes the shared ones, and runs nllp_horizon_cpp over horizons in parallel. Each horizon
 * call writes only its own entries and flag, and a cleared flag becomes an error in fNLLP_cpp.
 */
#include "lp/lp.h"
#include "core/core.h"

#include <limits>

namespace {

// Fill value for every reported quantity of an exactly fitted outcome.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Gram inverse of a design block with its influence matrix A = Xd inv (only the columns of the two
// shock terms unless every coefficient is wanted).
struct NLLPBlock {
  NLLPGramInverse gi;
  arma::mat A;
};

// A holds every design column when all coefficients are wanted, otherwise only columns c1 and c2,
// which callers then index as 0 and 1. A stays empty when the Gram inverse fails.
NLLPBlock nllp_block(const arma::mat& Xd, const arma::mat& G, int c1, int c2, bool all_columns) {
  NLLPBlock b;
  b.gi = nllp_gram_inverse_cpp(Xd, G);
  if (b.gi.ok) {
    if (all_columns) b.A = Xd * b.gi.inv;
    else b.A = Xd * b.gi.inv.cols(arma::uvec{static_cast<arma::uword>(c1), static_cast<arma::uword>(c2)});
  }
  return b;
}

// Read-only inputs of every horizon call. Which of shared, shared_Xd and gram_by_h holds data
// depends on strategy; the others stay empty.
struct NLLPInputs {
  const arma::mat& Y;
  const arma::mat& design;
  const LPSamples& samples;
  const arma::mat& Y_lag;
  NLLPGramStrategy strategy;
  const NLLPBlock& shared;                 // shared strategy only
  const arma::mat& shared_Xd;              // shared strategy only
  const std::vector<arma::mat>& gram_by_h;  // per-horizon strategy only
  // Design columns of the two shock terms, as set by fNLLPDesign_cpp.
  int c1;
  int c2;
  int nw_lags_base;
  int lag_offset;
  bool return_coefs;
  bool long_diff;
  bool prewhiten;
  bool has_diff;  // sign and state designs
};

void nllp_horizon_cpp(const NLLPInputs& in, int h, NLLPResult& out, std::vector<unsigned char>& ok) {
  const arma::uword p = in.design.n_cols;
  const arma::uword n_y = in.Y.n_cols;
  const arma::uword c1 = static_cast<arma::uword>(in.c1), c2 = static_cast<arma::uword>(in.c2);
  // Columns of the influence matrix that belong to the two shock terms.
  const arma::uword a1 = in.return_coefs ? c1 : 0, a2 = in.return_coefs ? c2 : 1;
  // B and SE start at zero, so a group whose Gram inverse fails leaves zeros.
  arma::mat B, SE;
  if (in.return_coefs) {
    B.zeros(p, n_y);
    SE.zeros(p, n_y);
  }
  int exact_cells = 0, no_se_cells = 0;
  for (const LPGroup& g : lp_groups_cpp(in.samples, h)) {
    const arma::mat Yg = lp_dependent_cpp(in.Y, in.Y_lag, g, h, in.long_diff);
    // Groups default to the precomputed shared block. The locals live for one group iteration,
    // which keeps the pointers below valid through its outcome loop.
    NLLPBlock local;
    arma::mat local_Xd;
    const NLLPBlock* block = &in.shared;
    const arma::mat* Xd = &in.shared_Xd;
    if (in.strategy != NLLPGramStrategy::shared) {
      local_Xd = in.design.rows(g.first, g.last);
      // The cached Gram for horizon h is reused, so only its inverse is computed; the remaining
      // strategy forms the Gram from the group's own rows.
      if (in.strategy == NLLPGramStrategy::per_horizon)
        local = nllp_block(local_Xd, in.gram_by_h[h], in.c1, in.c2, in.return_coefs);
      else
        local = nllp_block(local_Xd, local_Xd.t() * local_Xd, in.c1, in.c2, in.return_coefs);
      block = &local;
      Xd = &local_Xd;
    }
    // A failed inverse clears the horizon flag, which fNLLP_cpp reports as rank deficiency.
    if (!block->gi.ok) {
      ok[h] = 0;  // the group keeps its zeros
      continue;
    }
    const arma::mat C = nllp_coefficients_cpp(block->gi, *Xd, Yg);
    const arma::mat U = Yg - (*Xd) * C;
    // The exact-fit verdict: residuals refined once, since the Gram inverse leaves an error that grows
    // with the design's condition, against the magnitudes the outcome was formed from.
    const arma::mat U_refined =
        refined_residuals(U, *Xd, [&](const arma::mat& r) { return nllp_coefficients_cpp(block->gi, *Xd, r); });
    const arma::rowvec outcome_magnitudes = lp_dependent_magnitudes_cpp(in.Y, in.Y_lag, g, h, in.long_diff, Yg);
    const arma::vec design_norms = design_column_norms(*Xd);
    // n comes from the design block actually used, which under the shared strategy is the
    // horizon-0 sample of the first outcome column.
    const arma::uword n = Xd->n_rows;
    const int L = lp_nw_lag_cpp(in.nw_lags_base, in.lag_offset, h, n);
    const int ni = static_cast<int>(n);

    for (arma::uword i = 0; i < g.cols.n_elem; ++i) {
      const arma::uword j = g.cols(i);
      const arma::vec u = U.col(i);
      // The refined residual norm decides the exact fit, while the unrefined U still feeds every
      // variance below.
      if (fit_leaves_rounding(arma::norm(U_refined.col(i), 2),
                              fit_magnitude(outcome_magnitudes(i), design_norms, C.col(i)), n)) {
        ++exact_cells;
        out.irfs(h, j, 0) = out.irfs(h, j, 1) = out.irfs_se(h, j, 0) = out.irfs_se(h, j, 1) = kNaN;
        out.irfs_cov(h, j) = out.diff(h, j) = out.diff_se(h, j) = kNaN;
        if (in.return_coefs) {
          B.col(j).fill(kNaN);
          SE.col(j).fill(kNaN);
        }
        continue;
      }
      double s11, s22, s12;
      // Prewhitening needs the full sandwich on the scores. Its diagonal also supplies every
      // coefficient's standard error when requested.
      if (in.prewhiten) {
        const arma::mat& inv = block->gi.inv;
        const arma::mat V = se_newey_west_sandwich_cpp(inv, Xd->each_col() % u, L, true);
        s11 = V(c1, c1);
        s22 = V(c2, c2);
        s12 = V(c1, c2);
        if (in.return_coefs)
          for (arma::uword r = 0; r < p; ++r) SE(r, j) = lp_se_cpp(V(r, r));
      } else {
        // Each shock coefficient's error is the sum of its influence column times the residual. A
        // joint long-run variance of e1 and e2 therefore gives both variances and their covariance
        // in one pass.
        const arma::vec e1 = block->A.col(a1) % u;
        const arma::vec e2 = block->A.col(a2) % u;
        se_newey_west_lrv2_cpp(e1.memptr(), e2.memptr(), ni, L, s11, s22, s12);
        // Other coefficients need their own scalar long-run variance, while the two shock entries
        // reuse s11 and s22.
        if (in.return_coefs)
          for (arma::uword r = 0; r < p; ++r) {
            double v;
            if (r == c1) v = s11;
            else if (r == c2) v = s22;
            else {
              const arma::vec e = block->A.col(r) % u;
              v = se_newey_west_lrv_cpp(e.memptr(), ni, L);
            }
            SE(r, j) = lp_se_cpp(v);
          }
      }
      const double b1 = C(c1, i), b2 = C(c2, i);
      out.irfs(h, j, 0) = b1;
      out.irfs(h, j, 1) = b2;
      out.irfs_se(h, j, 0) = lp_se_cpp(s11);
      out.irfs_se(h, j, 1) = lp_se_cpp(s22);
      // A cell counts as lacking a standard error when either shock term's is NaN.
      if (std::isnan(out.irfs_se(h, j, 0)) || std::isnan(out.irfs_se(h, j, 1))) ++no_se_cells;
      out.irfs_cov(h, j) = s12;
      // Var(b1 - b2) = s11 + s22 - 2 s12; for example s11 = 0.04, s22 = 0.09 and s12 = 0.01 give
      // 0.11 before lp_se_cpp.
      if (in.has_diff) {
        out.diff(h, j) = b1 - b2;
        out.diff_se(h, j) = lp_se_cpp(s11 + s22 - 2.0 * s12);
      } else {
        // Cubic designs (specification 1) have no difference to report.
        out.diff(h, j) = kNaN;
        out.diff_se(h, j) = kNaN;
      }
      if (in.return_coefs) B.col(j) = C.col(i);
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

NLLPResult fNLLP_internal(const arma::mat& Y, const arma::mat& X, int H, int shock_col, int specification,
                          const arma::vec& state, const arma::uvec& common_cols, int nw_lags_base,
                          bool return_coefs, bool long_diff, bool balanced, int nthreads, int lag_offset,
                          bool verbose, const arma::mat& Y_pre, bool prewhiten) {
  const int T = static_cast<int>(X.n_rows);
  const int k = static_cast<int>(X.n_cols);
  const arma::uword n_y = Y.n_cols;
  if (specification < 0 || specification > 2)
    Rcpp::stop("fNLLP: specification must be 0 (sign), 1 (cubic) or 2 (state).");
  if (shock_col < 0 || shock_col >= k) Rcpp::stop("fNLLP: shock_col must index a column of X.");
  // Balanced samples use the same rows at every horizon, so Y must reach H rows past X for the
  // horizon-H outcome.
  if (balanced) {
    if (static_cast<long long>(Y.n_rows) < static_cast<long long>(T) + H)
      Rcpp::stop("fNLLP: balanced = TRUE needs nrow(Y) >= nrow(X) + H.");
  } else if (Y.n_rows < X.n_rows) {
    Rcpp::stop("fNLLP: Y must have at least as many rows as X.");
  }
  // State designs need one state value per row of X, and the common columns must index X and
  // exclude the shock.
  if (specification == 2) {
    if (state.n_elem != X.n_rows) Rcpp::stop("fNLLP: state must have nrow(X) elements.");
    for (arma::uword c : common_cols) {
      if (c >= static_cast<arma::uword>(k)) Rcpp::stop("fNLLP: common_cols must index columns of X.");
      if (c == static_cast<arma::uword>(shock_col)) Rcpp::stop("fNLLP: the shock cannot be a common column.");
    }
  }
  // The design is built once the samples are known to hold more rows than it has columns.
  const int p = static_cast<int>(fNLLPDesignColumns_cpp(X.n_cols, specification, common_cols));
  if (long_diff && Y_pre.n_rows > 0 && (Y_pre.n_rows != 1 || Y_pre.n_cols != n_y))
    Rcpp::stop("fNLLP: Y_pre must be a 1 x ncol(Y) matrix, or empty.");

  LPSamples samples;
  const arma::uword n_h = static_cast<arma::uword>(H) + 1;
  if (balanced) {
    // With long differences and no pre-sample row, balanced samples drop row 0. For example, T =
    // 100 gives rows 1..99, and those 99 observations must exceed p.
    const int h0 = (long_diff && Y_pre.n_rows == 0) ? 1 : 0;
    if (p >= T - h0) Rcpp::stop("fNLLP: not enough observations for the largest horizon.");
    samples.first.set_size(n_h, n_y);
    samples.first.fill(h0);
    samples.last.set_size(n_h, n_y);
    samples.last.fill(T - 1);
    samples.count.set_size(n_h, n_y);
    samples.count.fill(T - h0);
  } else {
    // Unbalanced samples follow the same rule as fLP with p design columns. Horizons beyond
    // H_checked are rebuilt without the row-count test.
    const int H_checked = lp_checked_horizons(H, Y.n_rows);
    samples = lp_horizon_samples_cpp(Y, Y_pre, T, H_checked, long_diff, "fNLLP");
    for (int h = 0; h <= H_checked; ++h)
      for (arma::uword j = 0; j < n_y; ++j)
        if (samples.count(h, j) <= p)
          Rcpp::stop("fNLLP: not enough observations for outcome column %d at horizon %d (%d rows for %d "
                     "design columns).",
                     static_cast<int>(j) + 1, h, samples.count(h, j), p);
    if (H_checked < H) samples = lp_horizon_samples_cpp(Y, Y_pre, T, H, long_diff, "fNLLP");
  }
  int c1 = -1, c2 = -1;
  // c1 and c2 receive the design columns of the two shock terms.
  const arma::mat design = fNLLPDesign_cpp(X, shock_col, specification, state, common_cols, c1, c2);
  arma::mat Y_lag;
  if (long_diff) Y_lag = lp_lagged_outcomes_cpp(Y, Y_pre, T);

  // Gram matrices shared across outcomes and horizons where the samples allow.
  const NLLPGramStrategy strategy = nllp_gram_strategy_cpp(samples);
  NLLPBlock shared;
  arma::mat shared_Xd;
  std::vector<arma::mat> gram_by_h;
  // Under the shared strategy, every group uses the first outcome's horizon-0 rows, so one inverse
  // serves all horizons and outcomes.
  if (strategy == NLLPGramStrategy::shared && n_y > 0) {
    shared_Xd = design.rows(samples.first(0, 0), samples.last(0, 0));
    shared = nllp_block(shared_Xd, shared_Xd.t() * shared_Xd, c1, c2, return_coefs);
  } else if (strategy == NLLPGramStrategy::per_horizon) {
    // From the longest horizon down: each shorter horizon adds the rows its last row gains.
    gram_by_h.resize(n_h);
    // Only column 0's row limits are read, and the start row f is kept for all horizons, so every
    // outcome is taken to share these rows. For example, if the last row is 95 at horizon H and 97
    // at H - 1, the Gram for H - 1 adds rows 96 and 97 to that of H.
    const int f = samples.first(0, 0);
    const arma::mat Xd_H = design.rows(f, samples.last(H, 0));
    gram_by_h[H] = Xd_H.t() * Xd_H;
    for (int h = H - 1; h >= 0; --h) {
      gram_by_h[h] = gram_by_h[h + 1];
      for (int t = samples.last(h + 1, 0) + 1; t <= samples.last(h, 0); ++t) {
        const arma::rowvec x = design.row(t);
        gram_by_h[h] += x.t() * x;
      }
    }
  }

  NLLPResult out;
  // The third dimension holds the two shock terms in the order c1, c2.
  out.irfs.zeros(n_h, n_y, 2);
  out.irfs_se.zeros(n_h, n_y, 2);
  out.irfs_cov.zeros(n_h, n_y);
  out.diff.zeros(n_h, n_y);
  out.diff_se.zeros(n_h, n_y);
  out.nobs = samples.count;
  out.exact_cells.assign(n_h, 0);
  out.no_se_cells.assign(n_h, 0);
  if (return_coefs) {
    out.betas.resize(n_h);
    out.ses.resize(n_h);
  }

  std::vector<unsigned char> ok(n_h, 1);
  // has_diff is true for the sign and state specifications, the only ones given a difference.
  const NLLPInputs in{Y,           design,     samples,      Y_lag,     strategy,  shared,
                      shared_Xd,   gram_by_h,  c1,           c2,        nw_lags_base, lag_offset,
                      return_coefs, long_diff, prewhiten,    specification != 1};
  const quorvex::Team team = lp_team(nthreads, static_cast<long long>(H) + 1,
                                     lp_horizon_work(H, design.n_rows, design.n_cols, n_y), verbose, "fNLLP");
  const int failed = lp_parallel_horizons(H, team, [&](int h) { nllp_horizon_cpp(in, h, out, ok); });
  lp_stop_if_failed(failed, "fNLLP");

  // rank_h is the first horizon whose flag was cleared.
  out.rank_h = lp_first_failed_horizon(ok);
  out.rank_deficient = out.rank_h >= 0;
  return out;
}

Rcpp::List fNLLP_cpp(const arma::mat& Y, const arma::mat& X, int H, int shock_col, int specification,
                     const arma::vec& state, Rcpp::IntegerVector common_cols, int nw_lags_base,
                     bool return_coefs, bool long_diff, bool balanced, int nthreads, int lag_offset,
                     bool verbose, Rcpp::Nullable<Rcpp::NumericMatrix> Y_pre, bool prewhiten) {
  if (Y.n_cols == 0) Rcpp::stop("fNLLP_cpp: Y must have at least one column.");
  if (X.n_cols == 0) Rcpp::stop("fNLLP_cpp: X must have at least one column.");
  if (H < 0) Rcpp::stop("fNLLP_cpp: H must be non-negative.");
  if (nw_lags_base < 0) Rcpp::stop("fNLLP_cpp: nw_lags_base must be non-negative.");
  if (!X.is_finite()) Rcpp::stop("fNLLP_cpp: X must be finite (no NA/NaN/Inf).");
  // Balanced samples use every row, so NA is rejected there; unbalanced samples read NA in Y as a
  // missing outcome.
  if (balanced) {
    if (!Y.is_finite()) Rcpp::stop("fNLLP_cpp: with balanced = TRUE, Y must be finite (no NA/NaN/Inf).");
  } else if (Y.has_inf()) {
    Rcpp::stop("fNLLP_cpp: Y must not contain Inf (NA marks a missing outcome).");
  }
  if (specification == 2 && !state.is_finite()) Rcpp::stop("fNLLP_cpp: state must be finite (no NA/NaN/Inf).");
  arma::uvec common(common_cols.size());
  for (R_xlen_t i = 0; i < common_cols.size(); ++i) {
    // NA is the smallest integer, so it fails this test too.
    if (common_cols[i] < 0) Rcpp::stop("fNLLP_cpp: common_cols must be non-negative (0-indexed).");
    // After the sign check, the 0-indexed R integers convert to unsigned indices without wrapping.
    common(i) = static_cast<arma::uword>(common_cols[i]);
  }
  arma::mat pre;
  // A NULL Y_pre leaves pre empty, which fNLLP_internal treats as having no pre-sample row.
  if (Y_pre.isNotNull()) {
    pre = Rcpp::as<arma::mat>(Y_pre.get());
    if (balanced ? !pre.is_finite() : pre.has_inf())
      Rcpp::stop("fNLLP_cpp: Y_pre must not contain Inf (or NA with balanced = TRUE).");
  }

  const NLLPResult res = fNLLP_internal(Y, X, H, shock_col, specification, state, common, nw_lags_base,
                                        return_coefs, long_diff, balanced, nthreads, lag_offset, verbose, pre,
                                        prewhiten);
  if (res.rank_deficient)
    Rcpp::stop("fNLLP_cpp: the regression design is rank deficient at horizon %d. The shock coefficients are "
               "not identified. Drop collinear columns (in the state design the intercept is already split "
               "into the state and one minus the state, so do not add a constant-like column).",
               res.rank_h);
  lp_warn_no_residual_variation(res.exact_cells, "fNLLP_cpp");
  lp_warn_no_standard_error(res.no_se_cells, "fNLLP_cpp");

  // betas and ses join the returned list only when coefficients were requested.
  if (!return_coefs)
    return Rcpp::List::create(
        Rcpp::Named("irfs") = res.irfs, Rcpp::Named("irfs_se") = res.irfs_se,
        Rcpp::Named("irfs_cov") = res.irfs_cov, Rcpp::Named("diff") = res.diff,
        Rcpp::Named("diff_se") = res.diff_se, Rcpp::Named("nobs") = res.nobs);
  return Rcpp::List::create(
      Rcpp::Named("irfs") = res.irfs, Rcpp::Named("irfs_se") = res.irfs_se,
      Rcpp::Named("irfs_cov") = res.irfs_cov, Rcpp::Named("diff") = res.diff,
      Rcpp::Named("diff_se") = res.diff_se, Rcpp::Named("nobs") = res.nobs,
      Rcpp::Named("betas") = lp_matrix_list(res.betas), Rcpp::Named("ses") = lp_matrix_list(res.ses));
}
