// The stand-alone sign-restriction routines: the rotation core on one given covariance, on the calling
// thread, with Wold responses built from beta when restrictions reach beyond impact.
#include "identification/identification.h"
#include "core/core.h"

#include <algorithm>
#include <cstdint>

namespace {

// Wold responses for horizons 0 .. sr_hor - 1 (an empty cube when only impact is restricted).
arma::cube restriction_wold(const arma::mat& sigma, const arma::mat& beta, int sr_hor, int p, int c) {
  // When sr_hor is 1 only impact signs are restricted, so no Wold responses are built and the core
  // receives an empty cube.
  if (sr_hor == 1) return arma::cube();
  VARResult var;
  var.beta = beta;
  var.sigma = sigma;
  var.p = p;
  var.c = c;
  // Asking for horizon sr_hor - 1 yields slices for horizons 0 .. sr_hor - 1. For example, sr_hor
  // 3 requests horizon 2 and gets slices 0, 1 and 2.
  return fWoldIRF_cpp(var, sr_hor - 1);
}

// The checks on beta shared by both routines; returns it converted (empty when not needed).
arma::mat checked_beta(const Rcpp::Nullable<Rcpp::NumericMatrix>& beta, int sr_hor, int p, int c,
                       arma::uword N) {
  // p and c are checked even when beta is not needed, so bad lag or intercept arguments stop the
  // call for every sr_hor.
  if (p < 1 || (c != 0 && c != 1)) Rcpp::stop("Invalid lag order or intercept.");
  if (sr_hor <= 1) return arma::mat();
  if (beta.isNull()) Rcpp::stop("beta is required when sr_hor > 1.");
  arma::mat b = Rcpp::as<arma::mat>(beta.get());
  // beta needs N columns and at least c + N p rows: one intercept row when c is 1, plus p lag
  // blocks of N rows each. With N = 3, p = 2 and c = 1 that is at least 7 rows. The bound is
  // computed in double so the product cannot wrap.
  if (b.n_cols != N || static_cast<double>(b.n_rows) < c + static_cast<double>(N) * p ||
      !b.is_finite())
    Rcpp::stop("Invalid beta dimensions/values for the requested VAR.");
  return b;
}

// A null Bfix becomes an empty matrix, which the callers read as k = 0 fixed columns.
arma::mat converted_or_empty(const Rcpp::Nullable<Rcpp::NumericMatrix>& x) {
  if (x.isNull()) return arma::mat();
  return Rcpp::as<arma::mat>(x.get());
}

// A negative seed wraps modulo 2^64, so -1 becomes 2^64 - 1, and each int seed maps to a distinct
// 64-bit seed.
std::uint64_t widened_seed(int seed) { return static_cast<std::uint64_t>(static_cast<std::int64_t>(seed)); }

}  // namespace

// One preparation is followed by a single core call of up to sr_rot attempts. n_tried is the
// accepted attempt's number, sr_rot after failing, or 0 when impact infeasibility is certified.
Rcpp::List fSignRestrictions_cpp(const arma::mat& sigma, const arma::mat& SIGN, int sr_hor, int sr_rot,
                                 Rcpp::Nullable<Rcpp::NumericMatrix> Bfix,
                                 Rcpp::Nullable<Rcpp::NumericMatrix> beta, int p, int c, int seed) {
  if (sr_hor < 1) Rcpp::stop("sr_hor must be at least 1.");
  if (sr_rot < 1) Rcpp::stop("sr_rot must be at least 1.");
  const arma::mat fixed = converted_or_empty(Bfix);
  const arma::uword k = fixed.n_cols;
  const arma::uword N = sigma.n_rows;
  if (N < 1 || !sigma.is_square() || SIGN.n_rows != N || !sigma.is_finite() || !SIGN.is_finite())
    Rcpp::stop("Invalid covariance or sign matrix dimensions/values.");
  if (!is_symmetric_for_chol(sigma)) Rcpp::stop("sigma must be symmetric.");
  // k must leave at least one free basis column. The rows of Bfix are checked only when it has
  // columns.
  if (k >= N || (k >= 1 && (fixed.n_rows != N || !fixed.is_finite())))
    Rcpp::stop("Invalid fixed-column dimensions/values.");
  // Here SIGN may restrict fewer than the N - k free columns; the all-rotations routine requires
  // exactly N - k.
  if (N < k + SIGN.n_cols) Rcpp::stop("Too many restricted and fixed columns.");
  const arma::mat b = checked_beta(beta, sr_hor, p, c, N);

  const arma::cube wold = restriction_wold(sigma, b, sr_hor, p, c);
  // The RNG is seeded once per call, so the same seed and inputs reproduce the same B.
  quorvex::RNG rng(widened_seed(seed));
  SignRotScratch scratch;
  // Preparation must precede the rotation call. It also draws from rng when completing the fixed
  // columns, which shifts the later rotation draws.
  fSignRotationPrep_cpp(sigma, fixed, rng, scratch);
  arma::mat B;
  int tries = 0;
  const bool found = fSignRotation_cpp(SIGN, wold, sr_hor, sr_rot, static_cast<int>(k), rng, scratch, B, tries);
  return Rcpp::List::create(Rcpp::Named("B") = B, Rcpp::Named("n_tried") = tries,
                            Rcpp::Named("found") = found);
}

