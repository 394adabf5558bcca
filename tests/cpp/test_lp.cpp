#include "unit.h"
#include "lp/lp.h"
#include "core/core.h"

#include <cmath>
#include <limits>

namespace {

const double NaN = std::numeric_limits<double>::quiet_NaN();

arma::imat row_of(const arma::imat& M, arma::uword col) { return M.col(col); }

}  // namespace

TEST(lp_samples_follow_observed_rows) {
  // T = 6 regressor rows, H = 2; Y has 8 rows.
  arma::mat Y = unit::randn(8, 3, 1);
  Y(0, 1) = NaN;                     // leading NA in column 1
  Y(6, 2) = NaN; Y(7, 2) = NaN;      // trailing NAs in column 2
  const arma::mat none;
  const LPSamples s = lp_horizon_samples_cpp(Y, none, 6, 2, false, "fLP");
  // Column 0 fully observed over 8 rows: last = min(5, 7 - h) = 5.
  CHECK(arma::all(row_of(s.first, 0) == arma::ivec({0, 0, 0})));
  CHECK(arma::all(row_of(s.last, 0) == arma::ivec({5, 5, 5})));
  CHECK(arma::all(row_of(s.first, 1) == arma::ivec({1, 0, 0})));
  CHECK(arma::all(row_of(s.count, 1) == arma::ivec({5, 6, 6})));
  CHECK(arma::all(row_of(s.last, 2) == arma::ivec({5, 4, 3})));
  CHECK(arma::all(row_of(s.count, 2) == arma::ivec({6, 5, 4})));
  // Groups of horizon 0: {0, 2} share rows 0..5, {1} has 1..5.
  const std::vector<LPGroup> g0 = lp_groups_cpp(s, 0);
  CHECK_EQ(g0.size(), 2u);
  CHECK(arma::all(g0[0].cols == arma::uvec({0, 2})));
  CHECK(arma::all(g0[1].cols == arma::uvec({1})));
  CHECK_EQ(g0[1].first, 1);
  // Horizon 1: {0, 1} share rows 0..5, {2} has 0..4.
  const std::vector<LPGroup> g1 = lp_groups_cpp(s, 1);
  CHECK_EQ(g1.size(), 2u);
  CHECK(arma::all(g1[0].cols == arma::uvec({0, 1})));
  CHECK_EQ(g1[1].last, 4);
}

TEST(lp_samples_with_long_differences) {
  arma::mat Y = unit::randn(5, 3, 2);
  arma::mat pre = {{1.0, NaN, 2.0}};
  Y(0, 2) = NaN;  // with an observed pre-sample value this is a gap
  CHECK_THROWS(lp_horizon_samples_cpp(Y, pre, 5, 1, true, "fLP"));
  Y(0, 2) = 0.5;
  const LPSamples s = lp_horizon_samples_cpp(Y, pre, 5, 1, true, "fLP");
  CHECK(arma::all(s.first.row(0) == arma::irowvec({0, 1, 0})));
  CHECK(arma::all(s.count.row(1) == arma::irowvec({4, 3, 4})));
  // Without long differences the pre-sample row is ignored.
  const LPSamples plain = lp_horizon_samples_cpp(Y, pre, 5, 1, false, "fLP");
  CHECK(arma::all(plain.first.row(0) == arma::irowvec({0, 0, 0})));
  // An outcome never observed has no rows.
  arma::mat empty_col(5, 1);
  empty_col.fill(NaN);
  const LPSamples e = lp_horizon_samples_cpp(empty_col, arma::mat(), 5, 1, false, "fLP");
  CHECK(arma::all(e.count.col(0) == 0));
  // Lagged outcomes: row 0 from the pre-sample row, then Y shifted down.
  const arma::mat lag = lp_lagged_outcomes_cpp(Y, pre, 5);
  CHECK_NEAR(lag(0, 0), 1.0, 0.0);
  CHECK(std::isnan(lag(0, 1)));
  CHECK_NEAR(lag(3, 2), Y(2, 2), 0.0);
  CHECK(arma::all(lp_lagged_outcomes_cpp(Y, arma::mat(), 5).row(0) != lp_lagged_outcomes_cpp(Y, arma::mat(), 5).row(0)));
}

