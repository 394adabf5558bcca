#include "unit.h"
#include "core/core.h"
#include "panel/panel.h"

#include <cmath>
#include <limits>
#include <vector>

namespace {

const double NaN = std::numeric_limits<double>::quiet_NaN();

arma::Col<int> ints(std::initializer_list<int> v) { return arma::Col<int>(std::vector<int>(v)); }

PanelIndex index_of(const arma::Col<int>& i, const arma::Col<int>& t) {
  PanelIndex index;
  panel_build_index(i, t, index.unit_of_row, index.rows_of_unit, index.time_to_row);
  return index;
}

arma::vec shift(const arma::vec& x, const PanelIndex& index, const arma::Col<int>& t, int k) {
  return panel_time_shift(x, index, t, k);
}

arma::vec column(const double* p, arma::uword n) { return arma::vec(p, n); }

}  // namespace

TEST(panel_index_numbers_units_by_first_appearance) {
  const PanelIndex index = index_of(ints({7, 3, 7, 5}), ints({1, 1, 2, 1}));
  CHECK(index.unit_of_row == PanelCodes({0, 1, 0, 2}));
  CHECK(index.rows_of_unit == std::vector<std::vector<unsigned>>({{0, 2}, {1}, {3}}));
  CHECK_EQ(index.time_to_row.size(), 3u);
  CHECK_EQ(panel_row_at(index.time_to_row[0], 2), 2);

  const PanelIndex empty = index_of(arma::Col<int>(), arma::Col<int>());
  CHECK(empty.unit_of_row.empty() && empty.rows_of_unit.empty() && empty.time_to_row.empty());
  CHECK_EQ(shift(arma::vec(), empty, arma::Col<int>(), 1).n_elem, 0u);
}

TEST(panel_first_appearance_codes_are_the_same_for_close_and_far_apart_ids) {
  // Close ids are numbered through a table over their range, ids far apart through a hash map.
  const int big = std::numeric_limits<int>::max();
  const std::vector<arma::Col<int>> cases = {ints({7, 3, 7, 5, 3}), ints({big, -big, big, 0, -big}),
                                             ints({-big, -big + 1, -big, big, -big + 1})};
  for (const arma::Col<int>& ids : cases) {
    PanelCodes code;
    CHECK_EQ(panel_first_appearance_codes(ids, code), 3u);
    CHECK(code == PanelCodes({0, 1, 0, 2, 1}));
  }
  PanelCodes none;
  CHECK_EQ(panel_first_appearance_codes(arma::Col<int>(), none), 0u);
  CHECK(none.empty());
}

TEST(panel_time_shift_looks_up_codes_within_units) {
  // Unit 1 at codes 1, 2, 4; unit 2 at codes 1, 2 (same codes, other unit); a repeated (unit 1, 2).
  const arma::Col<int> i = ints({1, 1, 1, 2, 2, 1});
  const arma::Col<int> t = ints({1, 2, 4, 1, 2, 2});
  const arma::vec x = {10, 20, 40, 100, 200, 99};
  const PanelIndex index = index_of(i, t);
  CHECK_ALL_NEAR(shift(x, index, t, 1), arma::vec({20, NaN, NaN, 200, NaN, NaN}), 0.0);
  CHECK_ALL_NEAR(shift(x, index, t, -2), arma::vec({NaN, NaN, 20, NaN, NaN, NaN}), 0.0);
  // k = 0 returns the first row of the pair, also for the repeated row.
  CHECK_ALL_NEAR(shift(x, index, t, 0), arma::vec({10, 20, 40, 100, 200, 20}), 0.0);
  // a stored NaN is copied
  arma::vec y = x;
  y(1) = NaN;
  CHECK(std::isnan(shift(y, index, t, 1)(0)));
  // codes at the ends of the int range: shifts past them find nothing instead of overflowing
  const int big = std::numeric_limits<int>::max();
  // (a wrapped big + 1 would find -big, a wrapped big + big would find -2).
  const arma::Col<int> te = ints({big - 1, big, -big, -big + 1, 0, -2});
  const PanelIndex ie = index_of(i, te);
  CHECK_ALL_NEAR(shift(x, ie, te, 1), arma::vec({20, NaN, NaN, NaN, NaN, NaN}), 0.0);
  CHECK(shift(x, ie, te, big).has_nan() && !shift(x, ie, te, big).is_finite());
  CHECK_EQ(arma::accu(arma::conv_to<arma::uvec>::from(arma::find_finite(shift(x, ie, te, big)))), 0u);
  CHECK_EQ(panel_time_span(te), 2LL * big);
}

