/*
 * Tests sign-restricted rotation: fSignRotationPrep_cpp fills a SignRotScratch from the covariance
 * and any fixed impact columns, and fSignRotation_cpp then draws orthogonal matrices from the same
 * generator until the sign pattern holds over the Wold horizons or the attempt budget runs out,
 * reporting the number of tries and B. The tests pin how many draws each stage takes from the
 * generator, when a zero or NaN response fails, the infeasibility verdict that stays in the
 * scratch until the next preparation, and the error messages. The preparation must run before any
 * rotation with the same scratch.
 */
#include "unit.h"
#include "identification/identification.h"

#include <limits>

namespace {

arma::mat spd(arma::uword N, unsigned seed) {
  const arma::mat A = unit::randn(N, N, seed);
  return A.t() * A / N + 0.5 * arma::eye(N, N);
}

// A one-column matrix from its entries (nested braces with one entry per row are ambiguous).
arma::mat column(std::initializer_list<double> x) { return arma::mat(arma::vec(x)); }

// Slice h is (h + 1) I, so each shock moves only its own variable, with a response that grows
// across horizons.
arma::cube identity_wold(arma::uword N, arma::uword H) {
  arma::cube w(N, N, H);
  for (arma::uword h = 0; h < H; ++h) w.slice(h) = arma::eye(N, N) * (h + 1);
  return w;
}

}  // namespace

TEST(rotation_without_restrictions_is_the_basis_times_the_first_draw) {
  const arma::mat sigma = spd(4, 1);
  quorvex::RNG rng(5), copy(5);
  SignRotScratch S;
  // No fixed columns: the test below relies on the preparation taking no draws from rng, since
  // copy is not advanced before its own Q.
  fSignRotationPrep_cpp(sigma, arma::mat(), rng, S);
  arma::mat B, Q;
  int tries = -1;
  // A sign matrix with no columns restricts nothing, so the first attempt succeeds.
  CHECK(fSignRotation_cpp(arma::mat(4, 0), arma::cube(), 1, 7, 0, rng, S, B, tries));
  CHECK_EQ(tries, 1);
  // The same seed yields the same Q, and B must then be the lower Cholesky factor times it.
  fGenerateQ_inplace(Q, 4, copy);
  const arma::mat P = arma::chol(sigma, "lower");
  const arma::mat PQ = P * Q;
  CHECK_ALL_NEAR(B, PQ, 1e-14);
  // an all-zero column takes the lowest free column with sign +1 whatever the draw
  quorvex::RNG rng2(5);
  SignRotScratch S2;
  fSignRotationPrep_cpp(sigma, arma::mat(), rng2, S2);
  arma::mat B2;
  // Two all-zero sign columns also restrict nothing, so B matches the unrestricted result exactly.
  CHECK(fSignRotation_cpp(arma::mat(4, 2, arma::fill::zeros), arma::cube(), 1, 7, 0, rng2, S2, B2, tries));
  CHECK_ALL_NEAR(B2, PQ, 0);
}

TEST(rotation_draws_one_matrix_per_attempt_after_the_completion_draws) {
  // With a fixed column, the preparation draws N normals per completion column before the rotations.
  const arma::mat sigma = spd(3, 2);
  const arma::mat Bfix = arma::mat(arma::chol(sigma, "lower")).col(0);
  quorvex::RNG rng(11), copy(11);
  SignRotScratch S;
  fSignRotationPrep_cpp(sigma, Bfix, rng, S);
  // With N = 3 and one fixed column, two completion columns of three normals each are drawn.
  for (int i = 0; i < 2 * 3; ++i) copy.normal();
  arma::mat B, Q;
  int tries = 0;
  // an impossible strict pattern fails every attempt: both generators must still agree afterwards
  arma::cube wold(3, 3, 2);
  wold.slice(0).eye();
  wold.slice(1).zeros();
  S.later_horizon_mode = true;
  CHECK(!fSignRotation_cpp(column({0, 1, 0}), wold, 2, 5, 1, rng, S, B, tries));
  CHECK_EQ(tries, 5);
  CHECK_EQ(B.n_elem, 0u);
  // With one column fixed each attempt draws a 2 by 2 rotation; five attempts replayed on copy
  // must leave both generators in the same place.
  for (int a = 0; a < 5; ++a) fGenerateQ_inplace(Q, 2, copy);
  CHECK_EQ(rng.normal(), copy.normal());
}

// A zero response at a later horizon passes the matching mode but fails every attempt in
// later-horizon mode, using the whole budget of 20.
TEST(zero_response_passes_matching_but_fails_later_horizon_mode) {
  const arma::mat sigma = spd(2, 3);
  arma::cube wold(2, 2, 2);
  wold.slice(0).eye();
  wold.slice(1).zeros();
  const arma::mat SIGN = column({1, 0});
  for (bool mode : {false, true}) {
    quorvex::RNG rng(1);
    SignRotScratch S;
    S.later_horizon_mode = mode;
    fSignRotationPrep_cpp(sigma, arma::mat(), rng, S);
    arma::mat B;
    int tries = 0;
    const bool ok = fSignRotation_cpp(SIGN, wold, 2, 20, 0, rng, S, B, tries);
    CHECK_EQ(ok, !mode);
    CHECK_EQ(tries, mode ? 20 : 1);
  }
}