TEST(lp_blocks_rank_lags_and_standard_errors) {
  const arma::mat M = unit::randn(6, 4, 3);
  CHECK_ALL_NEAR(lp_block_cpp(M, 1, 3, arma::uvec({0, 1, 2, 3})), arma::mat(M.rows(1, 3)), 0.0);
  const arma::mat sub = lp_block_cpp(M, 2, 4, arma::uvec({1, 3}));
  CHECK_EQ(sub.n_cols, 2u);
  CHECK_NEAR(sub(2, 1), M(4, 3), 0.0);

  arma::mat X = unit::randn(20, 3, 4);
  arma::mat Q, R;
  CHECK(arma::qr_econ(Q, R, X));
  CHECK(design_full_rank(R, 20, 3));
  X.col(2) = X.col(0) * 2.0;
  CHECK(arma::qr_econ(Q, R, X));
  CHECK(!design_full_rank(R, 20, 3));
  CHECK(!design_full_rank(arma::mat(3, 3, arma::fill::zeros), 20, 3));

  const long long big = std::numeric_limits<int>::max();
  CHECK_EQ(lp_nw_lag_cpp(big, big, big, 50), 49);
  CHECK_EQ(lp_nw_lag_cpp(0, -big, 3, 50), 0);
  CHECK_EQ(lp_nw_lag_cpp(1, -5, 2, 50), 0);
  CHECK_EQ(lp_nw_lag_cpp(1, 0, 2, 50), 3);
  CHECK_EQ(lp_nw_lag_cpp(5, 0, 0, 1), 0);

  CHECK(std::isnan(lp_se_cpp(NaN)));
  // A variance that is not positive or overflowed describes no standard error: NaN, never 0.
  CHECK(std::isnan(lp_se_cpp(0.0)));
  CHECK(std::isnan(lp_se_cpp(-1e-20)));
  CHECK(std::isnan(lp_se_cpp(std::numeric_limits<double>::infinity())));
  CHECK_NEAR(lp_se_cpp(4.0), 2.0, 0.0);
  CHECK_NEAR(lp_band_quantile(0.95), 1.9599639845400536, 1e-15);
  CHECK_EQ(lp_checked_horizons(std::numeric_limits<int>::max(), 40), 40);
  CHECK_EQ(lp_checked_horizons(3, 40), 3);
}

TEST(nllp_design_table) {
  const arma::vec s = {1.0, -2.0, 0.5};
  const arma::vec a = {3.0, 4.0, 5.0};
  const arma::vec b = {-1.0, 0.0, 2.0};
  const arma::vec F = {0.2, 0.5, 1.0};
  int c1 = -1, c2 = -1;
  const arma::uvec none;

  arma::mat D = fNLLPDesign_cpp(arma::mat(s), 0, 0, arma::vec(), none, c1, c2);
  CHECK_ALL_NEAR(D, arma::mat(arma::join_rows(arma::ones(3), arma::vec{1, 0, 0.5}, arma::vec{0, -2, 0})), 0.0);
  CHECK_EQ(c1, 1);
  CHECK_EQ(c2, 2);

  D = fNLLPDesign_cpp(arma::join_rows(a, s, b), 1, 0, arma::vec(), none, c1, c2);
  CHECK_ALL_NEAR(D, arma::mat(arma::join_rows(arma::join_rows(arma::ones(3), a, arma::vec{1, 0, 0.5}),
                                              arma::vec{0, -2, 0}, b)), 0.0);
  CHECK_EQ(c1, 2);
  CHECK_EQ(c2, 3);

  D = fNLLPDesign_cpp(arma::join_rows(s, a), 0, 1, arma::vec(), none, c1, c2);
  CHECK_ALL_NEAR(D, arma::mat(arma::join_rows(arma::ones(3), s, arma::vec{1, -8, 0.125}, a)), 0.0);
  CHECK_EQ(c1, 1);
  CHECK_EQ(c2, 2);

  D = fNLLPDesign_cpp(arma::join_rows(s, a, b), 0, 2, F, arma::uvec{2}, c1, c2);
  const arma::vec G = 1.0 - F;
  const arma::mat expected = arma::join_rows(arma::join_rows(F, F % s, F % a, G),
                                             arma::join_rows(G % s, G % a, b));
  CHECK_ALL_NEAR(D, expected, 0.0);
  CHECK_EQ(c1, 1);
  CHECK_EQ(c2, 4);
}

