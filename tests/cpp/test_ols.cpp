/*
 * Tests for the ordinary least squares routine fOLS_cpp, whose arguments, as these calls use them,
 * are the outcome matrix, the regressors, an intercept switch, a robust type, a bandwidth and a
 * flag. The tests cover the automatic bandwidth, the choice of robust F statistic, the lean output
 * under flag 1, pooled fits of several outcome columns, and the exact messages thrown for singular
 * designs and exact fits. Each test builds its data from seeded draws, so every run sees the same
 * numbers.
 */
#include "unit.h"
#include "core/core.h"

#include <cmath>
#include <string>

namespace {

struct Regression {
  arma::mat y;
  arma::mat X;
};

// Builds T rows of p standard normal regressors and an outcome with intercept 0.5 and slopes
// running evenly from 1.0 down to 0.2, plus noise drawn from seed + 1000 so that it differs from
// the regressors.
Regression regression(arma::uword T, arma::uword p, unsigned seed) {
  Regression r;
  r.X = unit::randn(T, p, seed);
  r.y = 0.5 + r.X * arma::linspace(1.0, 0.2, p) + unit::randn(T, 1, seed + 1000);
  return r;
}

}  // namespace

TEST(ols_automatic_bandwidth_rounds_half_away_from_zero) {
  CHECK_EQ(ols_auto_bandwidth(50), 3);
  CHECK_EQ(ols_auto_bandwidth(100), 4);
  CHECK_EQ(ols_auto_bandwidth(200), 5);  // 4.67
  CHECK_EQ(ols_auto_bandwidth(1000), 7);
  const Regression r = regression(200, 2, 1);
  // At T = 200 a bandwidth of 0 gives the same robust F as an explicit 5, the automatic value,
  // while 4 gives a different one.
  CHECK_NEAR(fOLS_cpp(r.y, r.X, 1, 2, 0, 0).Frobust, fOLS_cpp(r.y, r.X, 1, 2, 5, 0).Frobust, 1e-12);
  CHECK(std::fabs(fOLS_cpp(r.y, r.X, 1, 2, 0, 0).Frobust - fOLS_cpp(r.y, r.X, 1, 2, 4, 0).Frobust) > 1e-6);
}

TEST(ols_robust_type_selection) {
  const Regression r = regression(80, 2, 2);
  const OLSResult white = fOLS_cpp(r.y, r.X, 1, 1, 3, 0);
  // A negative Newey-West bandwidth means no lags: the White meat.
  CHECK_NEAR(fOLS_cpp(r.y, r.X, 1, 2, -3, 0).Frobust, white.Frobust, 1e-12);
  // Robust type 7 is also checked to give the White result of type 1.
  CHECK_NEAR(fOLS_cpp(r.y, r.X, 1, 7, 3, 0).Frobust, white.Frobust, 1e-12);
  const OLSResult none = fOLS_cpp(r.y, r.X, 1, 0, 3, 0);
  CHECK_EQ(none.Frobust, 0.0);
  // The plain F does not depend on the robust type: type 0 leaves Frobust at 0 but keeps the same
  // F.
  CHECK_NEAR(none.F, white.F, 1e-12);
  CHECK(none.F > 0.0);
}

TEST(ols_flag_one_gives_coefficients_and_residuals_only) {
  const Regression r = regression(50, 3, 3);
  const OLSResult full = fOLS_cpp(r.y, r.X, 1, 1, 0, 0);
  const OLSResult lean = fOLS_cpp(r.y, r.X, 1, 1, 0, 1);
  CHECK_ALL_NEAR(lean.beta, full.beta, 0.0);
  CHECK_ALL_NEAR(lean.err, full.err, 1e-13);
  CHECK_EQ(lean.fitted.n_elem, 0u);
  CHECK_EQ(lean.fitted_partial.n_elem, 0u);
  // c = 1 without regressor columns succeeds with flag = 1 and fails when fitted_partial is formed.
  const arma::mat none(50, 0);
  // With only an intercept, the single coefficient is the sample mean of the outcome.
  CHECK_NEAR(fOLS_cpp(r.y, none, 1, 0, 0, 1).beta(0, 0), arma::mean(r.y.col(0)), 1e-13);
  CHECK_EQ(unit::message_of([&] { fOLS_cpp(r.y, none, 1, 0, 0, 0); }),
           std::string("Mat::rows(): indices out of bounds or incorrectly used"));
}

