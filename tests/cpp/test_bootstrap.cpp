/*
 * Tests the bootstrap and identification helpers. It covers the percentile rule on sorted data,
 * row percentiles at several thread counts, the cube-as-rows view and bands, and the ridged lower
 * Cholesky factor. It also covers VAR simulation, wild residual replicates, instrument cleaning
 * against lm(), AR bias shrinkage, companion moduli and the scheme-frame report of approximate
 * draws. Several checks evaluate reference results in the embedded R through Rcpp, so they need
 * the session that main starts.
 */
#include "unit.h"
#include "bootstrap/bootstrap.h"
#include "bootstrap/scheme_frame.h"
#include "identification/identification.h"

#include <algorithm>
#include <limits>
#include <string>

TEST(percentile_rule_hand_cases) {
  const double v[] = {1, 2, 3, 4};
  // With x = pct / 100 * (n - 1), level 50 gives x = 1.5, halfway between 2 and 3, hence 2.5.
  CHECK_EQ(fPercentileSorted_cpp(v, 4, 50), 2.5);
  CHECK_EQ(fPercentileSorted_cpp(v, 4, 100), 4.0);
  CHECK_EQ(fPercentileSorted_cpp(v, 4, 0), 1.0);
  const double one[] = {7.5};
  // With n = 1 the position is always 0, so every level returns the single value.
  CHECK_EQ(fPercentileSorted_cpp(one, 1, 5), 7.5);
  CHECK_EQ(fPercentileSorted_cpp(one, 1, 95), 7.5);
  double ten[10];
  for (int i = 0; i < 10; ++i) ten[i] = i * i;
  // conf 90: level 95 sits at x = 8.55 (up to rounding)
  const double x = 0.95 * 9.0;
  // f is the fractional part, 0.55, so the blend is 64 * 0.45 + 81 * 0.55 = 73.35.
  const double f = x - 8.0;
  CHECK_NEAR(fPercentileSorted_cpp(ten, 10, 95), ten[8] * (1 - f) + ten[9] * f, 1e-12);
  CHECK_NEAR(fPercentileSorted_cpp(ten, 10, 95), 64 * 0.45 + 81 * 0.55, 1e-12);
}

TEST(percentile_within_1e12_of_an_order_statistic_is_that_statistic) {
  // The two checks bracket the snapping rule: a fractional position of 5e-13 returns v[0] exactly,
  // while 2e-12 already blends toward 1000.
  const double v[] = {0.0, 1000.0};
  // x = pct / 100 * (n - 1) = 5e-13: below the blending threshold
  CHECK_EQ(fPercentileSorted_cpp(v, 2, 5e-11), 0.0);
  // x = 2e-12: blended
  CHECK(fPercentileSorted_cpp(v, 2, 2e-10) > 0.0);
}

TEST(band_levels_in_order) {
  const arma::vec lv = fBandLevels_cpp(90, 68);
  // Expected order: the wide band's upper and lower levels (50 plus and minus 45), then the narrow
  // band's (50 plus and minus 34), then the median. A tolerance of 0 demands exact values.
  CHECK_ALL_NEAR(lv, arma::vec({95, 5, 84, 16, 50}), 0.0);
}

TEST(row_percentiles_match_sorting_for_every_thread_count) {
  arma::mat M = unit::randn(37, 101, 7);
  // One NaN in row 3, column 5. Rows 0-2 and 4-36 are compared exactly for each thread count, and
  // row 3 is checked separately below.
  M(3, 5) = std::numeric_limits<double>::quiet_NaN();
  const arma::vec levels = {97.5, 2.5, 84, 16, 50, 0, 100, 33.3};
  arma::mat ref(M.n_rows, levels.n_elem);
  for (arma::uword r = 0; r < M.n_rows; ++r) {
    std::vector<double> row;
    for (arma::uword j = 0; j < M.n_cols; ++j) row.push_back(M(r, j));
    // This comparator puts NaN after every number, which is the order the NaN check below relies
    // on.
    std::sort(row.begin(), row.end(), [](double a, double b) {
      return !std::isnan(a) && (std::isnan(b) || a < b);
    });
    for (arma::uword l = 0; l < levels.n_elem; ++l)
      ref(r, l) = fPercentileSorted_cpp(row.data(), static_cast<int>(row.size()), levels(l));
  }
  for (int threads : {1, 2, 3, 8}) {
    const arma::mat got = fRowPercentiles_cpp(M, levels, threads);
    CHECK_EQ(got.n_rows, M.n_rows);
    CHECK(arma::approx_equal(got.rows(0, 2), ref.rows(0, 2), "absdiff", 0.0));
    CHECK(arma::approx_equal(got.rows(4, 36), ref.rows(4, 36), "absdiff", 0.0));
  }
  // the row holding NaN: NaN sorts last, so only the top level sees it
  const arma::mat got = fRowPercentiles_cpp(M, levels, 2);
  // Column 6 is level 100, the last sorted position, which holds the NaN. Column 5 is level 0, the
  // smallest finite value.
  CHECK(std::isnan(got(3, 6)));
  CHECK(std::isfinite(got(3, 5)));
}

