/*
 * Turns R's 1-based narrative restriction vectors into a 0-based restriction set, tests whether an
 * impact matrix B satisfies it, and estimates a Monte Carlo importance weight for B.
 * fCheckNarrative_cpp validates B and the residuals, then builds the set through
 * fNarrativeFromR_cpp and fNarrativePrep_cpp. fNarrativeCheck_cpp recovers the structural shocks
 * at the restricted periods into per-thread scratch and passes them to fNarrativeHolds. The Monte
 * Carlo weight feeds standard normal draws of the same N x P shape into that same predicate.
 * Distinct periods are compressed into slots, so every shock matrix has one column per distinct
 * restricted period.
 */
#include "identification/narrative.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

namespace {

// The index as the out-of-range message shows it: the low 32 bits of its truncation (so -1 shows as
// 4294967295) while that is meaningful, otherwise the value itself.
std::string shown_index(double x) {
  if (std::isnan(x)) return R_IsNA(x) ? "NA" : "NaN";
  if (std::isinf(x)) return x > 0 ? "Inf" : "-Inf";
  const double t = std::trunc(x);
  // Below 2^32 the value goes through int64 and wraps into uint32, so 2.9 shows as "2" and -3 as
  // 4294967293.
  if (std::fabs(t) < 4294967296.0) {
    const std::uint32_t low = static_cast<std::uint32_t>(static_cast<std::int64_t>(t));
    return std::to_string(low);
  }
  // Larger magnitudes print with 15 significant digits, e.g. 1e20 shows as "1e+20".
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.15g", t);
  return buf;
}

// Every period occurs in the sorted unique list, so the binary search lands on it exactly: with
// periods {3,7,12}, period 7 gets slot 1.
arma::uvec slots_of(const arma::uvec& period, const arma::uvec& periods) {
  arma::uvec slot(period.n_elem);
  for (arma::uword i = 0; i < period.n_elem; ++i)
    slot[i] = static_cast<arma::uword>(
        std::lower_bound(periods.begin(), periods.end(), period[i]) - periods.begin());
  return slot;
}

}  // namespace

arma::vec as_vec_or_empty(const Rcpp::Nullable<Rcpp::NumericVector>& x) {
  if (x.isNull()) return arma::vec();
  return Rcpp::as<arma::vec>(x.get());
}

arma::uvec fNarrativeIndex0(const arma::vec& x, const char* name, unsigned n) {
  arma::uvec out(x.n_elem);
  for (arma::uword i = 0; i < x.n_elem; ++i) {
    const double t = std::trunc(x[i]);  // NaN stays NaN and fails both comparisons
    // The test is on the truncated value, so with n = 4 the index 4.9 becomes 4 and maps to 3,
    // while 0.5 truncates to 0 and is refused.
    if (!(t >= 1.0 && t <= static_cast<double>(n)))
      Rcpp::stop("%s index %s is out of range (allowed: 1..%u).", name, shown_index(x[i]), n);
    // t is at least 1 here, so subtracting 1 cannot wrap.
    out[i] = static_cast<arma::uword>(t) - 1;
  }
  return out;
}

