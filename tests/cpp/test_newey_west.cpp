#include "unit.h"
#include "core/core.h"

#include <cmath>
#include <limits>
#include <string>

namespace {

bool sandwich_available() {
  return Rcpp::as<bool>(unit::r_eval("suppressWarnings(requireNamespace('sandwich', quietly = TRUE))"));
}

// Scores of a regression with AR(1) errors simulated in R, and sandwich's meat of them times n.
struct ScoreCase {
  arma::mat S;
  arma::mat reference;
};

ScoreCase sandwich_case(int seed, int n, int k, double rho, int L, bool prewhite) {
  const std::string code =
      "local({ set.seed(" + std::to_string(seed) + "); n <- " + std::to_string(n) + "; k <- " +
      std::to_string(k) + "; L <- " + std::to_string(L) +
      "\n X <- matrix(rnorm(n * (k - 1)), n, k - 1)\n"
      " e <- as.numeric(stats::filter(rnorm(n), " + std::to_string(rho) +
      ", method = 'recursive'))\n"
      " y <- drop(X %*% seq_len(k - 1)) + e\n fit <- lm(y ~ X)\n"
      " M <- sandwich::meatHAC(fit, weights = 1 - (0:L) / (L + 1), prewhite = " +
      (prewhite ? std::string("1") : std::string("FALSE")) +
      ", adjust = FALSE) * n\n"
      " S <- unname(sandwich::estfun(fit))\n"
      " radius <- if (" + (prewhite ? std::string("TRUE") : std::string("FALSE")) +
      ") max(Mod(eigen(t(qr.solve(S[-n, , drop = FALSE], S[-1, , drop = FALSE])))$values)) else 0\n"
      " list(S = S, M = unname(M), radius = radius) })";
  Rcpp::List res(unit::r_eval(code));
  if (prewhite && Rcpp::as<double>(res["radius"]) > 0.97)
    unit::fail(__FILE__, __LINE__, "fixture: score VAR(1) radius above 0.97");
  return {Rcpp::as<arma::mat>(res["S"]), Rcpp::as<arma::mat>(res["M"])};
}

// Regression scores [u, x u, z u] of simulated data whose errors and regressors follow AR(1)s with
// coefficient rho, the inverse cross-product of the design, and the prewhitened meat written with base R
// in the orthonormal basis Q of the scores' columns (S = Q R): the VAR(1) of Q, its singular values capped
// at 0.97 when its spectral radius exceeds 0.97, recoloured and mapped back by R.
struct BasisCase {
  arma::mat S;
  arma::mat bread;
  arma::mat reference;
  double raw_radius;  // spectral radius of the VAR(1) of the raw scores
};

BasisCase orthonormal_basis_case(int seed, double rho, int L) {
  const std::string code =
      "local({ set.seed(" + std::to_string(seed) + "); n <- 160; rho <- " + std::to_string(rho) +
      "; L <- " + std::to_string(L) +
      "\n ar <- function() as.numeric(stats::filter(rnorm(n), rho, method = 'recursive'))\n"
      " X <- cbind(1, ar(), ar()); u <- ar(); S <- X * u\n"
      " radius <- function(B) max(Mod(eigen(B, only.values = TRUE)$values))\n"
      " q <- qr(S); Q <- qr.Q(q); R <- qr.R(q); stopifnot(identical(q$pivot, 1:3))\n"
      " A <- t(qr.solve(Q[-n, ], Q[-1, ]))\n"
      " if (radius(A) > 0.97) { s <- svd(A); A <- s$u %*% diag(pmin(s$d, 0.97)) %*% t(s$v) }\n"
      " E <- Q[-1, ] - Q[-n, ] %*% t(A); M <- crossprod(E)\n"
      " for (j in seq_len(L)) {\n"
      "   G <- crossprod(E[-(1:j), ], E[1:(n - 1 - j), ]); M <- M + (L - j + 1) / (L + 1) * (G + t(G)) }\n"
      " D <- solve(diag(3) - A)\n"
      " list(S = S, bread = solve(crossprod(X)), M = t(R) %*% D %*% M %*% t(D) %*% R,\n"
      "      raw = radius(t(qr.solve(S[-n, ], S[-1, ])))) })";
  Rcpp::List res(unit::r_eval(code));
  return {Rcpp::as<arma::mat>(res["S"]), Rcpp::as<arma::mat>(res["bread"]), Rcpp::as<arma::mat>(res["M"]),
          Rcpp::as<double>(res["raw"])};
}

// Relative difference in the largest magnitude of the expected matrix.
double relative_difference(const arma::mat& got, const arma::mat& expected) {
  return arma::abs(got - expected).max() / arma::abs(expected).max();
}

}  // namespace