TEST(cube_as_rows_shares_memory_and_bands_reshape) {
  arma::cube c(2, 3, 5);
  for (arma::uword i = 0; i < c.n_elem; ++i) c[i] = static_cast<double>(i);
  const arma::mat rows = fCubeAsRows(c);
  // The view is 6 x 5: element (r, c, s) sits at row r + 2 * c, column s. Tracing (1, 2, 3) gives
  // row 5, column 3.
  CHECK(rows.memptr() == c.memptr());
  CHECK_EQ(rows.n_rows, 6u);
  CHECK_EQ(rows(1 + 2 * 2, 3), c(1, 2, 3));
  // Each row's five values rise with the slice index, and x = pct / 100 * 4. Levels 100, 0 and 50
  // land exactly on slices 4, 0 and 2, and the second band's 75 and 25 land on 3 and 1.
  const FGetBands2Result b = fGetBands2_cpp(c, 100, 50);
  CHECK_ALL_NEAR(b.upper, arma::mat(c.slice(4)), 0.0);
  CHECK_ALL_NEAR(b.lower, arma::mat(c.slice(0)), 0.0);
  CHECK_ALL_NEAR(b.median, arma::mat(c.slice(2)), 0.0);
  CHECK_ALL_NEAR(b.upper2, arma::mat(c.slice(3)), 0.0);  // level 75: position 3
  CHECK_ALL_NEAR(b.lower2, arma::mat(c.slice(1)), 0.0);  // level 25: position 1
}

TEST(lower_chol_positive_definite_is_the_plain_factor) {
  const arma::mat X = unit::randn(20, 4, 3);
  const arma::mat S = X.t() * X;
  bool ok = false;
  // For a positive definite input the result must match the plain lower factor and be exactly
  // lower triangular.
  const arma::mat L = fLowerChol_cpp(S, &ok);
  CHECK(ok);
  CHECK_ALL_NEAR(L, arma::mat(arma::chol(S, "lower")), 1e-13);
  CHECK_ALL_NEAR(arma::mat(L * L.t()), S, 1e-10);
  CHECK(arma::approx_equal(L, arma::trimatl(L), "absdiff", 0.0));
}

TEST(lower_chol_singular_matrix_gets_the_first_ridge) {
  // The all-ones matrix is singular, so the plain factorisation fails. The first ridge adds 1e-8
  // to the diagonal, as ridged below shows.
  const arma::mat S = {{1, 1}, {1, 1}};
  bool ok = false;
  const arma::mat L = fLowerChol_cpp(S, &ok);
  CHECK(ok);
  const arma::mat ridged = {{1 + 1e-8, 1}, {1, 1 + 1e-8}};
  CHECK_ALL_NEAR(arma::mat(L * L.t()), ridged, 1e-14);
  CHECK_ALL_NEAR(L, arma::mat(arma::chol(ridged, "lower")), 1e-14);
}

TEST(lower_chol_failure_returns_zeros_with_the_flag) {
  const arma::mat neg = {{1, 0}, {0, -1}};
  bool ok = true;
  const arma::mat L = fLowerChol_cpp(neg, &ok);
  CHECK(!ok);
  CHECK(arma::all(arma::vectorise(L) == 0.0));
  // a null flag pointer is allowed
  const arma::mat L2 = fLowerChol_cpp(neg, nullptr);
  CHECK(arma::all(arma::vectorise(L2) == 0.0));
  // A NaN on the diagonal also clears the flag, and a non-square input throws rather than
  // returning zeros.
  arma::mat nan_diag = arma::eye(3, 3);
  nan_diag(1, 1) = std::numeric_limits<double>::quiet_NaN();
  ok = true;
  fLowerChol_cpp(nan_diag, &ok);
  CHECK(!ok);
  CHECK_THROWS(fLowerChol_cpp(arma::mat(2, 3, arma::fill::ones), &ok));
}