TEST(panel_time_shift_is_the_same_for_units_with_codes_far_apart) {
  // The rows of the test above with codes spread 1000 apart: the units are too sparse for a table and
  // are searched instead; shifts by multiples of 1000 must find the same rows, others none.
  const arma::Col<int> i = ints({1, 1, 1, 2, 2, 1});
  const arma::Col<int> t = ints({1, 2, 4, 1, 2, 2});
  const arma::Col<int> spread = t * 1000;
  const arma::vec x = {10, 20, 40, 100, 200, 99};
  const PanelIndex dense = index_of(i, t), sparse = index_of(i, spread);
  CHECK(dense.time_to_row[0].tabled && !sparse.time_to_row[0].tabled && !sparse.time_to_row[1].tabled);
  for (int k : {-3, -2, -1, 0, 1, 2, 3})
    CHECK_ALL_NEAR(shift(x, sparse, spread, 1000 * k), shift(x, dense, t, k), 0.0);
  CHECK(!shift(x, sparse, spread, 1).is_finite() && shift(x, sparse, spread, 1).has_nan());
  using Entries = std::vector<std::pair<int, unsigned>>;
  const Entries sparse_entries = {{1000, 0}, {2000, 1}, {4000, 2}}, dense_entries = {{1, 0}, {2, 1}, {4, 2}};
  CHECK(panel_codes_in_order(sparse.time_to_row[0]) == sparse_entries);
  CHECK(panel_codes_in_order(dense.time_to_row[0]) == dense_entries);
}

TEST(panel_design_cumulates_leads_and_orders_horizon_columns) {
  // One unit, y = 1..4 at codes 1..4, H = 2: cumulative leads (1, 3, 6), (2, 5, 9), (3, 7, NaN), (4, NaN, NaN).
  const arma::Col<int> i = ints({1, 1, 1, 1});
  const arma::Col<int> t = ints({3, 1, 4, 2});  // unsorted rows
  const arma::mat y = arma::mat({3.0, 1.0, 4.0, 2.0}).t();
  const arma::mat s = arma::mat({1.0, 1.0, 1.0, 1.0}).t();
  const arma::mat X = arma::mat({{30, 300}, {10, 100}, {40, 400}, {20, 200}});
  const PanelIndex index = index_of(i, t);
  LPPanelDesign design;
  lppanel_build_design(y, s, X, 2, 2, true, index, t, panel_time_span(t), 1, design);
  const arma::mat expected = {{3, 7, NaN}, {1, 3, 6}, {4, NaN, NaN}, {2, 5, 9}};
  CHECK_ALL_NEAR(design.Y_lead, expected, 0.0);

  // Horizon columns with p_max = 2 and one control: h = 0 no lags; h = 1 one lag block; h >= 2 two.
  const arma::mat W = arma::mat({5.0, 6.0, 7.0, 8.0}).t();
  const arma::uword k = 2;
  CHECK_EQ(lppanel_horizon_columns(design, W, 0, 2, design.Y_lead.colptr(0)).size(), 1 + k + 1);
  const std::vector<const double*> h1 = lppanel_horizon_columns(design, W, 1, 2, design.Y_lead.colptr(1));
  CHECK_EQ(h1.size(), 1 + k + (1 + k) + 1);
  CHECK_ALL_NEAR(column(h1[3], 4), arma::vec({2, NaN, 3, 1}), 0.0);       // y at t - 1
  CHECK_ALL_NEAR(column(h1[5], 4), arma::vec({200, NaN, 300, 100}), 0.0);  // second interaction at t - 1
  CHECK_ALL_NEAR(column(h1[6], 4), W.col(0), 0.0);
  const std::vector<const double*> h2 = lppanel_horizon_columns(design, W, 2, 2, design.Y_lead.colptr(2));
  CHECK_EQ(h2.size(), 1 + k + 2 * (1 + k) + 1);
  CHECK_ALL_NEAR(column(h2[6], 4), arma::vec({1, NaN, 2, NaN}), 0.0);     // y at t - 2
  CHECK_EQ(lppanel_horizon_columns(design, W, 5, 2, design.Y_lead.colptr(2)).size(), h2.size());    // capped at p_max

  PanelBuffer scratch;
  CHECK(lppanel_lead(design, 1, scratch) == design.Y_lead.colptr(1));

  // Leads and lags past the time span (3) are not stored; plain leads are shifted on demand.
  LPPanelDesign wide;
  lppanel_build_design(y, s, X, 10, 7, false, index, t, panel_time_span(t), 1, wide);
  CHECK_EQ(wide.n_leads, 4);
  CHECK_EQ(wide.Y_lead.n_cols, 0u);
  CHECK_ALL_NEAR(column(lppanel_lead(wide, 1, scratch), 4), arma::vec({4, 2, NaN, 3}), 0.0);  // y at t + 1
  CHECK_ALL_NEAR(column(lppanel_lead(wide, 3, scratch), 4), arma::vec({NaN, 4, NaN, NaN}), 0.0);
  CHECK_EQ(wide.Y_lag.n_cols, 3u);
  CHECK_EQ(wide.XS_lag.size(), 3u);
}