TEST(nw_bartlett_weights_fall_linearly) {
  const double expected[] = {0.8, 0.6, 0.4, 0.2};
  for (int j = 1; j <= 4; ++j) CHECK_NEAR(se_bartlett_weight_cpp(j, 4), expected[j - 1], 1e-15);
  CHECK_NEAR(se_bartlett_weight_cpp(1, std::numeric_limits<int>::max()), 1.0, 1e-9);
}

TEST(nw_scalar_hand_case) {
  // u = (1, -1, 2), L = 1: 6 + 2 * 0.5 * (-1 - 2) = 3.
  const double u[] = {1.0, -1.0, 2.0};
  CHECK_NEAR(se_newey_west_lrv_cpp(u, 3, 1), 3.0, 1e-15);
  CHECK_NEAR(se_newey_west_lrv_cpp(u, 3, 0), 6.0, 1e-15);
  CHECK_NEAR(se_newey_west_lrv_cpp(u, 3, -2), 6.0, 1e-15);
  // L = 5 >= T: lags 1 and 2 with weights 5/6 and 4/6 only; lags 3..5 add nothing.
  CHECK_NEAR(se_newey_west_lrv_cpp(u, 3, 5), 6.0 + 2.0 * (5.0 / 6.0) * (-3.0) + 2.0 * (4.0 / 6.0) * 2.0,
             1e-14);
  CHECK_NEAR(se_newey_west_lrv_cpp(u, 0, 3), 0.0, 0.0);
  // An absurd bandwidth is cheap and adds nothing beyond the data.
  CHECK_NEAR(se_newey_west_lrv_cpp(u, 3, std::numeric_limits<int>::max()), 6.0 - 6.0 + 4.0, 1e-6);
}

TEST(nw_joint_sums_match_the_meat_of_two_columns) {
  const arma::mat S = unit::randn(40, 2, 11);
  for (int L : {0, 1, 3, 39, 60}) {
    double suu = 0, svv = 0, suv = 0;
    se_newey_west_lrv2_cpp(S.colptr(0), S.colptr(1), 40, L, suu, svv, suv);
    const arma::mat M = se_newey_west_meat_cpp(S, L);
    CHECK_NEAR(suu, M(0, 0), 1e-11);
    CHECK_NEAR(svv, M(1, 1), 1e-11);
    CHECK_NEAR(suv, M(0, 1), 1e-11);
    CHECK_NEAR(suu, se_newey_west_lrv_cpp(S.colptr(0), 40, L), 1e-11);
    // u = v: all three sums are the scalar long-run sum.
    double a = 0, b = 0, c = 0;
    se_newey_west_lrv2_cpp(S.colptr(0), S.colptr(0), 40, L, a, b, c);
    const double s = se_newey_west_lrv_cpp(S.colptr(0), 40, L);
    CHECK_NEAR(a, s, 1e-11);
    CHECK_NEAR(b, s, 1e-11);
    CHECK_NEAR(c, s, 1e-11);
  }
}

TEST(nw_meat_edge_cases) {
  const arma::mat S = unit::randn(6, 3, 12);
  CHECK_ALL_NEAR(se_newey_west_meat_cpp(S, 0), arma::mat(S.t() * S), 1e-13);
  // L >= T stops at lag T - 1 with the weights of L.
  arma::mat expected = S.t() * S;
  for (int j = 1; j <= 5; ++j) {
    const arma::mat G = S.rows(j, 5).t() * S.rows(0, 5 - j);
    expected += (10.0 - j + 1) / 11.0 * (G + G.t());
  }
  const arma::mat M = se_newey_west_meat_cpp(S, 10);
  CHECK_ALL_NEAR(M, expected, 1e-12);
  CHECK(arma::approx_equal(M, M.t(), "absdiff", 0.0));
  // T = 1: s_0 s_0' whatever L is.
  const arma::mat one = S.row(2);
  CHECK_ALL_NEAR(se_newey_west_meat_cpp(one, 7), arma::mat(one.t() * one), 1e-14);
  const arma::mat empty(0, 3);
  CHECK_ALL_NEAR(se_newey_west_meat_cpp(empty, 2), arma::mat(3, 3, arma::fill::zeros), 0.0);
}

TEST(nw_meat_matches_sandwich) {
  CHECK(sandwich_available());
  for (int L : {0, 1, 4, 12}) {
    const ScoreCase c = sandwich_case(7 + L, 120, 3, 0.5, L, false);
    CHECK_ALL_NEAR(se_newey_west_cpp(c.S, L, false), c.reference, 1e-9);
  }
}