TEST(nllp_gram_inverse_paths) {
  arma::mat Xd = unit::randn(40, 3, 5);
  Xd.col(1) *= 1e6;
  Xd.col(2) *= 1e-6;
  NLLPGramInverse gi = nllp_gram_inverse_cpp(Xd, Xd.t() * Xd);
  CHECK(gi.ok);
  CHECK(!gi.used_fallback);  // equilibration removes the scale
  const arma::mat reference = arma::inv(arma::mat(Xd.t() * Xd));
  CHECK(arma::abs(gi.inv - reference).max() < 1e-8 * arma::abs(reference).max());
  const arma::vec scale = arma::sqrt(arma::diagvec(Xd.t() * Xd));
  const arma::mat unit_scaled = (gi.inv % (scale * scale.t())) * ((Xd.t() * Xd) / (scale * scale.t()));
  CHECK(arma::abs(unit_scaled - arma::eye(3, 3)).max() < 1e-10);

  // Nearly collinear but identifiable: the QR path, whose coefficients are least squares.
  arma::mat Xn = unit::randn(60, 3, 6);
  Xn.col(2) = Xn.col(1) + 1e-6 * unit::randn(60, 1, 7);
  const arma::mat y = unit::randn(60, 2, 8);
  gi = nllp_gram_inverse_cpp(Xn, Xn.t() * Xn);
  CHECK(gi.ok);
  CHECK(gi.used_fallback);
  arma::mat ls;
  CHECK(arma::solve(ls, Xn, y, arma::solve_opts::no_approx));
  const arma::mat C = nllp_coefficients_cpp(gi, Xn, y);
  CHECK(arma::abs(C - ls).max() < 1e-6 * arma::abs(ls).max());

  arma::mat Xz = unit::randn(30, 3, 9);
  Xz.col(1).zeros();
  gi = nllp_gram_inverse_cpp(Xz, Xz.t() * Xz);
  CHECK(gi.used_fallback);
  CHECK(!gi.ok);

  arma::mat Xdup = unit::randn(30, 3, 10);
  Xdup.col(2) = Xdup.col(0);
  gi = nllp_gram_inverse_cpp(Xdup, Xdup.t() * Xdup);
  CHECK(!gi.ok);

  arma::mat Xnan = unit::randn(30, 2, 11);
  Xnan(3, 1) = NaN;
  gi = nllp_gram_inverse_cpp(Xnan, Xnan.t() * Xnan);
  CHECK(!gi.ok);
}

TEST(nllp_gram_strategy_from_samples) {
  arma::mat Y = unit::randn(12, 2, 12);
  const arma::mat none;
  // nrow(Y) >= T + H: one sample for all horizons.
  CHECK(nllp_gram_strategy_cpp(lp_horizon_samples_cpp(Y, none, 10, 2, false, "fNLLP")) ==
        NLLPGramStrategy::shared);
  // nrow(Y) = T: the last row moves with the horizon.
  CHECK(nllp_gram_strategy_cpp(lp_horizon_samples_cpp(Y.rows(0, 9), none, 10, 2, false, "fNLLP")) ==
        NLLPGramStrategy::per_horizon);
  // Outcomes that differ.
  Y(0, 1) = NaN;
  CHECK(nllp_gram_strategy_cpp(lp_horizon_samples_cpp(Y, none, 10, 2, false, "fNLLP")) ==
        NLLPGramStrategy::per_group);
  // A leading NA moves the first row with the horizon.
  arma::mat y1 = Y.col(1);
  CHECK(nllp_gram_strategy_cpp(lp_horizon_samples_cpp(y1, none, 10, 2, false, "fNLLP")) ==
        NLLPGramStrategy::per_group);
}

TEST(lp_parallel_horizons_keep_exceptions_inside) {
  std::vector<double> out(10, 0.0);
  const int failed = lp_parallel_horizons(9, 4, [&](int h) {
    if (h == 6 || h == 3) throw std::runtime_error("boom");
    out[h] = h;
  });
  CHECK_EQ(failed, 3);
  CHECK_NEAR(out[9], 9.0, 0.0);
}