TEST(lower_chol_slightly_asymmetric_matrix_uses_the_symmetrised_ridge) {
  // Only the lower triangle enters the plain factorisation; an indefinite lower triangle fails it,
  // and the symmetrised matrix (which is positive definite) succeeds with a ridge.
  const arma::mat S = {{1, 0.5}, {1.2, 1}};
  bool ok = false;
  const arma::mat L = fLowerChol_cpp(S, &ok);
  CHECK(ok);
  // The off-diagonal 0.85 is the mean of 0.5 and 1.2, and the diagonal carries the same 1e-8 ridge
  // as the singular case.
  const arma::mat sym = {{1 + 1e-8, 0.85}, {0.85, 1 + 1e-8}};
  CHECK_ALL_NEAR(arma::mat(L * L.t()), sym, 1e-12);
}

TEST(simulation_with_exogenous_term_matches_the_recursion) {
  const arma::uword T = 15, N = 2;
  const int p = 1;
  const arma::mat y = unit::randn(T, N, 11);
  const arma::mat X = unit::randn(T, 1, 12);
  VARResult var;
  var.p = p;
  var.c = 1;
  var.n_exog = 1;
  // Rows of beta: intercept, one lag row per variable (N * p = 2), then the exogenous row, giving
  // c + N * p + n_exog = 4.
  var.beta = {{0.1, 0.2}, {0.5, 0.1}, {-0.2, 0.3}, {1.0, -2.0}};
  const arma::mat U = unit::randn(T - p, N, 13);
  const arma::mat out = fSimulateVAR_cpp(y, var, U, &X);
  // The first p rows of y are kept. Row t uses residual row t - 1 and the same-period exogenous
  // value X(t, 0).
  arma::mat ref = y;
  for (arma::uword t = 1; t < T; ++t)
    ref.row(t) = var.beta.row(0) + ref.row(t - 1) * var.beta.rows(1, 2) + U.row(t - 1) + X(t, 0) * var.beta.row(3);
  CHECK_ALL_NEAR(out, ref, 1e-13);
  // without the exogenous matrix the term is left out entirely
  const arma::mat no_exog = fSimulateVAR_cpp(y, var, U, nullptr);
  arma::mat ref2 = y;
  for (arma::uword t = 1; t < T; ++t) ref2.row(t) = var.beta.row(0) + ref2.row(t - 1) * var.beta.rows(1, 2) + U.row(t - 1);
  CHECK_ALL_NEAR(no_exog, ref2, 1e-13);
}

TEST(wild_replicate_with_a_zero_sign_zeroes_that_row) {
  VARResult var;
  var.p = 1;
  var.c = 0;
  var.beta = arma::mat(2, 2, arma::fill::zeros);
  var.residuals = unit::randn(4, 2, 5);
  BootstrapPlan plan;
  plan.scheme_kind = 1;
  // One sign row per residual row, one column per replicate. With beta zero and no intercept,
  // replicate r's row t + 1 is residual row t times wild_sign(t, r). Column 0's zero zeroes row 2,
  // and column 1's zero zeroes row 4.
  plan.wild_sign = arma::mat{{1, -1}, {0, 1}, {-1, 1}, {1, 0}};
  const arma::mat y = unit::randn(5, 2, 6);
  const arma::mat r0 = fBootstrapVAR_cpp(y, var, plan, 0, nullptr);
  CHECK_ALL_NEAR(arma::rowvec(r0.row(1)), arma::rowvec(var.residuals.row(0)), 0.0);
  CHECK_ALL_NEAR(arma::rowvec(r0.row(2)), arma::rowvec(2, arma::fill::zeros), 0.0);
  CHECK_ALL_NEAR(arma::rowvec(r0.row(3)), arma::rowvec(-var.residuals.row(2)), 0.0);
  const arma::mat r1 = fBootstrapVAR_cpp(y, var, plan, 1, nullptr);
  CHECK_ALL_NEAR(arma::rowvec(r1.row(4)), arma::rowvec(2, arma::fill::zeros), 0.0);
}