TEST(nw_prewhitened_matches_sandwich) {
  CHECK(sandwich_available());
  for (int L : {0, 2, 5}) {
    for (int k : {1, 3}) {
      const ScoreCase c = sandwich_case(30 + L + k, 150, k + 1, 0.6, L, true);
      CHECK_ALL_NEAR(se_newey_west_cpp(c.S, L, true), c.reference, 1e-9 * arma::abs(c.reference).max());
    }
  }
}

TEST(nw_prewhitening_needs_k_plus_2_rows) {
  const arma::mat S = unit::randn(4, 3, 13);  // T = k + 1
  CHECK_ALL_NEAR(se_newey_west_cpp(S, 2, true), se_newey_west_meat_cpp(S, 2), 0.0);
  const arma::mat S5 = unit::randn(5, 3, 14);  // T = k + 2
  CHECK(arma::abs(se_newey_west_cpp(S5, 2, true) - se_newey_west_meat_cpp(S5, 2)).max() > 1e-6);
  const arma::mat P = se_newey_west_cpp(S5, 2, true);
  CHECK(arma::approx_equal(P, P.t(), "reldiff", 1e-12));
}

TEST(nw_prewhitening_caps_a_single_coefficient_at_097) {
  // s = (0, 1, a): the VAR(1) coefficient is exactly a, the prewhitened residuals are (1, a - A).
  struct Case { double a; double A; };
  const Case cases[] = {{0.97, 0.97}, {0.98, 0.97}, {-0.98, -0.97}, {0.5, 0.5}};
  for (const Case& c : cases) {
    const arma::mat S = arma::vec{0.0, 1.0, c.a};
    for (int L : {0, 1}) {
      const double e1 = c.a - c.A;
      const double omega_e = 1.0 + e1 * e1 + (L == 1 ? 2.0 * 0.5 * e1 : 0.0);
      const arma::mat M = se_newey_west_cpp(S, L, true);
      CHECK_NEAR(M(0, 0), omega_e / ((1.0 - c.A) * (1.0 - c.A)), 1e-9 * omega_e / ((1.0 - c.A) * (1.0 - c.A)));
    }
  }
  // All lagged scores zero: a = 0, no recolouring.
  const arma::mat Z = arma::vec{0.0, 0.0, 3.0};
  CHECK_NEAR(se_newey_west_cpp(Z, 1, true)(0, 0), 9.0, 1e-14);
}

TEST(nw_prewhitening_non_finite_scores_fall_back_to_the_plain_meat) {
  arma::mat S = unit::randn(20, 2, 15);
  S(4, 1) = arma::datum::nan;
  const arma::mat M = se_newey_west_cpp(S, 2, true);
  CHECK(M.has_nan());
  S(4, 1) = arma::datum::inf;
  CHECK(!se_newey_west_cpp(S, 2, true).is_finite());
}

TEST(nw_sandwich_of_scores_far_from_unit_scale_stays_in_range) {
  // Score columns at 2^300, 1 and 2^-300 (a polynomial design's terms on data far from unit scale): the
  // meat alone leaves the double range, the sandwich is W^-1 (B0 meat(S0) B0) W^-1 exactly.
  const arma::mat S0 = unit::randn(60, 3, 51);
  const arma::mat G = unit::randn(3, 3, 52);
  const arma::mat B0 = G * G.t() + arma::eye(3, 3);
  const arma::vec w = {std::ldexp(1.0, 300), 1.0, std::ldexp(1.0, -300)};
  const arma::mat S = S0 * arma::diagmat(w);
  const arma::mat bread = arma::diagmat(1.0 / w) * B0 * arma::diagmat(1.0 / w);
  for (const bool prewhiten : {false, true}) {
    const arma::mat expected = arma::diagmat(1.0 / w) * (B0 * se_newey_west_cpp(S0, 3, prewhiten) * B0) *
                               arma::diagmat(1.0 / w);
    const arma::mat V = se_newey_west_sandwich_cpp(bread, S, 3, prewhiten);
    CHECK(V.is_finite());
    CHECK(arma::approx_equal(V, expected, "reldiff", 1e-10));
  }
  // Near unit scale and without prewhitening it is the plain product, bit for bit; prewhitened, the
  // product of the same factors in another order.
  const arma::mat plain = B0 * se_newey_west_cpp(S0, 3, false) * B0;
  CHECK(arma::approx_equal(se_newey_west_sandwich_cpp(B0, S0, 3, false), plain, "absdiff", 0.0));
  const arma::mat prewhitened = B0 * se_newey_west_cpp(S0, 3, true) * B0;
  CHECK(relative_difference(se_newey_west_sandwich_cpp(B0, S0, 3, true), prewhitened) < 1e-12);
}

