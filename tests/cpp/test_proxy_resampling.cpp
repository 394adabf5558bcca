/*
 * Tests the moving-block bootstrap and proxy helpers: the block length and counts stored in
 * MBBSamplerState, tiling a block sequence to a target length, placing sampled blocks with
 * position-wise centring, overwriting a residual window, the covariance-ratio proxy impact, the
 * heterogeneity impact that returns its reason as a string, and the draw runner's per-draw success
 * flags. The state from fmbb_precompute_cpp is built first and then read by fmbb_sample_cpp. Index
 * errors come out as Armadillo's own messages and are checked word for word.
 */
#include "unit.h"
#include "proxy_resampling/proxy_resampling.h"

#include <cmath>
#include <limits>
#include <stdexcept>

TEST(block_length_rule_and_counts) {
  // Each pair is a sample length and the block length the rule must give for it.
  const int expected[][2] = {{50, 13}, {100, 16}, {200, 19}, {500, 24}, {1000, 28}};
  for (const auto& e : expected) {
    const MBBSamplerState st = fmbb_precompute_cpp(unit::randn(e[0], 2, 1), 0, 0, nullptr);
    CHECK_EQ(st.l, e[1]);
    // A block of length l can start at T - l + 1 rows, and ceil(T / l) blocks cover T rows, for
    // example ceil(50 / 13) = 4.
    CHECK_EQ(st.nstarts, e[0] - e[1] + 1);
    CHECK_EQ(st.nblocks, static_cast<int>(std::ceil(e[0] / static_cast<double>(e[1]))));
  }
  // Without a proxy pointer the state records no proxy and zero proxy columns.
  const MBBSamplerState st = fmbb_precompute_cpp(unit::randn(100, 1, 2), 3, 0, nullptr);
  CHECK_EQ(st.nblocks, 7);
  CHECK_EQ(st.nstarts, 85);
  CHECK(!st.has_proxy);
  CHECK_EQ(st.m, 0);
}

TEST(tiling_cuts_the_last_block) {
  const arma::mat A = {{1, 10}, {2, 20}, {3, 30}};
  // Three blocks of the 3-row matrix give 9 rows; the last block is cut so that exactly 7 rows
  // remain.
  const arma::mat got = fmbb_tile_cpp(A, 3, 3, 7);
  const arma::mat want = {{1, 10}, {2, 20}, {3, 30}, {1, 10}, {2, 20}, {3, 30}, {1, 10}};
  CHECK_ALL_NEAR(got, want, 0.0);
}

// Uses a series whose values are its row numbers, so every sampled row can be read off the output.
TEST(sampling_places_blocks_and_keeps_proxy_zeros) {
  arma::mat U(6, 1);
  for (int t = 0; t < 6; ++t) U(t, 0) = t;
  arma::mat Z(6, 1);
  Z.col(0) = arma::vec{0, 2, 0, 4, 5, 0};
  // With 6 rows and blocks of 2 there are 5 starts; position 0 of a block can cover rows 0 to 4
  // and position 1 rows 1 to 5.
  const MBBSamplerState st = fmbb_precompute_cpp(U, 1, 2, &Z);
  // position means: rows 0..4 and 1..5 of U
  CHECK_NEAR(st.resid_centring(0, 0), 2.0, 1e-15);
  CHECK_NEAR(st.resid_centring(1, 0), 3.0, 1e-15);
  // non-zero proxy means: overall 11/3; position 0 rows 0..4 -> (2+4+5)/3, position 1 rows 1..5 -> 11/3
  CHECK_NEAR(st.proxy_centring(0, 0), 0.0, 1e-15);
  CHECK_NEAR(st.proxy_centring(1, 0), 0.0, 1e-15);
  // Starts 4, 0, 2 take rows 4-5, 0-1 and 2-3 in that order, giving 4, 5, 0, 1, 2, 3 before
  // centring.
  const arma::ivec starts = {4, 0, 2};
  const MBBVARResult r = fmbb_sample_cpp(st, starts);
  const arma::mat want_eps = arma::vec{4, 5, 0, 1, 2, 3} - st.resid_centring;
  CHECK_ALL_NEAR(r.eps_boot, want_eps, 1e-15);
  // Rows 1 and 2 of the sample come from proxy rows 5 and 0, both zero, and stay exactly zero.
  CHECK_EQ(r.M_boot(1, 0), 0.0);
  CHECK_EQ(r.M_boot(2, 0), 0.0);
  // Row 0 comes from proxy row 4, value 5, unchanged since its centring is zero.
  CHECK_NEAR(r.M_boot(0, 0), 5.0, 1e-15);
  // starts the state cannot use fail with the library's messages
  CHECK_EQ(unit::message_of([&] { fmbb_sample_cpp(st, arma::ivec{0, 1}); }), "Mat::operator(): index out of bounds");
  CHECK_EQ(unit::message_of([&] { fmbb_sample_cpp(st, arma::ivec{0, 5, 1}); }), "Cube::slice(): index out of bounds");
}