NarrativeRestrictions fNarrativePrep_cpp(const arma::vec& sign_shock, const arma::vec& sign_period,
                                         const arma::vec& sign_value, const arma::vec& dom_shock,
                                         const arma::vec& dom_period, const arma::vec& dom_var,
                                         unsigned N, unsigned T) {
  // Lengths are checked before the inactive shortcut, so a mismatch stops the call even when the
  // other group is empty.
  if (sign_shock.n_elem != sign_period.n_elem || sign_shock.n_elem != sign_value.n_elem)
    Rcpp::stop("narr_sign: shock, period and sign must have the same length.");
  if (dom_shock.n_elem != dom_period.n_elem || dom_shock.n_elem != dom_var.n_elem)
    Rcpp::stop("narr_dom: shock, period and var must have the same length.");
  NarrativeRestrictions r;
  // With both groups empty the index fields stay empty, the check returns true and the weight is
  // 1.
  r.active = sign_shock.n_elem + dom_shock.n_elem != 0;
  if (!r.active) return r;
  // Conversion order decides which bad index is reported first; the sign values are checked only
  // after every index has passed.
  r.sign_shock = fNarrativeIndex0(sign_shock, "narr_sign shock", N);
  r.sign_period = fNarrativeIndex0(sign_period, "narr_sign period", T);
  r.sign_value = sign_value;
  r.dom_shock = fNarrativeIndex0(dom_shock, "narr_dom shock", N);
  r.dom_period = fNarrativeIndex0(dom_period, "narr_dom period", T);
  r.dom_var = fNarrativeIndex0(dom_var, "narr_dom var", N);
  for (double s : r.sign_value)
    if (s != 1.0 && s != -1.0) Rcpp::stop("narr_sign sign entries must be +1 or -1.");
  // A period shared by both groups gets one column: sign_period {4} and dom_period {9,4} give
  // periods {4,9}, sign_slot {0} and dom_slot {1,0}.
  r.periods = arma::unique(arma::join_cols(r.sign_period, r.dom_period));  // sorted ascending
  r.sign_slot = slots_of(r.sign_period, r.periods);
  r.dom_slot = slots_of(r.dom_period, r.periods);
  return r;
}

NarrativeRestrictions fNarrativeFromR_cpp(const Rcpp::Nullable<Rcpp::NumericVector>& narr_sign_shock,
                                          const Rcpp::Nullable<Rcpp::NumericVector>& narr_sign_period,
                                          const Rcpp::Nullable<Rcpp::NumericVector>& narr_sign_sign,
                                          const Rcpp::Nullable<Rcpp::NumericVector>& narr_dom_shock,
                                          const Rcpp::Nullable<Rcpp::NumericVector>& narr_dom_period,
                                          const Rcpp::Nullable<Rcpp::NumericVector>& narr_dom_var,
                                          unsigned N, unsigned T) {
  const arma::vec dom_var = as_vec_or_empty(narr_dom_var);
  const arma::vec dom_period = as_vec_or_empty(narr_dom_period);
  const arma::vec dom_shock = as_vec_or_empty(narr_dom_shock);
  const arma::vec sign_value = as_vec_or_empty(narr_sign_sign);
  const arma::vec sign_period = as_vec_or_empty(narr_sign_period);
  const arma::vec sign_shock = as_vec_or_empty(narr_sign_shock);
  return fNarrativePrep_cpp(sign_shock, sign_period, sign_value, dom_shock, dom_period, dom_var, N, T);
}

// Dominance compares absolute contributions to variable v at one period: for B row (2,1), shocks
// (1,3) and s = 0, own = 2 and others = 3, so the restriction fails.
bool fNarrativeHolds(const arma::mat& B, const NarrativeRestrictions& r, const arma::mat& eps) {
  for (arma::uword i = 0; i < r.sign_shock.n_elem; ++i)
    if (!(r.sign_value[i] * eps(r.sign_shock[i], r.sign_slot[i]) > 0.0)) return false;
  // eps must have as many rows as B has columns, since each row of eps is one shock.
  const arma::uword N = B.n_cols;
  for (arma::uword i = 0; i < r.dom_shock.n_elem; ++i) {
    const arma::uword v = r.dom_var[i], s = r.dom_shock[i], t = r.dom_slot[i];
    const double own = std::fabs(B(v, s) * eps(s, t));
    double others = 0.0;
    for (arma::uword j = 0; j < N; ++j)
      if (j != s) others += std::fabs(B(v, j) * eps(j, t));
    if (!(others < own)) return false;
  }
  return true;
}

