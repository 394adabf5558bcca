/*
 * Tests the building of VAR designs and the normal-inverse-Wishart posterior.
 * fNIWPosteriorPrep_cpp turns estimates into a prepared posterior, and fNIWPosteriorDraw_cpp takes
 * draws from it, using the caller's random generator, scratch space and output matrices. The draws
 * are compared value by value against the same generator stream drawn by hand, to check both the
 * formulas and the order in which random numbers are used. The last tests check that output
 * storage is reused across draws and that preparation rejects bad input with exact messages.
 */
#include "unit.h"
#include "core/core.h"

#include <cmath>
#include <string>

namespace {

// Returns the message thrown by the preparation, or an empty string when preparation succeeds.
std::string prep_error(const arma::mat& beta, const arma::mat& sigma, const arma::mat& XtX, int nu) {
  try {
    fNIWPosteriorPrep_cpp(beta, sigma, XtX, nu);
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

}  // namespace

TEST(var_design_hand_case_with_intercept_lags_and_long_exog) {
  arma::mat y = {{1, 10}, {2, 20}, {3, 30}, {4, 40}, {5, 50}};
  arma::mat e = arma::linspace(100, 600, 6);  // one extra row, ignored
  arma::mat Y, X;
  // With two lags and an intercept, each row of X is 1, y at t-1, y at t-2, then the exogenous row
  // t. For t = 2 that gives 1, (2, 20), (1, 10), 300.
  fVARDesign_cpp(y, 2, 1, e, Y, X);
  arma::mat X_expected = {{1, 2, 20, 1, 10, 300}, {1, 3, 30, 2, 20, 400}, {1, 4, 40, 3, 30, 500}};
  CHECK_ALL_NEAR(X, X_expected, 0.0);
  CHECK_ALL_NEAR(Y, arma::mat(y.rows(2, 4)), 0.0);
  // without intercept and exogenous columns; Y may be y itself
  arma::mat yy = y;
  // The output Y is passed as the same object as the input, so aliasing must still give the
  // shifted rows.
  fVARDesign_cpp(yy, 1, 0, arma::mat(), yy, X);
  CHECK_EQ(X.n_cols, 2u);
  CHECK_ALL_NEAR(X, arma::mat(y.rows(0, 3)), 0.0);
  CHECK_ALL_NEAR(yy, arma::mat(y.rows(1, 4)), 0.0);
  // Four exogenous rows are fewer than the five rows of y, so the call throws.
  CHECK_THROWS(fVARDesign_cpp(y, 1, 1, arma::mat(4, 1, arma::fill::ones), Y, X));
}

TEST(posterior_draw_univariate_closed_form_and_draw_order) {
  const double beta_hat = 0.7, sigma_hat = 2.0, xtx = 4.0;
  const int nu = 9;
  auto scalar = [](double v) { return arma::mat(1, 1, arma::fill::value(v)); };
  NIWPosterior post = fNIWPosteriorPrep_cpp(scalar(beta_hat), scalar(sigma_hat), scalar(xtx), nu);
  // The values are sqrt(9 * 2) = sqrt(18) for the scaled covariance root and 1 / sqrt(4) = 0.5 for
  // the inverse root of X'X.
  CHECK_NEAR(post.chol_S(0, 0), std::sqrt(nu * sigma_hat), 1e-14);
  CHECK_NEAR(post.inv_chol_XtX(0, 0), 0.5, 1e-15);
  for (std::uint64_t seed : {0ULL, 5ULL, 123456789ULL}) {
    quorvex::RNG rng(seed), ref(seed);
    NIWScratch scratch;
    arma::mat M, Sigma, B;
    fNIWPosteriorDraw_cpp(post, rng, scratch, M, Sigma, B);
    // The reference draws the gamma variate first and then the normal, mirroring the order the
    // draw must use.
    const double w = std::sqrt(2.0 * ref.gamma(nu * 0.5));
    const double z = ref.normal();
    const double m = std::sqrt(nu * sigma_hat) / w;
    CHECK_NEAR(scratch.W(0, 0), w, 1e-14);
    CHECK_NEAR(M(0, 0), m, 1e-13);
    CHECK_NEAR(Sigma(0, 0), nu * sigma_hat / (w * w), 1e-12);
    CHECK_NEAR(B(0, 0), beta_hat + 0.5 * z * m, 1e-13);
    CHECK_NEAR(scratch.Z(0, 0), z, 0.0);
    // Equal generator states show that the draw used exactly one gamma and one normal.
    CHECK_EQ(rng.state[0], ref.state[0]);
    CHECK_EQ(rng.has_spare, ref.has_spare);
  }
}

TEST(posterior_draw_bartlett_rows_and_identities) {
  // N = 3, K = 4, nu = N + 1: the last diagonal is the root of a chi-square with 2 degrees of freedom.
  arma::mat A = unit::randn(6, 4, 61);
  arma::mat XtX = A.t() * A;
  arma::mat S = unit::randn(5, 3, 62);
  arma::mat sigma = S.t() * S / 5.0;
  arma::mat beta = unit::randn(4, 3, 63);
  NIWPosterior post = fNIWPosteriorPrep_cpp(beta, sigma, XtX, 4);
  quorvex::RNG rng(17), ref(17);
  NIWScratch scratch;
  arma::mat M, Sigma, B;
  fNIWPosteriorDraw_cpp(post, rng, scratch, M, Sigma, B);
  // the same stream, drawn by hand in the documented order
  arma::mat W(3, 3, arma::fill::zeros);
  // W is lower triangular and filled row by row: a chi root on the diagonal, with degrees of
  // freedom nu - j, then the normals to its left.
  for (int j = 0; j < 3; ++j) {
    W(j, j) = std::sqrt(2.0 * ref.gamma((4.0 - j) * 0.5));
    for (int i = 0; i < j; ++i) W(j, i) = ref.normal();
  }
  CHECK_ALL_NEAR(scratch.W, W, 0.0);
  arma::mat Z(4, 3);
  // A range loop over an Armadillo matrix runs in column-major order, which sets the order of the
  // Z draws.
  for (double& z : Z) z = ref.normal();
  CHECK_ALL_NEAR(scratch.Z, Z, 0.0);
  CHECK_ALL_NEAR(arma::mat(scratch.W * scratch.W_inv), arma::mat(arma::eye(3, 3)), 1e-12);
  CHECK_ALL_NEAR(arma::mat(M * M.t()), Sigma, 1e-12);
  // Sigma = nu sigma_hat^(1/2) (W W')^-1 sigma_hat^(1/2)' and B = beta + R^-1 Z M'
  arma::mat L = arma::chol(4.0 * sigma, "lower");
  CHECK_ALL_NEAR(Sigma, arma::mat(L * arma::inv(W * W.t()) * L.t()), 1e-10);
  arma::mat R = arma::chol(XtX);
  // Multiplying by the upper Cholesky factor R of X'X undoes its inverse, leaving Z M'.
  CHECK_ALL_NEAR(arma::mat(R * (B - beta)), arma::mat(Z * M.t()), 1e-10);
  CHECK(Sigma.is_symmetric(0.0));
}

TEST(posterior_draw_reuses_caller_storage) {
  arma::mat A = unit::randn(30, 5, 64);
  NIWPosterior post = fNIWPosteriorPrep_cpp(unit::randn(5, 2, 65), arma::mat{{1, 0.3}, {0.3, 2}},
                                            A.t() * A, 25);
  NIWScratch scratch;
  arma::mat M, Sigma, B;
  quorvex::RNG first(1);
  fNIWPosteriorDraw_cpp(post, first, scratch, M, Sigma, B);
  const double* ptrs[] = {scratch.W.memptr(), scratch.W_inv.memptr(), scratch.Z.memptr(),
                          scratch.Z_scaled.memptr(), M.memptr(), Sigma.memptr(), B.memptr()};
  for (int d = 2; d < 6; ++d) {
    quorvex::RNG rng(d);
    fNIWPosteriorDraw_cpp(post, rng, scratch, M, Sigma, B);
  }
  const double* after[] = {scratch.W.memptr(), scratch.W_inv.memptr(), scratch.Z.memptr(),
                           scratch.Z_scaled.memptr(), M.memptr(), Sigma.memptr(), B.memptr()};
  // Same-size draws must keep every buffer at its address, meaning no reallocation takes place.
  for (int k = 0; k < 7; ++k) CHECK(ptrs[k] == after[k]);
}

TEST(posterior_preparation_errors) {
  arma::mat A = unit::randn(20, 3, 66);
  arma::mat XtX = A.t() * A;
  arma::mat beta = unit::randn(3, 2, 67);
  arma::mat sigma = {{1, 0.2}, {0.2, 1}};
  // nu must exceed the number of variables: 2 fails for two variables, while 3 passes.
  CHECK_EQ(prep_error(beta, sigma, XtX, 2),
           "Posterior draws require nobs > nvar; the inverse-Wishart degrees of freedom (2) are too "
           "few for 2 variables.");
  CHECK_EQ(prep_error(beta, sigma, XtX, 3), "");
  CHECK_EQ(prep_error(beta, sigma, XtX.submat(0, 0, 1, 1), 10),
           "XtX and beta_hat have incompatible dimensions.");
  // The matrix with rows (1, 2) and (2, 1) has a negative eigenvalue, so it is not positive
  // definite.
  CHECK_EQ(prep_error(beta, arma::mat{{1, 2}, {2, 1}}, XtX, 10),
           "The residual covariance matrix is not positive definite.");
  arma::mat sigma_nan = sigma;
  sigma_nan(1, 1) = arma::datum::nan;
  CHECK_EQ(prep_error(beta, sigma_nan, XtX, 10),
           "The residual covariance matrix is not positive definite.");
  // a duplicated column: singular up to rounding, which a plain Cholesky may accept
  arma::mat D = unit::randn(20, 3, 68);
  D.col(2) = D.col(1) * 3.1;
  arma::mat XtX_singular = D.t() * D;
  CHECK_EQ(prep_error(beta, sigma, XtX_singular, 10),
           "X'X is not positive definite; the VAR design is rank deficient.");
  // The negated X'X is negative definite, and it gets the same message as the rank-deficient
  // design.
  CHECK_EQ(prep_error(beta, sigma, -XtX, 10),
           "X'X is not positive definite; the VAR design is rank deficient.");
}
