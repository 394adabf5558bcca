/*
 * Checks the cluster-robust helpers. Per-cluster score sums must come out in ascending id order
 * like R's rowsum. The one-way, pair and two-way meats are compared with rowsum crossproducts and
 * sandwich::meatCL. It also covers empty and constant ids, out-of-range errors with Armadillo's
 * texts, the CR1 factor table and fixed-effect nesting.
 */
#include "unit.h"
#include "core/core.h"

#include <string>
#include <vector>

namespace {

void r_assign(const char* name, SEXP value) { Rcpp::Environment::global_env().assign(name, value); }

arma::Col<int> ints(std::initializer_list<int> v) { return arma::Col<int>(std::vector<int>(v)); }

// Ids with repeats, negative values and gaps.
arma::Col<int> random_ids(arma::uword n, int n_values, int offset, unsigned seed) {
  arma::mat u = unit::randn(n, 1, seed);
  arma::Col<int> ids(n);
  for (arma::uword i = 0; i < n; ++i)
    ids[i] = 3 * (static_cast<int>(std::floor(std::fabs(u[i]) * 1000)) % n_values) + offset;
  return ids;
}

}  // namespace

TEST(cluster_sums_follow_ascending_ids_like_rowsum) {
  arma::mat S = unit::randn(40, 3, 71);
  arma::Col<int> ids = random_ids(40, 7, -9, 72);
  r_assign("S", Rcpp::wrap(S));
  r_assign("ids", Rcpp::wrap(ids));
  const arma::mat expected = Rcpp::as<arma::mat>(unit::r_eval("rowsum(S, ids)"));  // rows in sorted id order
  CHECK_ALL_NEAR(se_cluster_sums_cpp(S, ids), expected, 1e-12);
  CHECK_EQ(se_n_clusters_cpp(ids), static_cast<unsigned>(expected.n_rows));
  CHECK_EQ(se_n_levels_cpp(ids), static_cast<unsigned>(expected.n_rows));

  arma::mat small = {{1, 10}, {2, 20}, {4, 40}, {8, 80}};
  arma::mat sums = se_cluster_sums_cpp(small, ints({7, -2, 7, 3}));
  // Sorted ids -2, 3, 7. Id 7 collects rows 0 and 2: 1 + 4 = 5 and 10 + 40 = 50.
  arma::mat by_id = {{2, 20}, {8, 80}, {5, 50}};  // ids -2, 3, 7
  CHECK_ALL_NEAR(sums, by_id, 0.0);
  CHECK_EQ(se_n_clusters_cpp(ints({7, -2, 7, 3})), 3u);
  CHECK_EQ(se_n_clusters_cpp(arma::Col<int>()), 0u);
  CHECK_EQ(se_n_levels_cpp(arma::Col<int>()), 0u);
  // index form; ids occurring only beyond the score rows give zero rows
  std::vector<unsigned> index = {2, 0, 2, 1};
  CHECK_ALL_NEAR(se_cluster_sums_cpp(small, index, 3), by_id, 0.0);
  // runs of rows in one cluster, a cluster met again after another one
  arma::mat runs = {{1, -1}, {2, -2}, {4, -4}, {8, -8}, {16, -16}, {32, -32}, {64, -64}};
  std::vector<unsigned> run_index = {1, 1, 0, 0, 1, 1, 2};
  // Cluster 0 sums 4 + 8 = 12, and cluster 1 sums 1 + 2 + 16 + 32 = 51 across its two separate
  // runs.
  arma::mat run_sums = {{12, -12}, {51, -51}, {64, -64}};
  CHECK_ALL_NEAR(se_cluster_sums_cpp(runs, run_index, 3), run_sums, 0.0);
  // With four ids but two score rows only rows 0 and 1 are summed: id -2 gets row 1, id 7 gets row
  // 0, and id 3 gets a zero row.
  arma::mat extra = se_cluster_sums_cpp(small.rows(0, 1), ints({7, -2, 7, 3}));
  arma::mat extra_expected = {{2, 20}, {0, 0}, {1, 10}};
  CHECK_ALL_NEAR(extra, extra_expected, 0.0);
}

TEST(cluster_meats_against_rowsum_and_sandwich) {
  unit::r_eval("set.seed(73); n <- 300; x <- cbind(1, rnorm(n), rnorm(n)); "
         "g1 <- sample(c(-4L, 0L, 5L, 11L, 19L, 23L, 40L), n, TRUE); "
         "g2 <- sample(c(2L, 3L, 7L, -1L, 100L), n, TRUE); "
         "yv <- drop(x %*% c(1, 0.5, -0.3)) + rnorm(n) + 0.4 * (g1 > 5); "
         "fit <- lm(yv ~ x - 1); scores <- sandwich::estfun(fit)");
  const arma::mat S = Rcpp::as<arma::mat>(unit::r_eval("unname(scores)"));
  const arma::Col<int> g1 = Rcpp::as<arma::Col<int>>(unit::r_eval("g1"));
  const arma::Col<int> g2 = Rcpp::as<arma::Col<int>>(unit::r_eval("g2"));
  const arma::mat one_way = Rcpp::as<arma::mat>(unit::r_eval("crossprod(rowsum(scores, g1))"));
  CHECK_ALL_NEAR(se_cluster_cpp(S, g1), one_way, 1e-9);
  const arma::mat pair =
      Rcpp::as<arma::mat>(unit::r_eval("crossprod(rowsum(scores, interaction(g1, g2, drop = TRUE)))"));
  CHECK_ALL_NEAR(se_cluster_pair_cpp(S, g1, g2), pair, 1e-9);
  const arma::mat two_way = Rcpp::as<arma::mat>(unit::r_eval(
      "unname(sandwich::meatCL(fit, cluster = data.frame(g1, g2), type = 'HC0', cadjust = FALSE, "
      "multi0 = FALSE) * n)"));
  const arma::mat mine = se_cluster_twoway_cpp(S, g1, g2);
  CHECK_ALL_NEAR(mine, two_way, 1e-9);
  CHECK(arma::approx_equal(mine, arma::mat(mine.t()), "absdiff", 1e-12));
}

