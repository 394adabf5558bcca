#include "unit.h"
#include "core/solve.h"

#include <cmath>

namespace {

// Largest relative error of x against the expected solution, element by element.
double max_relative_error(const arma::mat& x, const arma::mat& expected) {
  double worst = 0.0;
  for (arma::uword i = 0; i < x.n_elem; ++i) worst = std::max(worst, std::abs(x[i] / expected[i] - 1.0));
  return worst;
}

}  // namespace

TEST(solve_equilibrated_keeps_the_default_solve_of_a_regular_system) {
  const arma::mat A = {{4, 1, 0}, {1, 3, 1}, {0, 1, 2}};
  const arma::mat B = {{1, 0}, {2, 1}, {3, -1}};
  arma::mat X;
  bool approximate = true;
  CHECK(solve_equilibrated(X, A, B, &approximate));
  CHECK(!approximate);
  CHECK(arma::approx_equal(X, arma::mat(arma::solve(A, B)), "absdiff", 0.0));
  // Least squares: the default solve's answer as well.
  const arma::mat Xr = unit::randn(20, 3, 11), y = unit::randn(20, 1, 12);
  CHECK(solve_equilibrated(X, Xr, y, &approximate));
  CHECK(arma::approx_equal(X, arma::mat(arma::solve(Xr, y)), "absdiff", 0.0));
}

TEST(solve_equilibrated_solves_badly_scaled_regular_systems) {
  // Each system is regular after scaling but singular to the default solve; its solution is known.
  struct Case {
    const char* name;
    arma::mat A;
    arma::vec x;
    SystemForm form;
  };
  const arma::mat A0 = {{2, 1, 0}, {1, 3, 1}, {0, 1, 4}};
  const arma::mat L0 = {{2, 0, 0}, {1, 3, 0}, {-1, 1, 4}};
  const arma::mat D = arma::diagmat(arma::vec{1e-120, 1.0, 1e120});
  const arma::mat Dc = arma::diagmat(arma::vec{1e100, 1.0, 1e-100});
  const std::vector<Case> cases = {
      {"diagonal 1e+-150", arma::diagmat(arma::vec{1e150, 1e-150, 1.0}), {1.0, 2.0, 3.0}, SystemForm::general},
      {"rows", D * A0, {1.0, -1.0, 2.0}, SystemForm::general},
      {"columns", A0 * Dc, {1e-100, -1.0, 2e100}, SystemForm::general},
      {"variables in different units", D * A0 * D, {1e120, -1.0, 2e-120}, SystemForm::general},
      {"lower triangular", D * L0, {3.0, 1.0, -1.0}, SystemForm::lower_triangular}};
  for (const Case& c : cases) {
    const arma::vec b = c.A * c.x;
    arma::mat plain;
    CHECK(!arma::solve(plain, c.A, b, arma::solve_opts::no_approx));  // the default solve calls it singular
    arma::mat X;
    bool approximate = true;
    CHECK(solve_equilibrated(X, c.A, b, &approximate, c.form));
    CHECK(!approximate);
    if (max_relative_error(X, c.x) > 1e-14) unit::fail(__FILE__, __LINE__, c.name);
  }
}

TEST(solve_equilibrated_least_squares_does_not_depend_on_column_units) {
  // [1 | z] and [1 | z 1e-16]: the slope moves by 1e16, the intercept not at all.
  const arma::vec z = unit::randn(40, 1, 21), y = 0.5 + 2.0 * z + unit::randn(40, 1, 22);
  const arma::mat X = arma::join_rows(arma::ones<arma::vec>(40), z);
  arma::mat b_ref, b_scaled;
  bool approximate = true;
  CHECK(solve_equilibrated(b_ref, X, y, &approximate));
  const arma::mat Xs = arma::join_rows(arma::ones<arma::vec>(40), z * 1e-16);
  CHECK(solve_equilibrated(b_scaled, Xs, y, &approximate));
  CHECK(!approximate);
  CHECK_NEAR(b_scaled(0), b_ref(0), 1e-13);
  CHECK_NEAR(b_scaled(1) * 1e-16 / b_ref(1), 1.0, 1e-13);
}

