#include "lp/lp.h"
#include "core/core.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

struct LPIVInputs {
  const arma::mat& Y;
  const arma::vec& D;
  const arma::mat& Z;
  const arma::mat& C;
  const LPSamples& samples;
  const arma::mat& Y_lag;
  double z;
  int nw_lags_iv;
  bool long_diff;
  bool prewhiten;
};

// Flags of one horizon: the controls block and the residualised instruments passed the rank test;
// an instrument lies in the span of the controls.
struct LPIVFlags {
  std::vector<unsigned char> controls;
  std::vector<unsigned char> instruments;
  std::vector<unsigned char> instruments_in_controls_span;
};

// Whether a column has no part outside the controls: its residual on them is the rounding that removing
// the controls commits, which follows the column as it entered (removing a mean rounds at the scale of
// that mean).
bool in_controls_span(const arma::vec& column, const arma::vec& residual) {
  const arma::mat no_columns;
  return residuals_are_rounding(residual, column, no_columns, no_columns);
}

// Whether some instrument has no part outside the controls. The rank test of the residualised block
// alone cannot see this for a single instrument, whose one diagonal entry is its own largest.
bool instrument_in_controls_span(const arma::mat& Zg, const arma::mat& Ztil) {
  for (arma::uword c = 0; c < Zg.n_cols; ++c)
    if (in_controls_span(Zg.col(c), Ztil.col(c))) return true;
  return false;
}

// [1, rows a..b of C].
arma::mat control_block(const arma::mat& C, int a, int b) {
  const arma::uword n = static_cast<arma::uword>(b - a + 1);
  arma::mat W(n, C.n_cols + 1);
  W.col(0).ones();
  if (C.n_cols > 0) W.cols(1, C.n_cols) = C.rows(a, b);
  return W;
}

// Removes the projection on the columns of Q (orthonormal) from A.
arma::mat residual_on_q(const arma::mat& A, const arma::mat& Q) { return A - Q * (Q.t() * A); }