TEST(hdfe_sweep_returns_the_squared_change) {
  arma::mat M = {{1, 0}, {3, 2}, {10, 1}};
  HDFEGroups g;
  g.level = {0, 0, 1};
  g.count = {2, 1};
  std::vector<double> sums;
  // group 0 means (2, 1) over 2 rows, group 1 means (10, 1) over 1 row: 2 * 5 + 101 = 111.
  CHECK_NEAR(hdfe_sweep_cpp(M, g, sums), 111.0, 1e-12);
  CHECK_ALL_NEAR(M, arma::mat({{-1, -1}, {1, 1}, {0, 0}}), 1e-12);
  CHECK_NEAR(hdfe_sweep_cpp(M, g, sums), 0.0, 1e-24);
}

TEST(hdfe_demeaning_matches_the_residuals_of_dummies) {
  // Two unbalanced, weakly connected dimensions: the alternating projections reach the residuals of
  // the regression on both sets of dummies.
  const arma::uword n = 60;
  arma::mat M = unit::randn(n, 3, 31);
  const arma::mat raw = M;
  PanelCodes a(n), b(n);
  for (arma::uword r = 0; r < n; ++r) {
    a[r] = static_cast<unsigned>(r / 6);           // 10 levels
    b[r] = static_cast<unsigned>((r / 6) * 2 + r % 3);  // overlapping chains of periods
  }
  PanelCodes rows(n);
  for (arma::uword r = 0; r < n; ++r) rows[r] = static_cast<unsigned>(r);
  const std::vector<HDFEGroups> groups = {hdfe_subset_groups(a, 10, rows), hdfe_subset_groups(b, 21, rows)};
  CHECK(hdfe_demean_cpp(M, groups));
  arma::mat D(n, 31, arma::fill::zeros);
  for (arma::uword r = 0; r < n; ++r) {
    D(r, a[r]) = 1.0;
    D(r, 10 + b[r]) = 1.0;
  }
  const arma::mat residuals = raw - D * arma::pinv(D) * raw;
  CHECK_ALL_NEAR(M, residuals, 1e-7);
  // Rank of the dummies: levels present minus connected components.
  const arma::uword rank = arma::rank(D);
  CHECK_EQ(hdfe_rank_cpp(groups), static_cast<unsigned>(rank));
  // Two disconnected blocks add a component.
  PanelCodes half(rows.begin(), rows.begin() + 12);
  const std::vector<HDFEGroups> split = {hdfe_subset_groups(a, 10, half),
                                         hdfe_subset_groups(PanelCodes(n, 0), 1, half)};
  CHECK_EQ(hdfe_rank_cpp(split), 2u);
  CHECK_EQ(hdfe_rank_cpp({}), 0u);
}

