/*
 * Tests the percentile routines and the band worker: fPercentileInplace_cpp against R's type-7
 * rule, including near-integer positions and NaN ordering, fWeightedPercentile_cpp over an index
 * order sorted by value, fSRBands_worker run inside OpenMP regions to fill median, lower and upper
 * bands per credibility level from column-major draw stores, and the median impact with the draw
 * nearest to it. The local helpers quantile7, sorted_order and weighted supply the reference
 * values and the sorted order the weighted routine needs.
 */
#include "unit.h"
#include "identification/sign_bands.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Type-7 quantile of R by a full sort: x[floor(h)] + (h - floor(h)) (x[floor(h) + 1] - x[floor(h)]).
double quantile7(std::vector<double> v, double q) {
  // v is taken by value, so sorting leaves the caller's vector alone.
  std::sort(v.begin(), v.end());
  // Position h = (n - 1) q / 100; for n = 5 and q = 5, h = 0.2 and the result is 1 + 0.2 (2 - 1) =
  // 1.2.
  const double h = (v.size() - 1) * q / 100.0;
  const std::size_t lo = static_cast<std::size_t>(std::floor(h));
  // At q = 100 the position is the last element, so there is no next one to interpolate towards.
  if (lo + 1 >= v.size()) return v[lo];
  return v[lo] + (h - lo) * (v[lo + 1] - v[lo]);
}

// A stable sort keeps tied values in their original order, so the order passed on is
// deterministic.
std::vector<int> sorted_order(const std::vector<double>& v) {
  std::vector<int> o(v.size());
  for (std::size_t i = 0; i < o.size(); ++i) o[i] = static_cast<int>(i);
  std::stable_sort(o.begin(), o.end(), [&v](int a, int b) { return v[a] < v[b]; });
  return o;
}

// The weighted routine takes begin and end pointers for the values, a pointer to the weights and
// the ascending order as indices.
double weighted(const std::vector<double>& v, const std::vector<double>& w, double q) {
  const std::vector<int> o = sorted_order(v);
  return fWeightedPercentile_cpp(v.data(), v.data() + v.size(), w.data(), o.data(), q);
}

}  // namespace

// The same vector is passed again after each call, so each result must not depend on the order the
// previous call left it in.
TEST(percentile_hand_cases) {
  std::vector<double> v = {4, 2, 5, 1, 3};
  CHECK_EQ(fPercentileInplace_cpp(v, 50), 3.0);
  CHECK_NEAR(fPercentileInplace_cpp(v, 5), 1.2, 1e-14);
  CHECK_NEAR(fPercentileInplace_cpp(v, 95), 4.8, 1e-14);
  CHECK_EQ(fPercentileInplace_cpp(v, 0), 1.0);
  CHECK_EQ(fPercentileInplace_cpp(v, 100), 5.0);
  std::vector<double> one = {-7.5};
  CHECK_EQ(fPercentileInplace_cpp(one, 3), -7.5);
}

TEST(percentile_matches_type7_on_random_values_and_levels) {
  const arma::mat data = unit::randn(37, 1, 11);
  const double qs[] = {2.5, 5, 16, 25, 50, 68.2, 84, 95, 97.5};
  std::vector<double> v(data.begin(), data.end());
  for (double q : qs) CHECK_NEAR(fPercentileInplace_cpp(v, q), quantile7(v, q), 1e-13);
}

TEST(percentile_treats_tiny_fractions_as_exact) {
  // n = 26, q = 28: the position is 7 plus about 8.9e-16, so the 8th order statistic comes back
  // untouched even though the next one is enormous.
  std::vector<double> v(26);
  for (int i = 0; i < 26; ++i) v[i] = (i <= 7) ? i : 1e20;
  // Reversing makes the input unsorted, so the routine has to find the order statistic itself.
  std::reverse(v.begin(), v.end());
  CHECK_EQ(fPercentileInplace_cpp(v, 28), 7.0);
}