void lpiv_horizon_cpp(const LPIVInputs& in, int h, LPIVResult& out, LPIVFlags& flags) {
  const arma::uword nz = in.Z.n_cols;
  const arma::uword kC = in.C.n_cols;
  const arma::uword kc = kC + 1;
  int exact_cells = 0, no_se_cells = 0;
  for (const LPGroup& g : lp_groups_cpp(in.samples, h)) {
    const arma::uword n = static_cast<arma::uword>(g.last - g.first + 1);
    const arma::mat Yg = lp_dependent_cpp(in.Y, in.Y_lag, g, h, in.long_diff);
    const arma::vec dg = in.D.subvec(g.first, g.last);
    const arma::mat Zg = in.Z.rows(g.first, g.last);

    // Frisch-Waugh: remove the controls [1, C] (only the mean when C has no column).
    arma::mat Ytil, Ztil;
    arma::vec dtil;
    if (kC > 0) {
      const arma::mat W = control_block(in.C, g.first, g.last);
      arma::mat Q, R;
      if (arma::qr_econ(Q, R, W) && design_full_rank(R, n, kc)) {
        Ytil = residual_on_q(Yg, Q);
        Ztil = residual_on_q(Zg, Q);
        dtil = residual_on_q(dg, Q);
      } else {
        flags.controls[h] = 0;
        arma::mat P;
        if (!arma::pinv(P, W.t() * W)) continue;  // the entries keep their zeros
        Ytil = lpiv_partial_out_cpp(Yg, W, P);
        Ztil = lpiv_partial_out_cpp(Zg, W, P);
        dtil = lpiv_partial_out_cpp(dg, W, P);
      }
    } else {
      Ytil = Yg.each_row() - arma::mean(Yg, 0);
      Ztil = Zg.each_row() - arma::mean(Zg, 0);
      dtil = dg - arma::mean(dg);
    }

    // First stage on the residualised instruments, with its coefficients for the exact-fit verdict.
    arma::vec dhat, first_stage;
    {
      const bool in_span = instrument_in_controls_span(Zg, Ztil);
      if (in_span) flags.instruments_in_controls_span[h] = 1;
      arma::mat Q2, R2;
      if (!in_span && arma::qr_econ(Q2, R2, Ztil) && design_full_rank(R2, n, nz)) {
        const arma::vec qd = Q2.t() * dtil;
        dhat = Q2 * qd;
        // R2 passed the rank test at unit column norms, so only its columns' units can make it look
        // singular: the equilibrated solve. Were it to fail, D's own magnitude alone would count.
        bool approximate = false;
        arma::mat coefficients;
        if (solve_equilibrated(coefficients, R2, qd, &approximate)) first_stage = coefficients;
        else first_stage.zeros(nz);
      } else {
        flags.instruments[h] = 0;
        arma::mat P2;
        if (!arma::pinv(P2, Ztil.t() * Ztil)) continue;
        first_stage = P2 * (Ztil.t() * dtil);
        dhat = Ztil * first_stage;
      }
    }
    const arma::vec vhat = dtil - dhat;
    const double sst = arma::dot(dtil, dtil);
    // A first stage that fits D exactly leaves no residual sum, not rounding noise. Its rounding includes
    // that of removing the controls from D and Z, so the columns count as they entered.
    const double ssr = residuals_are_rounding(vhat, dg, Zg, first_stage) ? 0.0 : arma::dot(vhat, vhat);
    const long long df2 = static_cast<long long>(n) - static_cast<long long>(kc) - static_cast<long long>(nz);
    const double F = (df2 > 0 && ssr > 0.0)
                         ? ((sst - ssr) / static_cast<double>(nz)) / (ssr / static_cast<double>(df2))
                         : kNaN;
    const double r2 = sst > 0.0 ? 1.0 - ssr / sst : 0.0;

    // The floor on the first stage's fit follows D's units: a share 1e-12 of the sum of squares of D
    // beyond the controls, so that neither a mean of D nor a part the controls explain moves it. A D the
    // controls span leaves only rounding beyond them, which the instruments would fit by chance.
    const double cross = arma::dot(dhat, dtil);
    const double d_norm = arma::norm(dtil, 2);
    const bool identified = !in_controls_span(dg, dtil) &&
                            std::fabs(cross) > std::max(1e-12 * d_norm * d_norm,
                                                        1e-10 * arma::norm(dhat, 2) * arma::norm(dtil, 2));

    // Prewhitened branch: scores of the full second stage [1, C, fitted D] and their bread (X'X)^-1,
    // from the QR of the design, so that a level of D or of a control beside the intercept does not
    // enter squared as it would in the cross-product.
    const bool prewhitened = in.prewhiten && identified;
    arma::mat Xhat, bread;
    bool have_bread = false;
    if (prewhitened) {
      Xhat = arma::join_rows(control_block(in.C, g.first, g.last), dg - vhat);
      arma::mat Q3, R3, R3inv;
      if (lp_full_rank_qr(Xhat, Q3, R3, R3inv)) {
        bread = R3inv * R3inv.t();
        have_bread = true;
      } else {
        const arma::mat XtX = Xhat.t() * Xhat;
        // Both forms are silent on finite input; a non-finite cross-product gets neither.
        have_bread = XtX.is_finite() && (arma::inv_sympd(bread, XtX) || arma::pinv(bread, XtX));
      }
    }

    const arma::rowvec outcome_magnitudes = lp_dependent_magnitudes_cpp(in.Y, in.Y_lag, g, h, in.long_diff, Yg);
    const arma::vec d_norms{arma::norm(dg, 2)};
    for (arma::uword i = 0; i < g.cols.n_elem; ++i) {
      const arma::uword j = g.cols(i);
      const arma::vec ytil = Ytil.col(i);
      double beta = identified ? arma::dot(dhat, ytil) / cross : kNaN;
      double se = kNaN;
      arma::vec u;
      bool estimated = identified;
      if (identified) {
        u = ytil - beta * dtil;
        if (fit_leaves_rounding(arma::norm(u, 2), fit_magnitude(outcome_magnitudes(i), d_norms, arma::vec{beta}), n)) {
          ++exact_cells;
          beta = kNaN;
          estimated = false;
        }
      }
      if (estimated) {
        const int L = std::max(0, std::min(static_cast<int>(n) - 1, in.nw_lags_iv > 0 ? in.nw_lags_iv : h));
        if (prewhitened) {
          if (have_bread) se = lp_se_cpp(se_newey_west_sandwich_cpp(bread, Xhat.each_col() % u, L, true)(kc, kc));
        } else {
          arma::vec psi = dhat % u;
          psi -= arma::mean(psi);
          se = lp_se_cpp(se_newey_west_lrv_cpp(psi.memptr(), static_cast<int>(n), L)) / std::fabs(cross);
        }
      }
      if (estimated && std::isnan(se)) ++no_se_cells;
      out.Fstat_fs(h, j) = F;
      out.rsqr_fs(h, j) = r2;
      out.irfs(h, j) = beta;
      out.irfs_se(h, j) = se;
      out.irfs_upper(h, j) = beta + in.z * se;
      out.irfs_lower(h, j) = beta - in.z * se;
    }
  }
  out.exact_cells[h] = exact_cells;
  out.no_se_cells[h] = no_se_cells;
}

}  // namespace