TEST(hdfe_demeaning_passes_equal_sweeping_each_dimension_in_turn_to_the_last_bit) {
  // A balanced two-way panel stops after its second pass: the result is exactly that of sweeping unit
  // then period means twice, one dimension at a time, whatever the passes do to read the rows faster.
  // Rows sorted by unit (each unit's rows consecutive, in code order or not) take a faster route than
  // rows in any order; all three give the same bits.
  const arma::uword units = 7, periods = 6, n = units * periods;
  for (const int layout : {0, 1, 2}) {
    arma::mat M = unit::randn(n, 3, 58);
    M.col(2) = M.col(2) * 1e4 + 3.0;
    PanelCodes unit_of(n), period_of(n), rows(n);
    for (arma::uword r = 0; r < n; ++r) {
      const arma::uword by_unit = r / periods;
      unit_of[r] = static_cast<unsigned>(layout == 0 ? by_unit : layout == 1 ? units - 1 - by_unit : r % units);
      period_of[r] = static_cast<unsigned>(layout == 2 ? r / units : r % periods);
      rows[r] = static_cast<unsigned>(r);
    }
    const std::vector<HDFEGroups> groups = {hdfe_subset_groups(unit_of, units, rows),
                                            hdfe_subset_groups(period_of, periods, rows)};
    arma::mat expected = M;
    std::vector<double> sums;
    for (const HDFEGroups& g : groups) hdfe_sweep_cpp(expected, g, sums);
    // the second pass's squared change of each column, sweeping that column alone
    std::vector<double> second_change(3, 0.0);
    for (arma::uword j = 0; j < 3; ++j) {
      arma::mat column = expected.col(j);
      for (const HDFEGroups& g : groups) second_change[j] += hdfe_sweep_cpp(column, g, sums);
    }
    for (const HDFEGroups& g : groups) hdfe_sweep_cpp(expected, g, sums);
    HDFEPassRecord last;
    CHECK(hdfe_demean_cpp(M, groups, &last));
    CHECK_ALL_NEAR(M, expected, 0.0);
    CHECK_EQ(last.squares.size(), 3u);
    CHECK_EQ(last.changes.size(), 3u);
    for (arma::uword j = 0; j < 3; ++j) {
      const double norm = arma::norm(M.col(j));
      CHECK_NEAR(std::sqrt(last.squares[j]), norm, 1e-12 * norm);
      // the first pass was exact: the second moves each column by rounding only
      CHECK_NEAR(last.changes[j], second_change[j], 1e-12 * second_change[j]);
      CHECK(std::sqrt(last.changes[j]) < 1e-14 * norm);
    }
  }
}

TEST(hdfe_demeaning_with_three_dimensions_matches_the_residuals_of_dummies) {
  // Three unbalanced dimensions, so that a pass removes the means of a middle dimension too, on four
  // columns of different scales.
  const arma::uword n = 90;
  arma::mat M = unit::randn(n, 4, 57);
  M.col(1) *= 1e3;
  const arma::mat raw = M;
  PanelCodes a(n), b(n), c(n), rows(n);
  for (arma::uword r = 0; r < n; ++r) {
    a[r] = static_cast<unsigned>(r / 9);                // 10 levels
    b[r] = static_cast<unsigned>((r / 9) + r % 4);      // 13 overlapping levels
    c[r] = static_cast<unsigned>((r * 7) % 5);          // 5 levels across the others
    rows[r] = static_cast<unsigned>(r);
  }
  const std::vector<HDFEGroups> groups = {hdfe_subset_groups(a, 10, rows), hdfe_subset_groups(b, 13, rows),
                                          hdfe_subset_groups(c, 5, rows)};
  CHECK(hdfe_demean_cpp(M, groups));
  arma::mat D(n, 28, arma::fill::zeros);
  for (arma::uword r = 0; r < n; ++r) {
    D(r, a[r]) = 1.0;
    D(r, 10 + b[r]) = 1.0;
    D(r, 23 + c[r]) = 1.0;
  }
  const arma::mat residuals = raw - D * arma::pinv(D) * raw;
  for (arma::uword j = 0; j < 4; ++j)
    CHECK_ALL_NEAR(M.col(j), residuals.col(j), 1e-7 * std::max(1.0, arma::abs(raw.col(j)).max()));
}