bool fNarrativeCheck_cpp(const arma::mat& B, const arma::mat& U, const NarrativeRestrictions& r,
                         NarrativeScratch& scratch) {
  if (!r.active) return true;
  const arma::uword P = r.periods.n_elem;
  // Periods were checked against T, so each periods[s] is a valid row of U when U is the same
  // residual matrix.
  scratch.resid_at_periods.set_size(B.n_rows, P);
  for (arma::uword s = 0; s < P; ++s) scratch.resid_at_periods.col(s) = U.row(r.periods[s]).t();
  // Solves B eps = resid; no_approx makes a singular B report failure instead of giving an
  // approximate solution.
  if (!arma::solve(scratch.shocks_at_periods, B, scratch.resid_at_periods,
                   arma::solve_opts::fast + arma::solve_opts::no_approx)) {
    // Reset so the scratch does not keep partial results from a failed solve.
    scratch.shocks_at_periods.reset();
    return false;
  }
  // A nearly singular B can still solve but give infinite or NaN shocks, which count as a failure.
  if (!scratch.shocks_at_periods.is_finite()) return false;
  return fNarrativeHolds(B, r, scratch.shocks_at_periods);
}

double fNarrativeWeightMC(const arma::mat& B, const NarrativeRestrictions& r, int n_mc,
                          quorvex::RNG& rng, arma::mat& draws) {
  const arma::uword N = B.n_rows, P = r.periods.n_elem;
  // The caller's buffer is reused across calls and only resized when its shape changes.
  if (draws.n_rows != N || draws.n_cols != P) draws.set_size(N, P);
  long long hits = 0;
  for (int m = 0; m < n_mc; ++m) {
    // The order of the draws fixes which random number each shock receives, so one seed always
    // reproduces the same weight.
    for (double& x : draws) x = rng.normal();  // column-major: all shocks of one period together
    if (fNarrativeHolds(B, r, draws)) ++hits;
  }
  // This equals n_mc / max(hits, 1): n_mc = 1000 and 250 hits give 4, and no hits give 1000.
  return 1.0 / (static_cast<double>(std::max(hits, 1LL)) / static_cast<double>(n_mc));
}

double fNarrativeWeight_cpp(const arma::mat& B, const NarrativeRestrictions& r, int n_mc,
                            quorvex::RNG& rng, arma::mat& draws) {
  // No draws are taken here, so the generator state is left unchanged.
  if (!r.active || n_mc <= 0) return 1.0;
  return fNarrativeWeightMC(B, r, n_mc, rng, draws);
}

Rcpp::List fCheckNarrative_cpp(const arma::mat& B, const arma::mat& residuals,
                               Rcpp::Nullable<Rcpp::NumericVector> narr_sign_shock,
                               Rcpp::Nullable<Rcpp::NumericVector> narr_sign_period,
                               Rcpp::Nullable<Rcpp::NumericVector> narr_sign_sign,
                               Rcpp::Nullable<Rcpp::NumericVector> narr_dom_shock,
                               Rcpp::Nullable<Rcpp::NumericVector> narr_dom_period,
                               Rcpp::Nullable<Rcpp::NumericVector> narr_dom_var, int n_mc,
                               int seed) {
  const arma::uword N = B.n_rows;
  if (N == 0 || !B.is_square() || residuals.n_cols != N || !B.is_finite() || !residuals.is_finite())
    Rcpp::stop("B must be square and finite; residuals must be finite with matching columns.");
  if (n_mc < 0) Rcpp::stop("n_mc must be non-negative.");
  const NarrativeRestrictions r =
      fNarrativeFromR_cpp(narr_sign_shock, narr_sign_period, narr_sign_sign, narr_dom_shock, narr_dom_period,
                          narr_dom_var, static_cast<unsigned>(N), static_cast<unsigned>(residuals.n_rows));
  NarrativeScratch scratch;
  const bool pass = fNarrativeCheck_cpp(B, residuals, r, scratch);
  double weight = 1.0;
  if (n_mc != 0) {
    // The seed is sign-extended, so a seed of -1 becomes 2^64 - 1.
    quorvex::RNG rng(static_cast<std::uint64_t>(static_cast<std::int64_t>(seed)));
    arma::mat draws;
    if (r.active) weight = fNarrativeWeightMC(B, r, n_mc, rng, draws);
  }
  // pass and weight are computed independently, so a weight is returned even when the check fails.
  return Rcpp::List::create(Rcpp::Named("pass") = pass, Rcpp::Named("weight") = weight);
}