arma::mat lpiv_partial_out_cpp(const arma::mat& A, const arma::mat& W, const arma::mat& P) {
  return A - W * (P * (W.t() * A));
}

LPIVResult fLPIV_internal(const arma::mat& Y, const arma::vec& D, const arma::mat& Z, const arma::mat& C,
                          int H, double conf_level, int nw_lags_iv, bool long_diff, int nthreads,
                          bool verbose, const arma::mat& Y_pre, bool prewhiten) {
  const arma::uword T = D.n_elem;
  const arma::uword nz = Z.n_cols;
  const arma::uword kC = C.n_cols;
  const long long kc = static_cast<long long>(kC) + 1;
  const arma::uword n_y = Y.n_cols;
  if (Y.n_rows < T || Z.n_rows != T || (kC > 0 && C.n_rows != T))
    Rcpp::stop("fLPIV: D, Z and C must share the same number of rows, and Y must have at least as many.");
  if (nz < 1) Rcpp::stop("fLPIV: instrument matrix Z must have at least one column.");
  if (long_diff && Y_pre.n_rows > 0 && (Y_pre.n_rows != 1 || Y_pre.n_cols != n_y))
    Rcpp::stop("fLPIV: Y_pre must be a 1 x ncol(Y) matrix, or empty.");

  const int Ti = static_cast<int>(T);
  const int H_checked = lp_checked_horizons(H, Y.n_rows);
  LPSamples samples = lp_horizon_samples_cpp(Y, Y_pre, Ti, H_checked, long_diff, "fLPIV");
  const long long need = kc + static_cast<long long>(nz);
  for (int h = 0; h <= H_checked; ++h)
    for (arma::uword j = 0; j < n_y; ++j)
      if (samples.count(h, j) <= need)
        Rcpp::stop("fLPIV: not enough observations for outcome column %d at horizon %d (%d rows; need more "
                   "than kc + nz = %d).",
                   static_cast<int>(j) + 1, h, samples.count(h, j), static_cast<int>(need));
  // Reached with H beyond the rows of Y only when Y has no column: every table is then empty.
  if (H_checked < H) samples = lp_horizon_samples_cpp(Y, Y_pre, Ti, H, long_diff, "fLPIV");

  const double z = lp_band_quantile(conf_level);
  const arma::uword n_h = static_cast<arma::uword>(H) + 1;
  LPIVResult out;
  for (arma::mat* m : {&out.irfs, &out.irfs_upper, &out.irfs_lower, &out.irfs_se, &out.Fstat_fs, &out.rsqr_fs})
    m->zeros(n_h, n_y);
  out.nobs = samples.count;
  out.exact_cells.assign(n_h, 0);
  out.no_se_cells.assign(n_h, 0);
  arma::mat Y_lag;
  if (long_diff) Y_lag = lp_lagged_outcomes_cpp(Y, Y_pre, Ti);

  LPIVFlags flags{std::vector<unsigned char>(n_h, 1), std::vector<unsigned char>(n_h, 1),
                  std::vector<unsigned char>(n_h, 0)};
  const LPIVInputs in{Y, D, Z, C, samples, Y_lag, z, nw_lags_iv, long_diff, prewhiten};
  const quorvex::Team team =
      lp_team(nthreads, static_cast<long long>(H) + 1,
              lp_horizon_work(H, D.n_rows, D.n_cols + Z.n_cols + C.n_cols + 1, n_y), verbose, "fLPIV");
  if (n_y > 0) {
    const int failed =
        lp_parallel_horizons(H, team, [&](int h) { lpiv_horizon_cpp(in, h, out, flags); });
    lp_stop_if_failed(failed, "fLPIV");
  }

  for (arma::uword h = 0; h < n_h; ++h)
    if (!flags.controls[h] || !flags.instruments[h]) {
      out.rank_deficient = true;
      out.rank_h = static_cast<int>(h);
      out.in_instruments = !flags.instruments[h];
      out.instruments_in_controls_span = out.in_instruments && flags.instruments_in_controls_span[h];
      break;
    }
  return out;
}