TEST(hdfe_solve_judges_an_exact_fit_by_the_accuracy_of_its_demeaning) {
  // The fit's exactness tolerance is rounding where the demeaned columns are exact to rounding (checked
  // against the residuals of the regression on the dummies), and the passes' stopping tolerance where
  // the projections stop short of that.
  struct Case {
    arma::uword n;
    std::vector<unsigned> levels;  // per dimension
    bool rounding;
  };
  const std::vector<Case> cases = {
      {45, {7}, true},       // one dimension, unequal groups
      {42, {7, 6}, true},    // balanced two-way: the first pass is exact
      {60, {10, 21}, false}  // weakly connected chains: iterations stop at their tolerance
  };
  for (size_t k = 0; k < cases.size(); ++k) {
    const Case& c = cases[k];
    std::vector<PanelCodes> level(c.levels.size(), PanelCodes(c.n));
    PanelCodes rows(c.n);
    for (arma::uword r = 0; r < c.n; ++r) {
      rows[r] = static_cast<unsigned>(r);
      if (k == 0) level[0][r] = static_cast<unsigned>((r * r) % 7);
      if (k == 1) {
        level[0][r] = static_cast<unsigned>(r / 6);
        level[1][r] = static_cast<unsigned>(r % 6);
      }
      if (k == 2) {
        level[0][r] = static_cast<unsigned>(r / 6);
        level[1][r] = static_cast<unsigned>((r / 6) * 2 + r % 3);
      }
    }
    std::vector<HDFEGroups> groups;
    arma::uword n_dummies = 0;
    for (size_t d = 0; d < level.size(); ++d) {
      groups.push_back(hdfe_subset_groups(level[d], c.levels[d], rows));
      n_dummies += c.levels[d];
    }
    arma::mat D(c.n, n_dummies, arma::fill::zeros);
    for (arma::uword r = 0; r < c.n; ++r)
      for (size_t d = 0, offset = 0; d < level.size(); offset += c.levels[d], ++d) D(r, offset + level[d][r]) = 1.0;
    arma::mat M = unit::randn(c.n, 3, 90 + static_cast<unsigned>(k));
    M.col(0) = 1e3 * M.col(0) + M.col(1);
    const arma::mat exact = M - D * arma::pinv(D) * M;
    arma::vec before(2);
    for (arma::uword j = 0; j < 2; ++j) before(j) = arma::norm(M.col(j + 1));
    PanelBuffer work;
    const HDFEFit fit = hdfe_demean_solve_cpp(M, groups, before, work);
    CHECK(fit.ok && fit.converged);
    CHECK_EQ(fit.demeaned_to_rounding, c.rounding);
    CHECK_EQ(hdfe_demeaning_accuracy(fit, c.n), c.rounding ? fit_rounding_tolerance(c.n) : 1e-8);
    if (c.rounding)
      for (arma::uword j = 0; j < 3; ++j)
        CHECK(arma::norm(M.col(j) - exact.col(j)) <= fit_rounding_tolerance(c.n) * arma::norm(exact.col(j)));
  }
}

