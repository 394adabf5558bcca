/*
 * Runs fVAR_cpp through its edge cases: no degrees of freedom, exactly one, collinear or
 * non-finite data, the pointer and reference overloads for exogenous data, impossible lag orders
 * and an empty design, plus one direct check of solve_normal_equations. Each case builds its data
 * from literal matrices or seeded unit::randn and checks the VARResult fields full_rank, beta,
 * sigma, residuals and n_exog.
 */
#include "unit.h"
#include "core/core.h"

#include <limits>

TEST(var_without_degrees_of_freedom_has_nan_sigma_and_is_not_full_rank) {
  // T = 5, N = 2, p = 2, c = 1: 3 usable rows for 5 regressors.
  arma::mat y = {{1, 2}, {2, 1}, {3, 5}, {5, 4}, {4, 7}};
  VARResult est = fVAR_cpp(y, 2, 1);
  CHECK(!est.full_rank);
  CHECK_EQ(est.sigma.n_rows, 2u);
  CHECK(est.sigma.has_nan());
  // x != x holds only for NaN, so counting such elements shows that all 4 entries of the 2 by 2
  // sigma are NaN, not just some.
  CHECK_EQ(arma::uword(arma::accu(est.sigma != est.sigma)), 4u);
  CHECK_EQ(est.residuals.n_rows, 3u);
}

TEST(var_exact_one_degree_of_freedom_is_full_rank) {
  arma::mat y = arma::vec{1.0, 2.0, 3.0, 5.0};
  VARResult est = fVAR_cpp(y, 1, 0);  // 3 rows, 1 regressor
  CHECK(est.full_rank);
  // Regressing 2, 3, 5 on the lags 1, 2, 3 without a constant gives beta = (1*2 + 2*3 + 3*5) / (1
  // + 4 + 9) = 23/14.
  CHECK_NEAR(est.beta(0, 0), 23.0 / 14.0, 1e-14);
  const double u0 = 2 - 23.0 / 14, u1 = 3 - 2 * 23.0 / 14, u2 = 5 - 3 * 23.0 / 14;
  // The variance divides the squared residuals by rows minus regressors, 3 - 1 = 2.
  CHECK_NEAR(est.sigma(0, 0), (u0 * u0 + u1 * u1 + u2 * u2) / 2.0, 1e-14);
}

TEST(var_collinear_columns_are_rank_deficient_with_pinv_coefficients) {
  arma::mat z = unit::randn(50, 1, 3);
  arma::mat y = arma::join_horiz(z, 2.0 * z);
  // The second series is exactly twice the first, so the lagged regressors are collinear; finite
  // beta and sigma are still required.
  VARResult est = fVAR_cpp(y, 1, 1);
  CHECK(!est.full_rank);
  CHECK(est.beta.is_finite());
  CHECK(est.sigma.is_finite());
}

TEST(var_non_finite_data_is_rank_deficient_not_an_exception) {
  arma::mat y = unit::randn(30, 2, 5);
  y(10, 1) = arma::datum::inf;
  VARResult est = fVAR_cpp(y, 1, 1);
  CHECK(!est.full_rank);
}

TEST(var_pointer_and_reference_overloads_agree) {
  arma::mat y = unit::randn(40, 2, 7);
  arma::mat e = unit::randn(40, 1, 8);
  VARResult a = fVAR_cpp(y, 2, 1, &e);
  VARResult b = fVAR_cpp(y, 2, 1, e);
  CHECK_EQ(a.n_exog, 1);
  // A tolerance of 0 demands identical values, with NaN accepted only against NaN.
  CHECK_ALL_NEAR(a.beta, b.beta, 0.0);
  // A null exogenous pointer must behave like no exogenous argument at all.
  VARResult none = fVAR_cpp(y, 2, 1, static_cast<const arma::mat*>(nullptr));
  VARResult plain = fVAR_cpp(y, 2, 1);
  CHECK_ALL_NEAR(none.beta, plain.beta, 0.0);
  CHECK_EQ(plain.n_exog, 0);
}

TEST(var_impossible_lag_order_throws_library_error) {
  arma::mat y = unit::randn(5, 2, 9);
  // With T = 5 a lag order of 5 leaves no rows; a negative lag, and 4 exogenous rows against 5 of
  // y, must throw as well.
  CHECK_THROWS(fVAR_cpp(y, 5, 1));
  CHECK_THROWS(fVAR_cpp(y, -1, 1));
  arma::mat short_exog = unit::randn(4, 1, 10);
  CHECK_THROWS(fVAR_cpp(y, 1, 1, &short_exog));
}

TEST(normal_equations_scale_invariant_rank_check) {
  // Columns of wildly different scale but well conditioned after equilibration.
  arma::mat X = unit::randn(200, 3, 11);
  X.col(0) *= 1e8;
  X.col(2) *= 1e-6;
  arma::mat Y = unit::randn(200, 2, 12);
  arma::mat beta;
  // Scales of 1e8 and 1e-6 spread the diagonal of X'X over about 28 orders of magnitude.
  CHECK(solve_normal_equations(beta, X.t() * X, X.t() * Y));
  arma::mat ref = arma::solve(X, Y);
  // The ratio is checked because the coefficients themselves differ in size by about 1e14.
  CHECK_ALL_NEAR(arma::mat(beta / ref), arma::mat(3, 2, arma::fill::ones), 1e-8);
  X.col(2) = X.col(0) * 3e-14;  // exactly collinear after scaling
  CHECK(!solve_normal_equations(beta, X.t() * X, X.t() * Y));
}

TEST(var_without_regressors_leaves_the_data_as_residuals) {
  // p = 0, c = 0, no exogenous columns: an empty design fits nothing, so the residuals are the data
  // and sigma is y'y over all T rows.
  arma::mat y = {{1, 2}, {2, -1}, {3, 5}, {-5, 4}, {4, 7}, {0.5, 1}};
  VARResult est = fVAR_cpp(y, 0, 0);
  // With p = 0 and c = 0, beta keeps one column per series but has no rows.
  CHECK_EQ(est.beta.n_rows, 0u);
  CHECK_EQ(est.beta.n_cols, 2u);
  CHECK(arma::approx_equal(est.residuals, y, "absdiff", 0.0));
  const arma::mat ref = y.t() * y / 6.0;
  CHECK(arma::approx_equal(est.sigma, ref, "absdiff", 1e-13));
}