// Checks that the block overwrites rows from the given row onward and leaves every other row as it
// was.
TEST(padding_replaces_only_the_window) {
  const arma::mat U = unit::randn(8, 2, 3);
  const arma::mat block = arma::ones(3, 2);
  const arma::mat got = fMBBPadResiduals_cpp(U, block, 2);
  CHECK_ALL_NEAR(got.rows(2, 4), block, 0.0);
  CHECK_ALL_NEAR(got.rows(0, 1), U.rows(0, 1), 0.0);
  CHECK_ALL_NEAR(got.rows(5, 7), U.rows(5, 7), 0.0);
  // Row -1 is before the start; row 6 would need rows 6 to 8 of an 8-row matrix.
  for (int row : {-1, 6}) {
    CHECK_EQ(unit::message_of([&] { fMBBPadResiduals_cpp(U, block, row); }),
             "Mat::rows(): indices out of bounds or incorrectly used");
  }
  // An empty block cannot form a valid row range either.
  CHECK_EQ(unit::message_of([&] { fMBBPadResiduals_cpp(U, arma::mat(0, 2), 0); }),
           "Mat::rows(): indices out of bounds or incorrectly used");
}

// Checks that the impact column is the ratio of covariances with the proxy, normalised at the
// chosen variable, and how degenerate first stages are reported.
TEST(proxy_impact_covariance_ratio_and_degenerate_first_stages) {
  const arma::mat U = unit::randn(60, 3, 4);
  const arma::mat Z = U.col(1) + 0.5 * unit::randn(60, 1, 5);
  arma::vec b;
  CHECK(fProxyImpact_cpp(U, Z, 1, b));
  const arma::mat C = arma::cov(arma::join_rows(U, Z));
  // Each entry is cov(U_k, Z) / cov(U_1, Z), so the normalising entry is exactly 1.
  for (int k = 0; k < 3; ++k) CHECK_NEAR(b(k), C(k, 3) / C(1, 3), 1e-12);
  // a perfect first stage is an ordinary identification: nothing throws
  arma::vec perfect;
  // A proxy equal to the policy residual prints nothing, returns true and gives exactly 1 at the
  // normalising entry.
  CHECK(unit::message_of([&] { CHECK(fProxyImpact_cpp(U, U.col(0), 0, perfect)); }).empty());
  CHECK_NEAR(perfect(0), 1.0, 0.0);
  // a constant proxy has a singular first stage
  CHECK_EQ(unit::message_of([&] { fProxyImpact_cpp(U, arma::ones(60, 1), 0, b); }),
           "inv_sympd(): matrix is singular or not positive definite");
  // a proxy orthogonal to the policy residual fits only rounding: no impact at any scale
  const arma::mat u0 = U.col(0) - arma::mean(U.col(0));
  const arma::vec w = unit::randn(60, 1, 6);
  const arma::vec wc = w - arma::mean(w);
  // Gram-Schmidt on the centred series leaves a proxy whose covariance with the policy residual is
  // zero up to rounding.
  const arma::mat orthogonal = wc - u0 * (arma::dot(u0, wc) / arma::dot(u0, u0));
  // The verdict must not change with the proxy's magnitude, from 1e-150 to 1e150.
  for (double scale : {1.0, 1e-150, 1e150}) CHECK(!fProxyImpact_cpp(U, orthogonal * scale, 0, b));
  // a non-finite slope leaves out untouched
  arma::mat Ubad = U;
  // An infinite residual in a non-policy column makes that slope non-finite.
  Ubad(3, 2) = std::numeric_limits<double>::infinity();
  arma::vec kept = {7, 7, 7};
  CHECK(!fProxyImpact_cpp(Ubad, Z, 1, kept));
  CHECK_ALL_NEAR(kept, arma::vec({7, 7, 7}), 0.0);
}