TEST(cluster_pair_sums_first_appearance_and_twoway_special_cases) {
  arma::mat S = unit::randn(25, 2, 74);
  arma::Col<int> g = random_ids(25, 5, 0, 75);
  // pair keys keep the two ids apart, negative ids included: (-1, 2) differs from (2, -1)
  arma::mat small = {{1, 0}, {0, 1}, {2, 2}, {5, 5}};
  // Pair (-1, 2) takes rows 0 and 2, giving (3, 2). Pair (2, -1) takes row 1 and pair (0, 0) row
  // 3. Rows follow the order in which each pair first appears.
  arma::mat P = se_cluster_pair_sums_cpp(small, ints({-1, 2, -1, 0}), ints({2, -1, 2, 0}));
  arma::mat P_expected = {{3, 2}, {0, 1}, {5, 5}};
  CHECK_ALL_NEAR(P, P_expected, 0.0);
  // ids2 = ids1: the one-way meat
  CHECK_ALL_NEAR(se_cluster_twoway_cpp(S, g, g), se_cluster_cpp(S, g), 1e-12);
  // ids2 constant: the outer product of the column sums
  arma::Col<int> constant(25, arma::fill::value(4));
  arma::rowvec total = arma::sum(S, 0);
  CHECK_ALL_NEAR(se_cluster_twoway_cpp(S, g, constant), arma::mat(total.t() * total), 1e-12);
  CHECK_ALL_NEAR(se_cluster_cpp(S, constant), arma::mat(total.t() * total), 1e-12);
  // no score rows: zero meats, G zero rows in the id form, no pair rows
  arma::mat none(0, 2);
  // The id form still returns one zero row per cluster with no scores, while the pair form returns
  // none.
  CHECK_EQ(se_cluster_sums_cpp(none, g).n_rows, se_n_clusters_cpp(g));
  CHECK_EQ(se_cluster_pair_sums_cpp(none, g, g).n_rows, 0u);
  CHECK_ALL_NEAR(se_cluster_twoway_cpp(none, g, constant), arma::mat(2, 2, arma::fill::zeros), 0.0);
}

TEST(cluster_bounds_errors) {
  arma::mat S = unit::randn(4, 2, 76);
  std::vector<unsigned> index = {0, 1, 3, 0};
  // Index 3 exceeds the 3 clusters. Each id vector shorter than the score rows fails with
  // Armadillo's bounds texts.
  CHECK_EQ(unit::message_of([&] { se_cluster_sums_cpp(S, index, 3); }), "Mat::row(): index out of bounds");
  CHECK_EQ(unit::message_of([&] { se_cluster_sums_cpp(S, ints({1, 2, 3})); }),
           "Mat::operator(): index out of bounds");
  CHECK_EQ(unit::message_of([&] { se_cluster_pair_sums_cpp(S, ints({1, 2, 3, 4}), ints({1, 2})); }),
           "Mat::operator(): index out of bounds");
  CHECK_EQ(unit::message_of([&] { se_cluster_twoway_cpp(S, ints({1, 2, 3, 4}), ints({1, 2})); }),
           "Mat::operator(): index out of bounds");
}

TEST(cluster_cr1_factor_table) {
  struct Case { unsigned G, N, K; double expected; };
  const Case cases[] = {
      {10, 5, 5, 1.0},                        // K = N
      {3, 5, 0, (4.0 / 5.0) * (3.0 / 2.0)},  // K' = 1 for the test, K = 0 in the factor
      {1, 100, 3, 1.0},                       // a single cluster
      {0, 100, 3, 1.0},
      {50, 1000, 10, (999.0 / 990.0) * (50.0 / 49.0)},
      {4, 2, 1, (1.0 / 1.0) * (4.0 / 3.0)},
      {4, 1, 0, 1.0},                         // K' = 1 = N
      {4, 3, 7, 1.0}};                        // K > N
  for (const Case& c : cases) CHECK_EQ(se_cr1_factor_cpp(c.G, c.N, c.K), c.expected);
}

TEST(cluster_fixed_effect_nesting_table) {
  // Nested means each level of the first vector meets a single value of the second. Vectors of
  // different lengths are not nested, and two empty vectors are.
  CHECK(se_fe_nested_cpp(ints({1, 1, 2, 2, 3}), ints({10, 10, 10, 10, 20})));
  CHECK(!se_fe_nested_cpp(ints({1, 1, 2}), ints({1, 2, 2})));             // level 1 in two clusters
  CHECK(!se_fe_nested_cpp(ints({5, 6, 5, 6}), ints({-1, 0, -1, 1})));     // the later occurrence differs
  CHECK(se_fe_nested_cpp(ints({-3, 7, -3}), ints({-3, -3, -3})));
  CHECK(!se_fe_nested_cpp(ints({1, 2}), ints({1, 2, 3})));                 // different lengths
  CHECK(se_fe_nested_cpp(arma::Col<int>(), arma::Col<int>()));
  // unit ids inside their groups, with ids shuffled: nested one way, not the other
  arma::Col<int> unit = {4, 9, 4, 1, 9, 1, 2}, group = {0, 1, 0, 0, 1, 0, 1};
  CHECK(se_fe_nested_cpp(unit, group));
  CHECK(!se_fe_nested_cpp(group, unit));
}