TEST(hdfe_solve_leaves_out_absorbed_regressors) {
  // y and three regressors; the second regressor is constant within the single fixed-effect dimension.
  const arma::uword n = 40;
  arma::mat M = unit::randn(n, 4, 41);
  PanelCodes level(n), rows(n);
  for (arma::uword r = 0; r < n; ++r) {
    level[r] = static_cast<unsigned>(r % 5);
    rows[r] = static_cast<unsigned>(r);
    M(r, 2) = 3.0 + level[r];
  }
  arma::vec before(3);
  for (arma::uword j = 0; j < 3; ++j) before(j) = arma::norm(M.col(j + 1));
  const arma::mat raw = M;
  PanelBuffer work;
  const HDFEFit fit = hdfe_demean_solve_cpp(M, {hdfe_subset_groups(level, 5, rows)}, before, work);
  CHECK(fit.ok && fit.converged);
  CHECK(arma::all(fit.kept == arma::uvec({0, 2})));
  // the kept coefficients are those of the regression without the absorbed column
  arma::mat D(n, 5, arma::fill::zeros);
  for (arma::uword r = 0; r < n; ++r) D(r, level[r]) = 1.0;
  const arma::mat Z = arma::join_rows(raw.cols(arma::uvec({1, 3})), D);
  const arma::vec coef = arma::solve(Z, raw.col(0));
  CHECK_ALL_NEAR(fit.beta, coef.head(2), 1e-10);
  const arma::mat Xk = M.cols(arma::uvec({1, 3}));
  CHECK_ALL_NEAR(fit.bread, arma::mat(arma::inv_sympd(Xk.t() * Xk)), 1e-10);
  // the sums of squares of the demeaned outcome and of the residuals, read from the QR factor
  const arma::vec residuals = M.col(0) - Xk * fit.beta;
  CHECK_NEAR(fit.residual_squares, arma::dot(residuals, residuals), 1e-12 * arma::dot(residuals, residuals));
  CHECK_NEAR(fit.outcome_squares, arma::dot(M.col(0), M.col(0)), 1e-12 * arma::dot(M.col(0), M.col(0)));

  // One row per level: everything is absorbed and nothing is estimated.
  arma::mat one = unit::randn(5, 2, 42);
  PanelCodes five = {0, 1, 2, 3, 4};
  const HDFEFit none = hdfe_demean_solve_cpp(one, {hdfe_subset_groups(five, 5, five)}, arma::vec({1.0}), work);
  CHECK(!none.ok);
  CHECK_EQ(none.kept.n_elem, 0u);
}

TEST(panel_column_norm_is_the_library_norm_on_every_path) {
  // Plain squares of 32 or more values take the root of the sum; tiny or huge magnitudes, short
  // columns and zero columns take the library's norm itself.
  CHECK(panel_plain_square(0.0));
  CHECK(panel_plain_square(std::ldexp(1.0, -511)) && panel_plain_square(-std::ldexp(1.0, 486)));
  CHECK(!panel_plain_square(std::nextafter(std::ldexp(1.0, -511), 0.0)));
  CHECK(!panel_plain_square(std::nextafter(std::ldexp(1.0, 486), HUGE_VAL)));
  struct Case {
    arma::uword n;
    double odd_value;  // written to row 3 when nonzero
    double scale;
  };
  const Case cases[] = {{1000, 0.0, 1.0}, {40, 1e-200, 1.0}, {40, 1e200, 1.0}, {10, 0.0, 1.0},
                        {64, 0.0, 0.0},   {64, 0.0, 1e-160}, {64, 0.0, 1e150}};
  for (const Case& c : cases) {
    arma::vec x = unit::randn(c.n, 1, 59) * c.scale;
    if (c.odd_value != 0.0) x(3) = c.odd_value;
    double squares = 0.0;
    bool plain = true;
    for (const double v : x) {
      squares += v * v;
      plain &= panel_plain_square(v);
    }
    const double expected = arma::norm(x);
    const double norm = panel_column_norm(x.memptr(), c.n, squares, plain);
    if (c.n >= 32 && plain && expected > 0.0)
      CHECK_NEAR(norm, expected, 1e-14 * expected);
    else
      CHECK_EQ(norm, expected);
  }
}