TEST(ols_two_response_columns_pool_r2_and_skip_f) {
  const Regression r = regression(60, 2, 4);
  const arma::mat y2 = arma::join_horiz(r.y, 2.0 * r.y + unit::randn(60, 1, 77));
  const OLSResult res = fOLS_cpp(y2, r.X, 1, 1, 0, 0);
  // Three rows are the intercept and two slopes, and there is one column per outcome.
  CHECK_EQ(res.beta.n_rows, 3u);
  CHECK_EQ(res.beta.n_cols, 2u);
  CHECK_EQ(res.F, 0.0);
  CHECK_EQ(res.Frobust, 0.0);
  // The pooled R-squared centres all 120 values, 60 rows times 2 columns, on one common mean.
  const double ybar = arma::accu(y2) / 120.0;
  CHECK_NEAR(res.r2, 1.0 - arma::accu(arma::square(res.err)) / arma::accu(arma::square(y2 - ybar)), 1e-13);
  // Column j of beta is the regression of column j alone.
  CHECK_ALL_NEAR(res.beta.col(1), fOLS_cpp(y2.col(1), r.X, 1, 0, 0, 1).beta, 1e-12);
}

TEST(ols_singular_design_always_fails_with_the_inverse_message) {
  const std::string msg = "inv_sympd(): matrix is singular or not positive definite";
  // The failures are repeated over 30 seeds, so they come from the design itself and not from one
  // draw.
  for (unsigned seed = 1; seed <= 30; ++seed) {
    const arma::mat x = unit::randn(40, 1, seed);
    const arma::mat z = unit::randn(40, 1, seed + 500);
    const arma::mat y = unit::randn(40, 1, seed + 900);
    const arma::mat collinear = arma::join_horiz(x, 3.0 * x - 0.7 * z, z);
    // An explicit ones column together with c = 1 gives two identical intercept columns.
    const arma::mat dup_intercept = arma::join_horiz(arma::ones(40, 1), x);
    CHECK_EQ(unit::message_of([&] { fOLS_cpp(y, collinear, 1, 1, 0, 0); }), msg);
    CHECK_EQ(unit::message_of([&] { fOLS_cpp(y, dup_intercept, 1, 1, 0, 1); }), msg);
  }
  const arma::mat y = unit::randn(3, 1, 5);
  // Three rows against three regressors plus the intercept give K = 4.
  CHECK_EQ(unit::message_of([&] { fOLS_cpp(y, unit::randn(3, 3, 6), 1, 1, 0, 0); }), msg);  // T < K
  CHECK_EQ(unit::message_of([&] { fOLS_cpp(arma::mat(0, 1), arma::mat(0, 2), 1, 1, 0, 0); }), msg);
  arma::mat Xnan = unit::randn(20, 2, 7);
  Xnan(3, 1) = arma::datum::nan;
  CHECK_EQ(unit::message_of([&] { fOLS_cpp(unit::randn(20, 1, 8), Xnan, 1, 1, 0, 0); }), msg);
}

TEST(ols_non_finite_response_inside_a_parallel_region_neither_throws_nor_stops) {
  const Regression r = regression(40, 2, 9);
  arma::mat y = r.y;
  y(7, 0) = arma::datum::nan;
  // The flags are unsigned char rather than vector<bool>, so each thread writes its own byte;
  // writes into packed bits would be a data race. Each flag starts at 0, so any exception leaves
  // it there.
  std::vector<unsigned char> ok(8, 0);
  std::vector<double> F(8, 0.0);
  #pragma omp parallel for num_threads(4) schedule(static)
  for (int i = 0; i < 8; ++i) {
    try {
      const OLSResult res = fOLS_cpp(y, r.X, 1, 2, 2, 0);
      F[i] = res.Frobust;
      ok[i] = 1;
    } catch (...) {
    }
  }
  for (int i = 0; i < 8; ++i) {
    CHECK(ok[i] == 1);
    // The NaN in row 7 spreads into the robust F of every call instead of raising an error.
    CHECK(std::isnan(F[i]));
  }
}

TEST(ols_exact_fit_has_no_residual_sum_and_a_constant_outcome_no_total_sum) {
  const std::string msg = "matrix multiplication: problem with matrix inverse; suggest to use solve() instead";
  const arma::mat X = unit::randn(30, 2, 21);
  const arma::mat constant(30, 1, arma::fill::value(0.1));
  const arma::mat combination = 3.0 + X.col(0) * 2.0 - X.col(1) * 0.7;
  // The residual sums are rounding of the outcome: the fit is exact and F is 0/0.
  CHECK_EQ(unit::message_of([&] { fOLS_cpp(constant, X, 1, 0, 0, 0); }), msg);
  CHECK_EQ(unit::message_of([&] { fOLS_cpp(combination, X, 1, 1, 0, 0); }), msg);
  // Coefficients and residuals alone are still given.
  const OLSResult coefs = fOLS_cpp(constant, X, 1, 0, 0, 1);
  CHECK_NEAR(coefs.beta(0, 0), 0.1, 1e-15);
  // A constant outcome without an intercept: TSS = 0 and a residual sum left.
  const OLSResult res = fOLS_cpp(constant, arma::linspace(1.0, 2.0, 30), 0, 0, 0, 0);
  CHECK(arma::accu(arma::square(res.err)) > 0.0);
  // With TSS = 0 and a positive residual sum, 1 - RSS/TSS is minus infinity.
  CHECK(res.r2 == -arma::datum::inf);
}
