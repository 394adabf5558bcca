#include "unit.h"
#include "core/core.h"

#include <cmath>

TEST(stability_overloads_take_the_intercept_flag_before_the_lag_order) {
  // y_t = 5 + 0.5 y_{t-1} + 0.3 y_{t-2}: the companion eigenvalues are the roots of z^2 - 0.5 z - 0.3.
  VARResult var;
  var.beta = arma::mat{5.0, 0.5, 0.3}.t();
  var.c = 1;
  var.p = 2;
  const double modulus = (0.5 + std::sqrt(0.25 + 1.2)) / 2.0;
  CHECK_NEAR(fCheckStability_cpp(var).max_modulus, modulus, 1e-14);
  CHECK_NEAR(fCheckStability_cpp(var.beta, 1, 2).max_modulus, modulus, 1e-14);
  CHECK(fCheckStability_cpp(var).stable);
  CompanionMatrixResult comp = fCompanionMatrix_cpp(var.beta, 1, 2);
  arma::mat expected = {{0.5, 0.3}, {1.0, 0.0}};
  CHECK_ALL_NEAR(comp.comp, expected, 0.0);
  CHECK_EQ(comp.N, 1);
  // a complex pair a +- bi has modulus sqrt(a^2 + b^2)
  arma::mat rotation = {{0.3, -0.4}, {0.4, 0.3}};
  CHECK_NEAR(fCheckStability_cpp(arma::mat(rotation.t()), 0, 1).max_modulus, 0.5, 1e-15);
}