TEST(percentile_puts_nan_last) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // NaN sorts after every number: the order is 1, 2, 3, NaN, NaN, so q = 25 gives position 1, the
  // value 2, and q = 100 gives position 4, a NaN.
  std::vector<double> v = {nan, 3, 1, nan, 2};
  CHECK_EQ(fPercentileInplace_cpp(v, 0), 1.0);
  CHECK_EQ(fPercentileInplace_cpp(v, 25), 2.0);
  CHECK(std::isnan(fPercentileInplace_cpp(v, 100)));
}

TEST(weighted_percentile_hand_cases) {
  CHECK_NEAR(weighted({1, 2, 3}, {1, 1, 2}, 50), 2.0 + 0.25 / 1.5, 1e-14);
  // the same values presented out of order
  CHECK_NEAR(weighted({3, 1, 2}, {2, 1, 1}, 50), 2.0 + 0.25 / 1.5, 1e-14);
  // all weights zero, or a NaN weight: the value at the middle position of the sorted order
  CHECK_EQ(weighted({5, 1, 4, 2}, {0, 0, 0, 0}, 10), 4.0);
  CHECK_EQ(weighted({5, 1, 4, 2, 3}, {1, 1, std::nan(""), 1, 1}, 90), 3.0);
  CHECK_EQ(weighted({9}, {0.3}, 95), 9.0);
  // ends of the range: the smallest and the largest value
  CHECK_EQ(weighted({1, 2, 3}, {1, 1, 2}, 0), 1.0);
  CHECK_EQ(weighted({1, 2, 3}, {1, 1, 2}, 100), 3.0);
}

// With every weight equal, here 2.5, the weighted rule must reduce to type 7.
TEST(weighted_percentile_with_equal_weights_is_the_plain_percentile) {
  const arma::mat data = unit::randn(41, 1, 5);
  std::vector<double> v(data.begin(), data.end());
  const std::vector<double> w(v.size(), 2.5);
  const double qs[] = {5, 16, 50, 84, 95};
  for (double q : qs) CHECK_NEAR(weighted(v, w, q), quantile7(v, q), 1e-12);
}

TEST(weighted_percentile_shifts_towards_heavy_values) {
  // Doubling the weight of the largest value can only move the median up.
  const std::vector<double> v = {0, 1, 2, 3, 4, 5};
  CHECK(weighted(v, {1, 1, 1, 1, 1, 5}, 50) > weighted(v, {1, 1, 1, 1, 1, 1}, 50));
}

// Checks that the worker, run by three threads, gives type-7 medians and bands for each element
// from the first n_acc draws.
TEST(bands_worker_gives_type7_bands_per_element) {
  const int n_acc = 9;
  const arma::uword E = 12;
  // The stores are E by (n_acc + 2) in column-major order, one column per draw; the worker must
  // read only the first n_acc columns.
  const arma::mat ir = unit::randn(E, n_acc + 2, 3);  // two trailing columns must be ignored
  const arma::mat vd = unit::randn(E, n_acc + 2, 4);
  SRBandsBlock b;
  b.ir_store = ir.memptr();
  b.vd_store = vd.memptr();
  b.E = E;
  b.n_acc = n_acc;
  // Levels 90 and 68 put the lower band at (100 - level) / 2, that is 5 and 16, and the upper band
  // at 95 and 84.
  b.levels = {90, 68};
  // Each output cube holds 2 x 2 x 3 = 12 entries, one per element, read back by linear index.
  b.ir_med.set_size(2, 2, 3);
  b.vd_med.set_size(2, 2, 3);
  for (int l = 0; l < 2; ++l) {
    b.ir_lower.emplace_back(2, 2, 3);
    b.ir_upper.emplace_back(2, 2, 3);
    b.vd_lower.emplace_back(2, 2, 3);
    b.vd_upper.emplace_back(2, 2, 3);
  }
  // One failure flag per thread, matching num_threads(3) on the region below.
  b.thread_failed.assign(3, 0);
#pragma omp parallel num_threads(3)
  fSRBands_worker(b);
  CHECK(b.thread_failed == std::vector<unsigned char>(3, 0));
  for (arma::uword e = 0; e < E; ++e) {
    std::vector<double> xi(n_acc), xv(n_acc);
    for (int d = 0; d < n_acc; ++d) {
      xi[d] = ir(e, d);
      xv[d] = vd(e, d);
    }
    CHECK_NEAR(b.ir_med[e], quantile7(xi, 50), 1e-14);
    CHECK_NEAR(b.vd_med[e], quantile7(xv, 50), 1e-14);
    for (int l = 0; l < 2; ++l) {
      const double u = (100 - b.levels[l]) / 2;
      CHECK_NEAR(b.ir_lower[l][e], quantile7(xi, u), 1e-13);
      CHECK_NEAR(b.ir_upper[l][e], quantile7(xi, 100 - u), 1e-13);
      CHECK_NEAR(b.vd_lower[l][e], quantile7(xv, u), 1e-13);
      CHECK_NEAR(b.vd_upper[l][e], quantile7(xv, 100 - u), 1e-13);
    }
  }
}

