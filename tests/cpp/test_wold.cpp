/*
 * Checks fWoldIRF_into_cpp, which writes impulse responses into a caller's cube, keeping its
 * memory when the shape already fits, reshaping otherwise, and leaving it untouched when beta is
 * too short; fWoldIRF_cpp must match it using a VARResult's own c and p.
 */
#include "unit.h"
#include "core/core.h"

TEST(wold_into_reuses_a_cube_of_the_right_shape_and_reshapes_others) {
  // With c = 1, p = 2 and N = 3, beta needs 1 + 3 * 2 = 7 rows; horizon 6 gives 7 slices, 0
  // through 6.
  arma::mat beta = 0.3 * unit::randn(1 + 3 * 2, 3, 41);
  arma::cube out(3, 3, 7);
  out.fill(123.0);
  const double* mem = out.memptr();
  fWoldIRF_into_cpp(beta, 1, 2, 6, out);
  CHECK(out.memptr() == mem);
  const arma::cube first = out;
  fWoldIRF_into_cpp(beta, 1, 2, 6, out);
  CHECK(out.memptr() == mem);
  CHECK_ALL_NEAR(out, first, 0.0);

  arma::cube other(3, 3, 6);
  fWoldIRF_into_cpp(beta, 1, 2, 6, other);
  CHECK_EQ(other.n_slices, 7u);
  CHECK_ALL_NEAR(other, first, 0.0);
}

TEST(wold_too_short_beta_fails_before_touching_the_output) {
  arma::mat beta = unit::randn(4, 2, 42);  // c = 1, p = 2 needs 5 rows
  arma::cube out(2, 2, 3);
  out.fill(7.0);
  CHECK_THROWS(fWoldIRF_into_cpp(beta, 1, 2, 2, out));
  CHECK_EQ(out.n_slices, 3u);
  CHECK(arma::all(arma::vectorise(out) == 7.0));
}

TEST(wold_from_a_var_result_uses_its_c_and_p) {
  arma::mat y = unit::randn(60, 2, 43);
  arma::mat e = unit::randn(60, 1, 44);
  VARResult est = fVAR_cpp(y, 3, 1, &e);
  arma::cube direct;
  fWoldIRF_into_cpp(est.beta, 1, 3, 5, direct);
  CHECK_ALL_NEAR(fWoldIRF_cpp(est, 5), direct, 0.0);
  // slice 1 is A_1, the transpose of the first lag block
  CHECK_ALL_NEAR(direct.slice(1), arma::mat(est.beta.rows(1, 2).t()), 0.0);
}