// Each of the sr_rot iterations is one core call of a single attempt, and every accepted B is
// kept.
Rcpp::List fSignRestrictionsAll_cpp(const arma::mat& sigma, const arma::mat& SIGN, int sr_hor,
                                    int sr_rot, Rcpp::Nullable<Rcpp::NumericMatrix> Bfix,
                                    Rcpp::Nullable<Rcpp::NumericMatrix> beta, int p, int c, int seed) {
  if (sr_hor < 1) Rcpp::stop("sr_hor must be at least 1.");
  if (sr_rot < 1) Rcpp::stop("sr_rot must be at least 1.");
  const arma::uword N = sigma.n_rows;
  if (!sigma.is_square()) Rcpp::stop("sigma must be square.");
  if (SIGN.n_rows != N) Rcpp::stop("SIGN must have one row per variable.");
  const arma::mat fixed = converted_or_empty(Bfix);
  const arma::uword k = fixed.n_cols;
  if (k >= 1 && fixed.n_rows != N) Rcpp::stop("Bfix must have one row per variable.");
  if (k + SIGN.n_cols != N) Rcpp::stop("SIGN must have N - ncol(Bfix) columns.");
  if (N == 0 || !sigma.is_finite() || !SIGN.is_finite())
    Rcpp::stop("Invalid covariance or sign matrix dimensions/values.");
  if (!is_symmetric_for_chol(sigma)) Rcpp::stop("sigma must be symmetric.");
  if (k >= N || !fixed.is_finite()) Rcpp::stop("Invalid fixed-column dimensions/values.");
  const arma::mat b = checked_beta(beta, sr_hor, p, c, N);

  const arma::cube wold = restriction_wold(sigma, b, sr_hor, p, c);
  quorvex::RNG rng(widened_seed(seed));
  SignRotScratch scratch;
  // This mode is set before the first rotation call so that each single attempt is judged on
  // impact signs first and then strictly on every later restricted horizon.
  scratch.later_horizon_mode = true;
  fSignRotationPrep_cpp(sigma, fixed, rng, scratch);

  const std::size_t n_elem = static_cast<std::size_t>(N) * N;
  std::vector<double> collected;
  // The reservation is capped at 1024 matrices so a huge sr_rot does not preallocate; the vector
  // grows past that if needed.
  collected.reserve(n_elem * static_cast<std::size_t>(std::min(sr_rot, 1024)));
  arma::mat B;
  int tries = 0;
  long long n_found = 0;
  for (int i = 0; i < sr_rot; ++i) {
    // The scratch persists across iterations, so the restriction rows built by the first call
    // after preparation are reused by all later calls.
    const bool accepted =
        fSignRotation_cpp(SIGN, wold, sr_hor, 1, static_cast<int>(k), rng, scratch, B, tries);
    // Once infeasibility is certified no attempt can be accepted, so the loop ends early.
    if (scratch.impact_infeasible) break;
    if (accepted) {
      collected.insert(collected.end(), B.begin(), B.end());
      ++n_found;
    }
    // Interrupts are checked at i = 0, 4096, 8192 and so on.
    if (i % 4096 == 0) Rcpp::checkUserInterrupt();
  }
  const bool infeasible = scratch.impact_infeasible;
  Rcpp::NumericVector Ball(collected.begin(), collected.end());
  // Each accepted B was appended in column-major order, so slice i of the N x N x n_found array is
  // the i-th accepted matrix.
  Ball.attr("dim") = Rcpp::IntegerVector::create(static_cast<int>(N), static_cast<int>(N),
                                                 static_cast<int>(n_found));
  return Rcpp::List::create(Rcpp::Named("Ball") = Ball,
                            Rcpp::Named("n_found") = static_cast<int>(n_found),
                            Rcpp::Named("n_tried") = infeasible ? 0 : sr_rot,
                            Rcpp::Named("n_ruled_out") = infeasible ? sr_rot : 0,
                            Rcpp::Named("infeasible") = infeasible,
                            Rcpp::Named("found") = n_found > 0);
}