namespace {

// Residuals of resid(lm(z ~ own lags + lags of X)) with the lags built by embed(), in the embedded R.
arma::vec clean_instrument_in_r(const arma::vec& z, int p, const arma::mat& X) {
  Rcpp::Environment env = Rcpp::Environment::global_env();
  env.assign("z_", Rcpp::wrap(arma::vec(z)));
  env.assign("X_", Rcpp::wrap(X));
  env.assign("p_", p);
  const char* code =
      "{ e <- embed(cbind(z_, X_), p_ + 1); own <- e[, 1]; lags <- e[, -(1:(ncol(X_) + 1))];"
      "  as.numeric(resid(lm(own ~ lags))) }";
  Rcpp::Function parse("parse"), eval("eval");
  Rcpp::ExpressionVector expr = parse(Rcpp::Named("text") = code);
  return Rcpp::as<arma::vec>(eval(expr[0], env));
}

}  // namespace

TEST(clean_instrument_equals_lm_residuals_on_embedded_lags) {
  const arma::mat X = unit::randn(60, 3, 21);
  const arma::vec z = unit::randn(60, 1, 22).col(0) + 0.5 * X.col(1);
  for (int p : {1, 2, 4}) {
    const arma::vec got = fCleanInstrument_cpp(z, p, X);
    // The first p observations are used up as lags.
    CHECK_EQ(got.n_elem, 60u - p);
    CHECK_ALL_NEAR(got, clean_instrument_in_r(z, p, X), 1e-10);
    CHECK_NEAR(arma::accu(got), 0.0, 1e-10);  // the intercept makes the residuals sum to zero
  }
}

TEST(clean_instrument_of_its_own_linear_function_is_zero_and_shapes_are_checked) {
  const arma::mat X = unit::randn(30, 2, 23);
  arma::vec z(30);
  z(0) = 1.0;
  // z follows an exact AR(1) with intercept, so the regression fits it perfectly and the residuals
  // vanish.
  for (arma::uword t = 1; t < 30; ++t) z(t) = 0.3 + 0.8 * z(t - 1);  // intercept plus own first lag
  const arma::vec got = fCleanInstrument_cpp(z, 1, X);
  CHECK(arma::abs(got).max() < 1e-10);
  CHECK_THROWS(fCleanInstrument_cpp(arma::vec(20, arma::fill::ones), 1, X));  // z shorter than X
  CHECK_THROWS(fCleanInstrument_cpp(arma::vec(31, arma::fill::ones), 1, X));  // z longer than X
  // A constant z makes its own lag collinear with the intercept, so the regression is singular and
  // must throw.
  CHECK_THROWS(fCleanInstrument_cpp(arma::vec(30, arma::fill::ones), 1, X));  // constant: singular
}

namespace {

RemoveBiasResult remove_bias_ar1(double a, double abar) {
  // A scalar AR(1): a 1 x 1 coefficient, no intercept (c = 0), lag order 1.
  return fRemoveBias_cpp(arma::mat(1, 1, arma::fill::value(a)), 0, 1, arma::mat(1, 1, arma::fill::value(abar)));
}

}  // namespace

TEST(bias_shrinkage_table) {
  struct Case {
    double a, abar, corrected;
    int count;
  };
  // Expected values follow a + t * (a - abar), with t falling by 0.01 from 1 at each count. Count
  // 99 gives t = 0.02 and 0.99 + 0.02 * 0.49 = 0.9998. The full step in the fourth row, 1.0003, is
  // not stationary, so t = 0.99 is used. Count 101 reaches t = 0.
  const Case cases[] = {
      {0.5, 0.45, 0.55, 1},      // full correction
      {0.99, 0.50, 0.9998, 99},  // shrinks until t = 0.02
      {1.0, 0.9, 1.0, 1},        // non-stationary estimate left alone
      {0.95, 0.8997, 0.95 + 0.99 * 0.0503, 2},  // stationary at the first shrinkage step
      {0.999, 0.0, 0.999, 101},  // never stationary: uncorrected after the last step
      {0.9, 0.9, 0.9, 1},        // no bias
  };
  for (const Case& c : cases) {
    const RemoveBiasResult r = remove_bias_ar1(c.a, c.abar);
    CHECK_NEAR(r.coef(0, 0), c.corrected, 1e-12);
    CHECK_EQ(r.count, c.count);
  }
}

