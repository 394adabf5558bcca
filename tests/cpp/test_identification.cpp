/*
 * Tests the orthogonal-matrix generator for shape, reproducibility, number of normals drawn, the N
 * = 1 sign, rejection of N = 0 and Haar trace moments. It checks the error texts of the max-share
 * and BQ responses. It also checks that the per-draw functions give identical results when run in
 * parallel under OpenMP and serially.
 */
#include "unit.h"
#include "core/rng.h"
#include "decomposition/decomposition.h"
#include "identification/identification.h"

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

arma::cube random_cube(arma::uword r, arma::uword c, arma::uword s, unsigned seed) {
  arma::mat m = unit::randn(r * c, s, seed);
  // Slice k is column k of m, read as an r x c block.
  return arma::cube(m.memptr(), r, c, s);
}

}  // namespace

TEST(package_generator_q_is_orthogonal_and_reproducible) {
  for (unsigned N = 1; N <= 7; ++N) {
    quorvex::RNG a(100 + N), b(100 + N);
    arma::mat Qa, Qb;
    fGenerateQ_inplace(Qa, N, a);
    fGenerateQ_inplace(Qb, N, b);
    CHECK_EQ(Qa.n_rows, N);
    CHECK_ALL_NEAR(Qa, Qb, 0.0);
    CHECK(arma::approx_equal(Qa.t() * Qa, arma::eye(N, N), "absdiff", 1e-13));
  }
}

TEST(package_generator_q_with_n1_is_the_sign_of_one_normal) {
  for (std::uint64_t seed : {1ULL, 2ULL, 3ULL, 4ULL, 5ULL}) {
    quorvex::RNG rng(seed), ref(seed);
    arma::mat Q;
    fGenerateQ_inplace(Q, 1, rng);
    // For N = 1, Q is the sign of the first normal the generator draws.
    CHECK_EQ(Q(0, 0), ref.normal() > 0 ? 1.0 : -1.0);
  }
}

TEST(package_generator_q_consumes_n_squared_normals_and_keeps_the_spare) {
  // Without redraws exactly N^2 normals: a copy that draws them by hand ends in the same state, and
  // the first column is those normals normalised.
  quorvex::RNG rng(77), ref(77);
  arma::mat Q;
  fGenerateQ_inplace(Q, 3, rng);
  arma::vec first(3);
  for (int k = 0; k < 9; ++k) {
    const double z = ref.normal();
    if (k < 3) first(k) = z;
  }
  const arma::vec expected = first / arma::norm(first);
  CHECK_ALL_NEAR(arma::vec(Q.col(0)), expected, 1e-15);
  // Equal next normals and equal states show that exactly nine normals were consumed and that any
  // spare normal was kept.
  CHECK_EQ(rng.normal(), ref.normal());
  for (int k = 0; k < 4; ++k) CHECK(rng.state[k] == ref.state[k]);
  // two calls on one generator differ from two calls on fresh generators
  quorvex::RNG one(8), fresh(8);
  arma::mat Q1, Q2, F;
  fGenerateQ_inplace(Q1, 3, one);
  fGenerateQ_inplace(Q2, 3, one);
  fGenerateQ_inplace(F, 3, fresh);
  CHECK_ALL_NEAR(Q1, F, 0.0);
  // The second call continues the same stream, so it must differ from a fresh generator's first
  // matrix.
  CHECK(arma::abs(Q2 - F).max() > 1e-3);
}

TEST(package_generator_q_rejects_n0_with_invalid_argument) {
  quorvex::RNG rng(1);
  arma::mat Q;
  bool caught = false;
  try {
    fGenerateQ_inplace(Q, 0, rng);
  } catch (const std::invalid_argument& e) {
    caught = std::string(e.what()) == "N must be positive.";
  }
  CHECK(caught);
}

TEST(package_generator_q_has_haar_trace_moments) {
  // For Haar-distributed Q (N >= 2): E tr Q = 0 and E (tr Q)^2 = 1.
  quorvex::RNG rng(2024);
  arma::mat Q;
  const int draws = 20000;
  double m1 = 0.0, m2 = 0.0;
  for (int d = 0; d < draws; ++d) {
    fGenerateQ_inplace(Q, 4, rng);
    const double t = arma::trace(Q);
    m1 += t;
    m2 += t * t;
  }
  // tr Q has unit variance, so the mean of 20000 draws has standard error about 0.007, and 0.03
  // allows roughly four of them.
  CHECK(std::fabs(m1 / draws) < 0.03);
  CHECK(std::fabs(m2 / draws - 1.0) < 0.05);
}

