/*
 * Tests quorvex::RNG: the four-word state a seed produces, fixed uniform and normal outputs for
 * seed 0, sign extension of negative seeds, copies that carry the cached spare normal, the exact
 * order in which gamma draws take normals and uniforms, and long-run moments. The golden values
 * are compared exactly, so any change to seeding, output or conversion breaks them.
 */
#include "unit.h"
#include "core/rng.h"

#include <cstdint>
#include <vector>

namespace {

// The spare is compared only while has_spare is set; a stale spare that will never be returned
// does not count as a difference.
bool same_state(const quorvex::RNG& a, const quorvex::RNG& b) {
  for (int k = 0; k < 4; ++k)
    if (a.state[k] != b.state[k]) return false;
  return a.has_spare == b.has_spare && (!a.has_spare || a.spare == b.spare);
}

}  // namespace

TEST(rng_seed_zero_golden_state_uniforms_and_normals) {
  quorvex::RNG r(0);
  CHECK_EQ(r.state[0], 0x26dc5b599956c497ULL);
  CHECK_EQ(r.state[1], 0xf24138c2d043fed8ULL);
  CHECK_EQ(r.state[2], 0x78757ad1c25395dfULL);
  CHECK_EQ(r.state[3], 0xfb752c0ca29d141aULL);
  CHECK(!r.has_spare);
  CHECK_EQ(r.uniform(), 0.8514760299457574);
  CHECK_EQ(r.uniform(), 0.5590725294928759);
  CHECK_EQ(r.uniform(), 0.466045999040022);

  quorvex::RNG n(0);
  // Normals come in pairs: the first call returns one and caches the other, and the second call
  // returns the cache.
  CHECK_EQ(n.normal(), 1.147586139317106);
  CHECK(n.has_spare);
  CHECK_EQ(n.normal(), 0.19287464943452146);
  CHECK(!n.has_spare);
}

// A negative int seed must reach the generator sign-extended to all 64 bits set.
TEST(rng_signed_seed_is_sign_extended) {
  const int seed = -1;
  quorvex::RNG a(static_cast<std::uint64_t>(static_cast<std::int64_t>(seed)));
  quorvex::RNG b(0xffffffffffffffffULL);
  CHECK(same_state(a, b));
  quorvex::RNG c(0xffffffffULL);  // zero-extended instead: a different stream
  CHECK(!same_state(a, c));
}

TEST(rng_same_seed_same_stream_and_copies_continue_with_the_cache) {
  quorvex::RNG a(12345), b(12345);
  for (int i = 0; i < 100; ++i) CHECK_EQ(a.next(), b.next());
  a.normal();  // leaves a spare
  // A copy carries the cached spare, so it must produce the same normals, gammas and uniforms as
  // the original.
  quorvex::RNG copy = a;
  CHECK(copy.has_spare);
  for (int i = 0; i < 25; ++i) {
    CHECK_EQ(copy.normal(), a.normal());
    CHECK_EQ(copy.gamma(0.7), a.gamma(0.7));
    CHECK_EQ(copy.uniform(), a.uniform());
  }
}

// Uniform draws must leave the cached normal in place, and returning the cache must not touch the
// state words.
TEST(rng_cached_normal_survives_uniforms_and_does_not_advance) {
  quorvex::RNG r(7);
  r.normal();
  const double cached = r.spare;
  r.uniform();
  r.uniform();
  // Snapshot taken after the uniforms, so only the cached normal's own effect on the state is
  // checked.
  const quorvex::RNG before = r;
  CHECK_EQ(r.normal(), cached);
  for (int k = 0; k < 4; ++k) CHECK_EQ(r.state[k], before.state[k]);
  CHECK(!r.has_spare);
}

TEST(rng_gamma_takes_its_first_normal_from_the_cache) {
  // Marsaglia-Tsang for shape >= 1 starts with a normal: with a spare cached it is that spare.
  quorvex::RNG r(99);
  r.normal();
  // ref is a copy that replays by hand the draws gamma is expected to make.
  quorvex::RNG ref = r;
  const double z = ref.normal();  // the cached value
  // For shape 3, d = 3 - 1/3 = 8/3 and c = 1 / sqrt(24).
  const double shape = 3.0, d = shape - 1.0 / 3.0, c = 1.0 / std::sqrt(9.0 * d);
  const double v = std::pow(1.0 + c * z, 3);
  const double u = ref.uniform();
  const double g = r.gamma(shape);
  // When the squeeze accepts, gamma is a deterministic function of the cached z and the next uniform.
  if (u < 1.0 - 0.0331 * z * z * z * z) {
    CHECK_NEAR(g, d * v, 1e-14 * d * v);
    // Afterwards r must be exactly where ref is, so gamma consumed only the cached normal and one
    // uniform.
    CHECK(same_state(r, ref));
  } else {
    CHECK(false);  // the fixed seed was chosen so that the first try is accepted
  }
}

// Shape a below one is drawn as gamma(a + 1) times u^(1/a), with the uniform taken first; for a =
// 0.5 that factor is u * u.
TEST(rng_gamma_below_one_draws_the_uniform_first) {
  for (std::uint64_t seed : {1ULL, 2ULL, 3ULL, 2024ULL}) {
    quorvex::RNG r(seed), ref(seed);
    const double u = ref.uniform();
    const double g = ref.gamma(1.5);
    CHECK_NEAR(r.gamma(0.5), g * u * u, 1e-15 * g);
    CHECK(same_state(r, ref));
  }
}

// Checks that uniforms stay strictly inside (0, 1) and that normal and gamma draws have the right
// mean and variance over 200000 draws.
TEST(rng_uniform_range_and_moments_of_normal_and_gamma) {
  quorvex::RNG r(31337);
  const int n = 200000;
  double umin = 1, umax = 0, s1 = 0, s2 = 0;
  for (int i = 0; i < n; ++i) {
    const double u = r.uniform();
    umin = std::min(umin, u);
    umax = std::max(umax, u);
    const double z = r.normal();
    s1 += z;
    s2 += z * z;
  }
  CHECK(umin > 0.0 && umax < 1.0);
  // Five standard errors of the mean 0 and the second moment 1, whose sample variance is 2 / n.
  CHECK_NEAR(s1 / n, 0.0, 5 * std::sqrt(1.0 / n));
  CHECK_NEAR(s2 / n, 1.0, 5 * std::sqrt(2.0 / n));
  for (double shape : {0.3, 1.0, 2.5, 10.0}) {
    double m1 = 0, m2 = 0;
    for (int i = 0; i < n; ++i) {
      const double g = r.gamma(shape);
      CHECK(g > 0.0);
      m1 += g;
      m2 += g * g;
    }
    const double mean = m1 / n, var = m2 / n - mean * mean;
    // mean shape, variance shape; Monte Carlo errors sqrt(shape / n) and about sqrt((2 + 6/shape)/n) shape
    CHECK_NEAR(mean, shape, 5 * std::sqrt(shape / n));
    // The ratio of sample variance to shape should be 1; the tolerance is six times its
    // approximate Monte Carlo error.
    CHECK_NEAR(var / shape, 1.0, 6 * std::sqrt((2.0 + 6.0 / shape) / n));
  }
}
