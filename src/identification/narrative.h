// Narrative restrictions: signs of structural shocks and dominance of one shock in one variable's
// residual at named periods, and the Monte Carlo importance weight of an impact matrix that satisfies
// them. The restriction set is prepared once on the calling thread (it stops the call on bad input);
// the check and the weight are reentrant, never call R and run inside the sign-restriction slots.
#ifndef QUORVEX_IDENTIFICATION_NARRATIVE_H
#define QUORVEX_IDENTIFICATION_NARRATIVE_H

#include "quorvex.h"
#include "core/rng.h"

// Prepared restrictions, 0-based; read-only after preparation and shared by all threads.
struct NarrativeRestrictions {
  arma::uvec sign_shock;
  arma::uvec sign_period;  // residual row
  arma::uvec sign_slot;    // position of the period in `periods`
  arma::vec sign_value;    // +1 or -1
  arma::uvec dom_shock;
  arma::uvec dom_period;
  arma::uvec dom_var;      // variable whose residual the shock must dominate
  arma::uvec dom_slot;
  arma::uvec periods;      // distinct periods of all restrictions, ascending
  bool active = false;
};

// Per-thread working state of the check.
struct NarrativeScratch {
  arma::mat resid_at_periods;   // N x P: column s = residual row periods[s], transposed
  arma::mat shocks_at_periods;  // N x P: B^-1 resid_at_periods
};

// R NULL gives an empty vector; anything else is coerced to double.
arma::vec as_vec_or_empty(const Rcpp::Nullable<Rcpp::NumericVector>& x);

// The six narrative arguments as R passes them, converted from the last to the first (the order the
// generated wrappers convert in, so the first failing conversion is the same), then prepared by
// fNarrativePrep_cpp for N variables and T residual rows.
NarrativeRestrictions fNarrativeFromR_cpp(const Rcpp::Nullable<Rcpp::NumericVector>& narr_sign_shock,
                                          const Rcpp::Nullable<Rcpp::NumericVector>& narr_sign_period,
                                          const Rcpp::Nullable<Rcpp::NumericVector>& narr_sign_sign,
                                          const Rcpp::Nullable<Rcpp::NumericVector>& narr_dom_shock,
                                          const Rcpp::Nullable<Rcpp::NumericVector>& narr_dom_period,
                                          const Rcpp::Nullable<Rcpp::NumericVector>& narr_dom_var,
                                          unsigned N, unsigned T);

// 1-based indices given as doubles to 0-based, each truncated toward zero after a range check done in
// double (NaN, infinities and huge values are refused like any index outside 1..n).
arma::uvec fNarrativeIndex0(const arma::vec& x, const char* name, unsigned n);

// Validates and prepares the restrictions for N variables (and shocks) and T residual rows.
NarrativeRestrictions fNarrativePrep_cpp(const arma::vec& sign_shock, const arma::vec& sign_period,
                                         const arma::vec& sign_value, const arma::vec& dom_shock,
                                         const arma::vec& dom_period, const arma::vec& dom_var,
                                         unsigned N, unsigned T);

// The restrictions hold for impact matrix B and shocks eps (N x P, column s = shocks at periods[s]).
bool fNarrativeHolds(const arma::mat& B, const NarrativeRestrictions& restrictions,
                     const arma::mat& eps);

// Check of B against residuals U (one row per period, N columns); true for an inactive set. A singular B
// or non-finite shocks give false.
bool fNarrativeCheck_cpp(const arma::mat& B, const arma::mat& U,
                         const NarrativeRestrictions& restrictions, NarrativeScratch& scratch);

// Importance weight 1 / (max(hits, 1) / n_mc) over n_mc > 0 draws of standard normal shocks.
double fNarrativeWeightMC(const arma::mat& B, const NarrativeRestrictions& restrictions, int n_mc,
                          quorvex::RNG& rng, arma::mat& draws);

// The Monte Carlo weight for an active set and n_mc > 0, exactly 1 otherwise (no draws).
double fNarrativeWeight_cpp(const arma::mat& B, const NarrativeRestrictions& restrictions, int n_mc,
                            quorvex::RNG& rng, arma::mat& draws);

// R-facing: list(pass, weight) for one impact matrix.
Rcpp::List fCheckNarrative_cpp(const arma::mat& B, const arma::mat& residuals,
                               Rcpp::Nullable<Rcpp::NumericVector> narr_sign_shock,
                               Rcpp::Nullable<Rcpp::NumericVector> narr_sign_period,
                               Rcpp::Nullable<Rcpp::NumericVector> narr_sign_sign,
                               Rcpp::Nullable<Rcpp::NumericVector> narr_dom_shock,
                               Rcpp::Nullable<Rcpp::NumericVector> narr_dom_period,
                               Rcpp::Nullable<Rcpp::NumericVector> narr_dom_var, int n_mc, int seed);

#endif