TEST(hdfe_solve_absorbs_a_regressor_left_within_the_rounding_of_its_norm_before_demeaning) {
  // x = c + e z with c constant within levels: demeaning leaves e z, so e sets the ratio of x's norms
  // after and before around the absorption threshold (the rounding tolerance of one dimension), within
  // and beyond the margin that the sums of squares decide alone. The decision is that of the library's
  // norms, also for columns so small that their squares underflow. The level c is 1e9 here: the
  // threshold follows the norm before demeaning, where removing the level commits its rounding.
  const arma::uword n = 40;
  PanelCodes level(n), rows(n);
  arma::vec c(n);
  for (arma::uword r = 0; r < n; ++r) {
    level[r] = static_cast<unsigned>(r % 5);
    rows[r] = static_cast<unsigned>(r);
    c(r) = 1e9 * (3.0 + level[r]);
  }
  const std::vector<HDFEGroups> groups = {hdfe_subset_groups(level, 5, rows)};
  const double share = fit_rounding_tolerance(n);
  PanelBuffer work;
  for (const double scale : {1.0, 1e-160})
  for (const double shift : {-1e-3, -1e-14, 0.0, 1e-14, 1e-3}) {
    const arma::mat base = scale * unit::randn(n, 3, 60);  // y, z, a kept regressor
    arma::mat z = base.col(1);
    hdfe_demean_cpp(z, groups);
    const double balance = share * arma::norm(scale * c) / arma::norm(z);
    arma::mat M = base;
    M.col(1) = scale * c + balance * (1.0 + shift) * base.col(1);
    const arma::vec before = {arma::norm(M.col(1)), arma::norm(M.col(2))};
    arma::mat demeaned = M;
    hdfe_demean_cpp(demeaned, groups);
    const bool expect_kept = arma::norm(demeaned.col(1)) > share * before(0);
    const HDFEFit fit = hdfe_demean_solve_cpp(M, groups, before, work);
    CHECK(fit.ok);
    CHECK_EQ(fit.kept.n_elem, expect_kept ? 2u : 1u);
    CHECK_EQ(fit.kept(0), expect_kept ? 0u : 1u);
    if (shift == -1e-3) CHECK(!expect_kept);
    if (shift == 1e-3) CHECK(expect_kept);
  }
}

TEST(hdfe_absorption_and_stopping_are_free_of_a_column_level) {
  // Weakly connected two-way effects (each unit over four periods, one after the previous unit's
  // start: a long chain), so that the passes run on after the first two. A column spanned by the effects (a_i + b_t) stays absorbed at
  // any level; a column with real within variation at level 1e9 is kept, and its coefficient and the
  // outcome's are those at level 0 up to rounding at that level; the passes converge as they do
  // without the level.
  const arma::uword units = 60, n = units * 4;
  PanelCodes unit(n), period(n), rows(n);
  for (arma::uword r = 0; r < n; ++r) {
    unit[r] = static_cast<unsigned>(r / 4);
    period[r] = static_cast<unsigned>(r / 4 + r % 4);
    rows[r] = static_cast<unsigned>(r);
  }
  const std::vector<HDFEGroups> groups = {hdfe_subset_groups(unit, units, rows),
                                          hdfe_subset_groups(period, units + 3, rows)};
  const arma::mat noise = unit::randn(n, 4, 61);
  arma::vec spanned(n);
  for (arma::uword r = 0; r < n; ++r) spanned(r) = noise(unit[r], 3) + noise(period[r], 2);
  PanelBuffer work;
  arma::vec reference;
  for (const double level : {0.0, 1e6, 1e9}) {
    arma::mat M(n, 4);
    M.col(0) = noise.col(0) + 0.5 * noise.col(1) + level;  // outcome
    M.col(1) = noise.col(1) + level;                         // within variation
    M.col(2) = spanned + level;                              // spanned by the effects
    M.col(3) = noise.col(2) + level;
    arma::vec before(3);
    for (arma::uword j = 0; j < 3; ++j) before(j) = arma::norm(M.col(j + 1));
    const HDFEFit fit = hdfe_demean_solve_cpp(M, groups, before, work);
    CHECK(fit.ok && fit.converged);
    CHECK(arma::all(fit.kept == arma::uvec({0, 2})));
    if (level == 0.0) reference = fit.beta;
    CHECK_ALL_NEAR(fit.beta, reference, 1e-12 + 1e3 * arma::datum::eps * level);
  }
}