Rcpp::List fLPIV_cpp(const arma::mat& Y, const arma::vec& D, const arma::mat& Z, const arma::mat& C, int H,
                     double conf_level, int nw_lags_iv, bool long_diff, int nthreads, bool verbose,
                     Rcpp::Nullable<Rcpp::NumericMatrix> Y_pre, bool prewhiten) {
  if (Y.n_rows == 0) Rcpp::stop("fLPIV_cpp: Y is empty.");
  if (Y.n_cols == 0) Rcpp::stop("fLPIV_cpp: Y must have at least one column.");
  if (H < 0) Rcpp::stop("fLPIV_cpp: H must be non-negative.");
  // Written so that NaN fails too.
  if (!(conf_level > 0.0 && conf_level < 1.0)) Rcpp::stop("fLPIV_cpp: conf_level must be in (0, 1).");
  if (nw_lags_iv < 0) Rcpp::stop("fLPIV_cpp: nw_lags_iv must be non-negative.");
  if (!D.is_finite() || !Z.is_finite() || (C.n_elem > 0 && !C.is_finite()))
    Rcpp::stop("fLPIV_cpp: D, Z, C must be finite (no NA/NaN/Inf).");
  if (Y.has_inf()) Rcpp::stop("fLPIV_cpp: Y must not contain Inf (NA marks a missing outcome).");
  arma::mat pre;
  if (Y_pre.isNotNull()) {
    pre = Rcpp::as<arma::mat>(Y_pre.get());
    if (pre.has_inf()) Rcpp::stop("fLPIV_cpp: Y_pre must not contain Inf.");
  }

  const LPIVResult res =
      fLPIV_internal(Y, D, Z, C, H, conf_level, nw_lags_iv, long_diff, nthreads, verbose, pre, prewhiten);
  if (res.rank_deficient) {
    if (res.in_instruments)
      Rcpp::stop("fLPIV_cpp: the %s are rank deficient at horizon %d. The 2SLS coefficient is not identified "
                 "and the first-stage F degrees of freedom are undefined. Drop the collinear columns from %s.",
                 "instruments Z", res.rank_h,
                 res.instruments_in_controls_span
                     ? "Z (an instrument lies in the span of the controls [1, C] and adds nothing to them)"
                     : "Z (check for duplicated instrument lags)");
    Rcpp::stop("fLPIV_cpp: the %s are rank deficient at horizon %d. The 2SLS coefficient is not identified "
               "and the first-stage F degrees of freedom are undefined. Drop the collinear columns from %s.",
               "controls [1, C]", res.rank_h, "C (check for duplicated lags or a constant column)");
  }
  lp_warn_no_residual_variation(res.exact_cells, "fLPIV_cpp");
  lp_warn_no_standard_error(res.no_se_cells, "fLPIV_cpp");
  return Rcpp::List::create(
      Rcpp::Named("irfs") = res.irfs, Rcpp::Named("irfs_upper") = res.irfs_upper,
      Rcpp::Named("irfs_lower") = res.irfs_lower, Rcpp::Named("irfs_se") = res.irfs_se,
      Rcpp::Named("Fstat_fs") = res.Fstat_fs, Rcpp::Named("rsqr_fs") = res.rsqr_fs,
      Rcpp::Named("nobs") = res.nobs);
}