TEST(bias_correction_applies_to_the_transposed_coefficients_only) {
  // N = 2, c = 1, p = 1: the intercept row is corrected like the others but does not enter the
  // companion matrix.
  const arma::mat beta = {{1.0, -1.0}, {0.3, 0.1}, {0.2, 0.4}};  // K x N
  // Abar has the transposed N x K shape and sits 0.01 below beta', so the correction adds 0.01 to
  // every entry. An Abar in beta's own 3 x 2 shape throws.
  const arma::mat Abar = beta.t() - 0.01;
  const RemoveBiasResult r = fRemoveBias_cpp(beta, 1, 1, Abar);
  CHECK_EQ(r.count, 1);
  CHECK_ALL_NEAR(r.coef, arma::mat(beta.t() + 0.01), 1e-15);
  CHECK_THROWS(fRemoveBias_cpp(beta, 1, 1, arma::mat(3, 2, arma::fill::zeros)));
}

TEST(max_companion_modulus_complex_roots_and_higher_order) {
  // A = [[0.5, -0.6], [0.6, 0.5]] has roots 0.5 +- 0.6i, modulus sqrt(0.61).
  const arma::mat A = {{0.5, -0.6}, {0.6, 0.5}};
  // With no intercept and p = 1, the coefficient matrix is the transpose of the companion matrix
  // A.
  CHECK_NEAR(fMaxCompanionModulus_cpp(A.t(), 0, 1), std::sqrt(0.61), 1e-12);
  // VAR(2) with intercept and an exogenous row: against R's eigen() of the companion matrix.
  arma::mat beta = 0.3 * unit::randn(1 + 2 * 2 + 1, 2, 31);
  Rcpp::Environment env = Rcpp::Environment::global_env();
  const arma::mat lags = beta.rows(1, 4);
  arma::mat F(4, 4, arma::fill::zeros);
  F.rows(0, 1) = lags.t();
  F(2, 0) = 1.0;
  F(3, 1) = 1.0;
  env.assign("F_", Rcpp::wrap(F));
  Rcpp::Function parse("parse"), eval("eval");
  Rcpp::ExpressionVector expr = parse(Rcpp::Named("text") = "max(Mod(eigen(F_, only.values = TRUE)$values))");
  const double ref = Rcpp::as<double>(eval(expr[0], env));
  CHECK_NEAR(fMaxCompanionModulus_cpp(beta, 1, 2), ref, 1e-12);
}

namespace {

// An identification step that reports an approximate solve in the draws whose first intercept is
// positive; the responses are the recursive ones of the re-estimate.
struct SomeDrawsApproximate {
  // Success is the Cholesky flag, the responses are written into resp, and draws with a positive
  // first intercept are marked approximate.
  bool operator()(const VARResult& est, const arma::cube& wold, double* resp, bool& approximate) const {
    bool ok = false;
    const arma::mat P = fLowerChol_cpp(est.sigma, &ok);
    fCholeskyIRF_into_cpp(wold, P, resp);
    approximate = est.beta(0, 0) > 0.0;
    return ok;
  }
};

}  // namespace

TEST(scheme_frame_reports_approximate_draws_after_the_region) {
  // warn = 2 turns R warnings into errors, so the report about approximate draws ends the run as a
  // longjump whose text geterrmessage returns. The seed fixes the draws.
  unit::r_eval("set.seed(5); options(warn = 2, show.error.messages = FALSE)");
  const arma::mat y = unit::randn(80, 2, 41);
  const VARResult var = fVAR_cpp(y, 1, 1, nullptr);
  const SchemeFrameSpec spec{"residual", "test", "fTestBootstrap", 2, nullptr};
  std::string message;
  try {
    fRunSchemeBootstrap_cpp(y, var, 20, 2, 90, 68, nullptr, 2, false, spec, SomeDrawsApproximate{});
  } catch (const Rcpp::LongjumpException&) {
    message = Rcpp::as<std::string>(unit::r_eval("geterrmessage()"));
  }
  // Restored after the try so later cases run with normal R options.
  unit::r_eval("options(warn = 0, show.error.messages = TRUE)");
  // The number of approximate draws is not fixed here, so only the text around it is matched.
  CHECK(message.find("fTestBootstrap: the identification system was singular in ") != std::string::npos);
  CHECK(message.find(" of 20 bootstrap draws; their responses rest on the matrix library's approximate "
                     "(least-squares) solution.") != std::string::npos);
}