TEST(solve_equilibrated_approximates_only_a_truly_singular_system) {
  // The second row is twice the first, in units 1e100 apart: singular at any scale. b lies in the range
  // of A, so the approximate answer still solves the system.
  const arma::mat A = {{1e100, 2e100, 3e100}, {2.0, 4.0, 6.0}, {1e-50, 0.0, 1e-50}};
  const arma::vec b = A * arma::vec{1.0, 1.0, 1.0};
  arma::mat X;
  bool approximate = false;
  CHECK(solve_equilibrated(X, A, b, &approximate));
  CHECK(approximate);
  const arma::vec residual = A * X - b;
  for (arma::uword i = 0; i < 3; ++i) CHECK(std::abs(residual(i)) <= 1e-12 * std::abs(b(i)));
  // Nothing to solve with: no solution at all.
  const arma::mat nan_A = {{1.0, arma::datum::nan}, {0.0, 1.0}};
  CHECK(!solve_equilibrated(X, nan_A, arma::vec{1.0, 1.0}, &approximate));
}

TEST(design_full_rank_names_the_first_column_without_a_share) {
  // Column 2 repeats column 0 at another scale; the decision and the column named do not move with the
  // columns' scales.
  arma::mat X = unit::randn(30, 3, 11);
  X.col(2) = -1e9 * X.col(0);
  arma::mat Q, R;
  CHECK(arma::qr_econ(Q, R, X));
  arma::uword dependent = 99;
  CHECK(!design_full_rank(R, 30, 3, &dependent));
  CHECK(dependent == 2);
  dependent = 99;
  CHECK(!design_full_rank(R * arma::diagmat(arma::vec({1e150, 1.0, 1e-150})), 30, 3, &dependent));
  CHECK(dependent == 2);
  // A combination at very different scales before its parts: each keeps a share of rounding size, the
  // condition of the unit-column factor fails, and no single column is named.
  arma::mat B = unit::randn(30, 2, 12);
  arma::mat Y = arma::join_horiz(B.col(0) + 1e-6 * B.col(1), B);
  CHECK(arma::qr_econ(Q, R, Y));
  CHECK(!design_full_rank(R, 30, 3, &dependent));
  CHECK(dependent == 3);
  CHECK(arma::qr_econ(Q, R, B));
  CHECK(design_full_rank(R, 30, 2, &dependent));
}

TEST(pinv_equilibrated_keeps_the_default_pseudo_inverse_where_it_keeps_every_direction) {
  const arma::mat A = unit::randn(30, 4, 21);
  const arma::mat G = A.t() * A;
  arma::mat P;
  CHECK(pinv_equilibrated(P, A));
  CHECK(arma::approx_equal(P, arma::mat(arma::pinv(A)), "absdiff", 0.0));
  CHECK(pinv_equilibrated(P, G, PinvForm::gram));
  CHECK(arma::approx_equal(P, arma::mat(arma::pinv(G)), "absdiff", 0.0));
  // A truly collinear matrix keeps the default pseudo-inverse: no scaling gains a direction.
  arma::mat collinear = A;
  collinear.col(3) = 2.0 * collinear.col(0) - collinear.col(1);
  CHECK(pinv_equilibrated(P, collinear));
  CHECK(arma::approx_equal(P, arma::mat(arma::pinv(collinear)), "absdiff", 0.0));
}

TEST(pinv_equilibrated_inverts_columns_in_very_different_units) {
  // Columns of A D and the Gram matrix D A'A D: the default pseudo-inverse drops the small columns'
  // directions, the equilibrated one gives D^-1 pinv(A) and D^-1 (A'A)^-1 D^-1.
  const arma::mat A = unit::randn(40, 3, 31);
  for (const double s : {1e-9, 1e-12, 1e-100}) {
    const arma::vec d = {1.0, s, 1.0 / s};
    const arma::mat AD = A * arma::diagmat(d);
    arma::mat P;
    CHECK(arma::rank(arma::mat(arma::pinv(AD))) < 3);
    CHECK(pinv_equilibrated(P, AD));
    const arma::mat expected = arma::diagmat(1.0 / d) * arma::pinv(A);
    CHECK(max_relative_error(P, expected) < 1e-10);
    const arma::mat G = AD.t() * AD;
    CHECK(pinv_equilibrated(P, G, PinvForm::gram));
    const arma::mat expected_gram = arma::diagmat(1.0 / d) * arma::inv_sympd(A.t() * A) * arma::diagmat(1.0 / d);
    CHECK(max_relative_error(P, expected_gram) < 1e-10);
  }
}