TEST(nan_in_a_restricted_wold_slice_fails_every_attempt_in_either_mode) {
  const arma::mat sigma = spd(3, 4);
  arma::cube wold = identity_wold(3, 3);
  // Response of variable 1 to shock 2 at the last horizon becomes NaN, in the row the sign column
  // restricts.
  wold(1, 2, 2) = std::numeric_limits<double>::quiet_NaN();
  const arma::mat SIGN = column({0, 1, 0});
  for (bool mode : {false, true}) {
    quorvex::RNG rng(2);
    SignRotScratch S;
    S.later_horizon_mode = mode;
    fSignRotationPrep_cpp(sigma, arma::mat(), rng, S);
    arma::mat B;
    int tries = 0;
    CHECK(!fSignRotation_cpp(SIGN, wold, 3, 12, 0, rng, S, B, tries));
    CHECK_EQ(tries, 12);
    // NaN makes each attempt fail but is not taken as proof that the restrictions are impossible.
    CHECK(!S.impact_infeasible);
  }
}

TEST(certificate_persists_until_the_next_preparation) {
  quorvex::RNG rng(3);
  SignRotScratch S;
  const arma::mat Bfix = column({1 / std::sqrt(2.0), 1 / std::sqrt(2.0)});
  fSignRotationPrep_cpp(arma::eye(2, 2), Bfix, rng, S);
  arma::mat B = arma::ones(2, 2);
  int tries = -1;
  const arma::mat SIGN = column({1, 1});
  // The impossibility is found during set-up: no attempt is made, tries is 0 and B is emptied.
  CHECK(!fSignRotation_cpp(SIGN, arma::cube(), 1, 9, 1, rng, S, B, tries));
  CHECK(S.impact_infeasible && S.setup_done);
  CHECK_EQ(tries, 0);
  CHECK_EQ(B.n_elem, 0u);
  // A second call reuses the stored verdict and again makes no attempt.
  CHECK(!fSignRotation_cpp(SIGN, arma::cube(), 1, 9, 1, rng, S, B, tries));
  CHECK_EQ(tries, 0);
  // a new covariance resets the verdict
  fSignRotationPrep_cpp(arma::eye(2, 2), column({1, 0}), rng, S);
  CHECK(!S.impact_infeasible && !S.setup_done);
  CHECK(fSignRotation_cpp(column({0, 1}), arma::cube(), 1, 9, 1, rng, S, B, tries));
  // after the set-up, a non-positive attempt budget returns at once
  CHECK(!fSignRotation_cpp(column({0, 1}), arma::cube(), 1, 0, 1, rng, S, B, tries));
  CHECK_EQ(tries, 0);
  CHECK_EQ(B.n_elem, 0u);
}

TEST(rotation_core_errors) {
  quorvex::RNG rng(1);
  SignRotScratch S;
  arma::mat B;
  int tries = 0;
  auto message = [&](const std::function<void()>& f) -> std::string {
    try {
      f();
    } catch (const std::exception& e) {
      return e.what();
    }
    return "";
  };
  const arma::mat sigma = spd(3, 5);
  // An empty covariance is rejected before any factorisation.
  CHECK_EQ(message([&] { fSignRotationPrep_cpp(arma::mat(), arma::mat(), rng, S); }),
           std::string("Invalid covariance or fixed-column dimensions/values."));
  CHECK_EQ(message([&] { fSignRotationPrep_cpp(sigma, arma::ones(3, 3), rng, S); }),
           std::string("Invalid covariance or fixed-column dimensions/values."));
  // The negated covariance has the right shape but is not positive definite.
  CHECK_EQ(message([&] { fSignRotationPrep_cpp(-sigma, arma::mat(), rng, S); }),
           std::string("The reduced-form covariance matrix is not positive definite."));
  // Two identical fixed columns are rejected as collinear.
  CHECK_EQ(message([&] { fSignRotationPrep_cpp(sigma, arma::mat{{1, 2}, {1, 2}, {1, 2}}, rng, S); }),
           std::string("Pre-determined impact columns are collinear."));
  fSignRotationPrep_cpp(sigma, arma::mat(), rng, S);
  // An entry of 0.5 in the sign matrix is rejected.
  CHECK_EQ(message([&] { fSignRotation_cpp(column({1, 0.5, 0}), arma::cube(), 1, 5, 0, rng, S, B, tries); }),
           std::string("Invalid sign restrictions."));
  // A sign matrix with 2 rows does not match N = 3.
  CHECK_EQ(message([&] { fSignRotation_cpp(arma::mat(2, 1), arma::cube(), 1, 5, 0, rng, S, B, tries); }),
           std::string("Invalid sign restrictions."));
  // Zero horizons are rejected.
  CHECK_EQ(message([&] { fSignRotation_cpp(arma::mat(3, 1), arma::cube(), 0, 5, 0, rng, S, B, tries); }),
           std::string("Invalid sign restrictions."));
  CHECK_EQ(message([&] { fSignRotation_cpp(arma::mat(3, 3), arma::cube(), 1, 5, 1, rng, S, B, tries); }),
           std::string("Invalid sign restrictions."));
  // Restrictions over 3 horizons need at least 3 Wold slices, and only 2 are given.
  CHECK_EQ(message([&] { fSignRotation_cpp(arma::mat(3, 1), identity_wold(3, 2), 3, 5, 0, rng, S, B, tries); }),
           std::string("Too few Wold horizons for the restrictions."));
}