// Checks that missing or degenerate treatment months come back as a message string, that success
// returns nullptr, and that only index errors throw.
TEST(hetero_impact_reasons_are_returned_not_thrown) {
  const arma::mat U = unit::randn(40, 2, 6);
  // The proxy is an exact multiple of the first residual, so every treatment subset identifies the
  // same direction.
  arma::mat Z = U.col(0) * 2.0;
  arma::ivec flags(40, arma::fill::zeros);
  arma::vec b;
  CHECK_EQ(std::string(fHeteroImpact_cpp(U, Z, flags, 1, 1.0, b)),
           "fHeteroIRF: indsR1 contains no treatment observations.");
  flags(3) = 1;
  // A single treatment row gives the proxy no variance over those rows.
  CHECK_EQ(std::string(fHeteroImpact_cpp(U, Z, flags, 1, 1.0, b)),
           "fHeteroIRF: proxy has zero variance in treatment months.");
  flags.subvec(10, 30).fill(1);
  CHECK(fHeteroImpact_cpp(U, Z, flags, 2, 3.0, b) == nullptr);
  // The entry checked is b(1) for the argument 2, so that argument counts from one, and it equals
  // the scale passed in.
  CHECK_NEAR(b(1), 3.0, 1e-12);
  Z.col(0).fill(std::numeric_limits<double>::quiet_NaN());
  // An all-NaN proxy is not caught as zero variance; the call succeeds and NaN reaches b.
  CHECK(fHeteroImpact_cpp(U, Z, flags, 1, 1.0, b) == nullptr);  // NaN passes through to b
  CHECK(b.has_nan());
  flags(39) = 0;
  arma::ivec longer(45, arma::fill::zeros);
  longer(44) = 1;
  // Flags longer than the residuals, with a treatment row at 44 out of 40, fail inside Armadillo's
  // element access.
  CHECK_EQ(unit::message_of([&] { fHeteroImpact_cpp(U, Z, longer, 1, 1.0, b); }), "Mat::elem(): index out of bounds");
}

// Checks that a draw is marked failed when it throws, whether with a std::runtime_error or an
// Armadillo error, for thread counts that do and do not divide the 23 draws.
TEST(draw_runner_marks_throwing_draws_failed_for_every_thread_count) {
  for (int threads : {1, 2, 7}) {
    std::vector<unsigned char> flags;
    fRunDraws_cpp<arma::vec>(23, threads, flags, [](int b, arma::vec& scratch) {
      scratch.set_size(3);
      if (b % 3 == 0) throw std::runtime_error("failed draw");
      // Element (5, 5) of a 2 by 2 matrix is out of bounds, so Armadillo throws inside the draw.
      if (b % 3 == 1) return arma::mat(2, 2, arma::fill::zeros)(5, 5) > 0.0;  // the library's own bounds error
      return true;
    });
    CHECK_EQ(flags.size(), 23u);
    // Only draws with b % 3 == 2 return true and are flagged 1; the other residues throw.
    for (int b = 0; b < 23; ++b) CHECK_EQ(int(flags[b]), b % 3 == 2 ? 1 : 0);
  }
}