TEST(max_share_raw_errors_use_the_library_texts) {
  const arma::cube w = random_cube(3, 3, 2, 3);
  // A third argument of 3 with a 3-variable cube fails on a row index. The 1 x 1 cube fails in
  // submat.
  CHECK_EQ(unit::message_of([&] { fUhligMaxShare_cpp(w, arma::eye(3, 3), 3); }),
           std::string("Mat::row(): index out of bounds"));
  CHECK_EQ(unit::message_of([&] { fUhligMaxShare_cpp(random_cube(1, 1, 2, 4), arma::eye(1, 1), 0); }),
           std::string("Mat::submat(): indices out of bounds or incorrectly used"));
  arma::cube bad = w;
  // A NaN in the response cube surfaces as std::out_of_range with Mat::col()'s text.
  bad(0, 1, 1) = arma::datum::nan;
  bool out_of_range = false;
  try {
    fUhligMaxShare_cpp(bad, arma::eye(3, 3), 0);
  } catch (const std::out_of_range& e) {
    out_of_range = std::string(e.what()) == "Mat::col(): index out of bounds";
  }
  CHECK(out_of_range);
  CHECK(!unit::message_of([&] { fBQIRF_cpp(w, arma::eye(3, 3), true, -1, 1.0); }).empty());
}

TEST(draw_functions_are_reentrant_and_thread_independent) {
  // Every function the bootstraps call per draw, run concurrently on shared read-only inputs, gives
  // exactly the serial result; a non-finite draw is caught per unit without disturbing the others.
  const int n_units = 64;
  const arma::cube wold = random_cube(4, 4, 9, 11);
  const arma::mat S = arma::trimatl(unit::randn(4, 4, 12));
  const arma::cube poly_b = random_cube(4, 2, 3, 13);
  arma::cube wold_nan = wold;
  wold_nan(2, 1, 4) = arma::datum::nan;

  auto run_unit = [&](int u, arma::cube& chol, arma::cube& bq, arma::vec& q, arma::cube& conv,
                      arma::mat& Q) {
    // Every eighth unit gives only the max-share call the NaN cube, so its other outputs are
    // assigned before the throw and still compared.
    const arma::cube& w = (u % 8 == 7) ? wold_nan : wold;
    chol = fCholeskyIRF(wold, S);
    bq = fBQIRF_cpp(wold, S, true, u % 4, 1.0 + u);
    conv = fPolyConvolve_cpp(wold, poly_b, 11);
    // Each unit seeds its own generator from u, so no generator state is shared between threads.
    quorvex::RNG rng(static_cast<std::uint64_t>(u));
    fGenerateQ_inplace(Q, 4, rng);
    q = fUhligMaxShare_cpp(w, S, 2);
  };

  std::vector<arma::cube> chol(n_units), bq(n_units), conv(n_units);
  std::vector<arma::vec> q(n_units);
  std::vector<arma::mat> Q(n_units);
  // unsigned char rather than vector<bool>, whose packed bits would make writes from different
  // threads touch the same byte.
  std::vector<unsigned char> failed(n_units, 0);
#pragma omp parallel num_threads(8)
  {
#pragma omp for schedule(dynamic)
    for (int u = 0; u < n_units; ++u) {
      try {
        run_unit(u, chol[u], bq[u], q[u], conv[u], Q[u]);
      } catch (...) {
        failed[u] = 1;
      }
    }
  }
  for (int u = 0; u < n_units; ++u) {
    arma::cube c1, b1, v1;
    arma::vec q1;
    arma::mat Q1;
    bool serial_failed = false;
    try {
      run_unit(u, c1, b1, q1, v1, Q1);
    } catch (const std::out_of_range&) {
      serial_failed = true;
    }
    CHECK_EQ(int(failed[u]), int(u % 8 == 7));
    CHECK_EQ(serial_failed, u % 8 == 7);
    CHECK_ALL_NEAR(chol[u], c1, 0.0);
    CHECK_ALL_NEAR(bq[u], b1, 0.0);
    CHECK_ALL_NEAR(conv[u], v1, 0.0);
    CHECK_ALL_NEAR(Q[u], Q1, 0.0);
    // q is never assigned for failing units, so it is skipped there.
    if (!serial_failed) CHECK_ALL_NEAR(q[u], q1, 0.0);
  }
}