namespace {

// The rank decision of the thin QR of X.
bool qr_full_rank(const arma::mat& X) {
  arma::mat Q, R;
  return arma::qr_econ(Q, R, X) && design_full_rank(R, X.n_rows, X.n_cols);
}

}  // namespace

TEST(lp_rank_test_judges_every_column_at_unit_norm) {
  const arma::mat B = unit::randn(50, 3, 11);
  const arma::vec scales = {1e-9, 1e9, 1.0};
  const arma::mat Bs = B.each_row() % scales.t();
  // Full rank at any column scale; a rescaled copy of a column refused in either order.
  CHECK(qr_full_rank(Bs));
  CHECK(qr_full_rank(arma::fliplr(Bs)));
  for (double scale : {1e-9, 3.0, 1e9}) {
    CHECK(!qr_full_rank(arma::join_horiz(B.col(0), scale * B.col(0))));
    CHECK(!qr_full_rank(arma::join_horiz(scale * B.col(0), B.col(0))));
  }
  // A combination of columns of very different scales placed before them: each column keeps a share
  // outside the span of those before it, but the columns together lose one.
  const arma::mat combo = B.col(0) + 1e-6 * B.col(1);
  CHECK(!qr_full_rank(arma::join_horiz(combo, B.col(0), B.col(1))));
  // Since the factor of X D is R D, scaling the columns of R never moves the decision.
  arma::mat Q, R;
  CHECK(arma::qr_econ(Q, R, arma::join_horiz(B, B.col(1) - 2.0 * B.col(2))));
  CHECK(!design_full_rank(R, 50, 4));
  CHECK(!design_full_rank(R * arma::diagmat(arma::vec({1e12, 1.0, 1e-12, 1e6})), 50, 4));
  CHECK(arma::qr_econ(Q, R, B));
  CHECK(design_full_rank(R * arma::diagmat(arma::vec({1e-200, 1.0, 1e200})), 50, 3));
  // A zero column fails wherever it stands.
  CHECK(!qr_full_rank(arma::join_horiz(arma::zeros(50, 1), B)));
  CHECK(!qr_full_rank(arma::join_horiz(B, arma::zeros(50, 1))));
}

TEST(residuals_are_rounding_is_judged_at_the_magnitudes_of_the_fit) {
  const arma::vec y = unit::randn(50, 1, 12);
  const arma::vec e = unit::randn(50, 1, 13);
  const arma::mat X = unit::randn(50, 2, 14);
  const arma::vec b = {0.5, -2.0};
  const arma::mat none;
  // The share (32 + n / 10) 2^-52 is about 8.2e-15 for n = 50.
  for (double scale : {1e-200, 1.0, 1e200}) {
    CHECK(residuals_are_rounding(scale * 1e-15 * e, scale * y, none, none));
    CHECK(!residuals_are_rounding(scale * 1e-13 * e, scale * y, none, none));
    // the design's contributions count as they entered, whatever part of them cancels in the outcome
    CHECK(residuals_are_rounding(scale * 1e-13 * e, scale * y, scale * 1e3 * X, b));
    CHECK(!residuals_are_rounding(scale * 1e-13 * e, scale * y, scale * X, b));
  }
  // Sums of squares would overflow here; the norms do not.
  CHECK(!residuals_are_rounding(1e290 * e, 1e300 * y, none, none));
  CHECK(!residuals_are_rounding(1e290 * e, 1e300 * y, 1e300 * X, b));
  CHECK(residuals_are_rounding(arma::zeros(50), arma::zeros(50), X, b));
  arma::vec e_nan = e;
  e_nan(4) = NaN;
  CHECK(residuals_are_rounding(e_nan, y, X, b));
  CHECK(residuals_are_rounding(e, y, X, arma::vec{NaN, 1.0}));
  // the share grows with the rows only by a tenth of an epsilon each
  CHECK(fit_leaves_rounding(1e-13, 1.0, 5000) && !fit_leaves_rounding(1e-13, 1.0, 100));
}