TEST(bands_worker_weighted_with_equal_weights_matches_unweighted) {
  const int n_acc = 14;
  const arma::uword E = 7;
  const arma::mat ir = unit::randn(E, n_acc, 8);
  const std::vector<double> w(n_acc, 3.0);
  SRBandsBlock plain, weighted_block;
  for (SRBandsBlock* b : {&plain, &weighted_block}) {
    b->ir_store = ir.memptr();
    // vd_store aliases the impulse-response draws, so both outputs are computed from the same
    // data; only the impulse-response bands are compared.
    b->vd_store = ir.memptr();
    b->E = E;
    b->n_acc = n_acc;
    b->levels = {80};
    b->ir_med.set_size(E, 1, 1);
    b->vd_med.set_size(E, 1, 1);
    b->ir_lower.emplace_back(E, 1, 1);
    b->ir_upper.emplace_back(E, 1, 1);
    b->vd_lower.emplace_back(E, 1, 1);
    b->vd_upper.emplace_back(E, 1, 1);
    // Two flags for the two threads of each region below.
    b->thread_failed.assign(2, 0);
  }
  weighted_block.weighted = true;
  weighted_block.weights = w.data();
#pragma omp parallel num_threads(2)
  fSRBands_worker(plain);
#pragma omp parallel num_threads(2)
  fSRBands_worker(weighted_block);
  CHECK_ALL_NEAR(plain.ir_med, weighted_block.ir_med, 1e-12);
  CHECK_ALL_NEAR(plain.ir_lower[0], weighted_block.ir_lower[0], 1e-12);
  CHECK_ALL_NEAR(plain.ir_upper[0], weighted_block.ir_upper[0], 1e-12);
}

// Checks the elementwise median over draws and the choice of the draw nearest to it.
TEST(median_impact_and_median_target) {
  arma::cube Ball(2, 2, 3);
  Ball.slice(0) = {{1, 0}, {0, 1}};
  Ball.slice(1) = {{3, 2}, {2, 5}};
  Ball.slice(2) = {{2, 1}, {1, 2}};
  // Elementwise medians: (1, 3, 2) gives 2 and (0, 2, 1) gives 1, so the median equals slice 2
  // exactly.
  const arma::mat med = fMedianImpact_cpp(Ball);
  CHECK_ALL_NEAR(med, arma::mat({{2, 1}, {1, 2}}), 0);
  CHECK_EQ(fMedianTargetDraw_cpp(Ball, med), 2u);
  // two draws at the same distance: the earlier wins
  arma::cube tie(1, 1, 3);
  tie(0, 0, 0) = 5;
  tie(0, 0, 1) = 1;
  tie(0, 0, 2) = 3;
  // Against 4 the distances are 1, 3, 1, so draws 0 and 2 tie and 0 is returned; against 2 they
  // are 3, 1, 1, so draw 1 wins.
  CHECK_EQ(fMedianTargetDraw_cpp(tie, arma::mat(1, 1, arma::fill::value(4.0))), 0u);
  CHECK_EQ(fMedianTargetDraw_cpp(tie, arma::mat(1, 1, arma::fill::value(2.0))), 1u);
  // every distance NaN: the first draw
  arma::cube nan_cube(1, 1, 2);
  nan_cube.fill(arma::datum::nan);
  CHECK_EQ(fMedianTargetDraw_cpp(nan_cube, arma::mat(1, 1, arma::fill::zeros)), 0u);
}