TEST(nw_prewhitening_works_in_an_orthonormal_basis_of_the_scores) {
  // Without a cap the VAR(1) of any basis gives the same result, and the one of the raw scores is
  // sandwich's (nw_prewhitened_matches_sandwich); with one, the cap acts in the orthonormal basis.
  for (const double rho : {0.5, 0.995}) {
    const BasisCase c = orthonormal_basis_case(81, rho, 3);
    CHECK(rho < 0.9 ? c.raw_radius < 0.97 : c.raw_radius > 0.97);
    CHECK(relative_difference(se_newey_west_cpp(c.S, 3, true), c.reference) < 1e-9);
  }
}

TEST(nw_prewhitening_is_equivariant_under_changes_of_basis) {
  // Scores of a design X B, for X = [1, x, z] and B adding levels to x and z beside the intercept and
  // changing their units: S B, with bread B^-1 (X'X)^-1 B^-T. The slopes' covariance then moves only by
  // the units, diag(1 / units) V diag(1 / units), up to the rounding of the data in new units and of
  // forming and cancelling each level (eps times the level in its column's units).
  struct Change { double level_x, level_z, units_x, units_z; };
  const Change changes[] = {{1e6, 0.0, 1.0, 1.0},  {0.0, 1e9, 1.0, 1.0},   {0.0, 0.0, 1e-8, 1e7},
                            {1e6, -1e9, 1e3, 1e2}, {-1e4, 1e4, 1e-3, 1e3}};
  for (const double rho : {0.5, 0.995}) {
    const BasisCase c = orthonormal_basis_case(82, rho, 4);
    const arma::mat V0 = se_newey_west_sandwich_cpp(c.bread, c.S, 4, true);
    CHECK(V0.is_finite());
    for (const Change& ch : changes) {
      const arma::mat B = {{1.0, ch.level_x, ch.level_z}, {0.0, ch.units_x, 0.0}, {0.0, 0.0, ch.units_z}};
      const arma::mat B_inv = arma::inv(arma::trimatu(B));
      const arma::mat bread = B_inv * c.bread * B_inv.t();
      const arma::mat V = se_newey_west_sandwich_cpp(0.5 * (bread + bread.t()), c.S * B, 4, true);
      const arma::vec units = {ch.units_x, ch.units_z};
      const arma::mat expected =
          arma::diagmat(1.0 / units) * V0.submat(1, 1, 2, 2) * arma::diagmat(1.0 / units);
      // Each level counts in its column's own units.
      const double level =
          std::max({1.0, std::fabs(ch.level_x / ch.units_x), std::fabs(ch.level_z / ch.units_z)});
      CHECK(relative_difference(V.submat(1, 1, 2, 2), expected) < 1e-12 + 64 * 2.2e-16 * level);
    }
    // A well-conditioned mixing of all the columns moves the long-run variance as B' Omega B.
    const arma::mat B = arma::eye(3, 3) + 0.3 * unit::randn(3, 3, 83);
    const arma::mat moved = se_newey_west_cpp(c.S * B, 4, true);
    CHECK(relative_difference(moved, B.t() * se_newey_west_cpp(c.S, 4, true) * B) < 1e-11);
  }
}

TEST(nw_prewhitening_drops_only_directions_at_rounding_level) {
  // A column that repeats another one exactly adds no series: the VAR(1) runs on the other columns and
  // the result is B' Omega([a, b]) B. Real variation of 1e-6 beside the repeat is a direction of its own:
  // with the bread of its coordinates its coefficient's variance is 1e12 times that of the column.
  const BasisCase c = orthonormal_basis_case(84, 0.5, 2);
  const arma::mat ab = c.S.cols(0, 1);
  const arma::mat repeated = arma::join_rows(ab, 2.0 * c.S.col(0));
  const arma::mat B = {{1.0, 0.0, 2.0}, {0.0, 1.0, 0.0}};
  const arma::mat expected = B.t() * se_newey_west_cpp(ab, 2, true) * B;
  CHECK(relative_difference(se_newey_west_cpp(repeated, 2, true), expected) < 1e-12);
  CHECK(arma::abs(se_newey_west_cpp(repeated, 2, true) - se_newey_west_meat_cpp(repeated, 2)).max() >
        1e-3 * arma::abs(expected).max());

  const arma::mat near_repeat = {{1.0, 0.0, 2.0}, {0.0, 1.0, 0.0}, {0.0, 0.0, 1e-6}};
  const arma::mat near_inv = arma::inv(near_repeat);
  const arma::mat bread = near_inv * c.bread * near_inv.t();
  const arma::mat V = se_newey_west_sandwich_cpp(0.5 * (bread + bread.t()), c.S * near_repeat, 2, true);
  const double v0 = se_newey_west_sandwich_cpp(c.bread, c.S, 2, true)(2, 2);
  CHECK_NEAR(V(2, 2), 1e12 * v0, 1e-8 * 1e12 * v0);
}
