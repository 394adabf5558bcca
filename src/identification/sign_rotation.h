// Sign-restriction identification by random rotations: for one reduced-form covariance, impact matrices
// B (B B' = sigma) whose responses satisfy a sign pattern, optionally with pre-determined impact
// columns. The core (preparation and rotation search) is reentrant, never calls R and reports bad input
// with std::invalid_argument and numerical failure with std::runtime_error; the sign-restriction
// driver runs it inside its parallel slots. The stand-alone R routines run it on the calling thread.
#ifndef QUORVEX_IDENTIFICATION_SIGN_ROTATION_H
#define QUORVEX_IDENTIFICATION_SIGN_ROTATION_H

#include "quorvex.h"
#include "core/rng.h"

#include <vector>

// Per-thread working state of the core, reused across covariances and draws.
struct SignRotScratch {
  arma::mat chol_factor;    // P, lower triangular, P P' = sigma
  arma::mat impact_basis;   // P V, V orthogonal; the first k columns come from Bfix
  arma::mat rotated_free;   // free basis columns times the accepted rotation
  arma::mat rotation;       // current rotation draw Q, n_free x n_free
  // Per SIGN column j: n_free x (n_j sr_hor); column h n_j + a = SIGN(r_a, j) (row r_a of C_h)', with
  // C_h the responses at horizon h of the free basis columns and r_a the a-th restricted variable.
  std::vector<arma::mat> restriction_rows;
  std::vector<unsigned> restriction_counts;  // n_j, restricted variables of SIGN column j
  std::vector<double> column_signs;          // sign applied to each structural column
  bool setup_done = false;
  bool impact_infeasible = false;  // certified: some restricted column can never be matched
  // Set by the owner: match on impact signs only, then require every later restricted horizon strictly.
  bool later_horizon_mode = false;
  std::vector<char> used;              // free basis column taken in the current attempt
  std::vector<unsigned> column_map;    // structural column c >= k <- basis column column_map[c]
};

// Prepares one covariance: Cholesky factor and impact basis (random completion when Bfix has columns).
void fSignRotationPrep_cpp(const arma::mat& sigma, const arma::mat& Bfix, quorvex::RNG& rng,
                           SignRotScratch& S);

// Up to sr_rot rotation attempts on the prepared covariance; the first call after a preparation builds
// the restriction rows and tries to certify impact infeasibility. True when B was accepted; tries is the
// accepted attempt's number, sr_rot after failing, 0 when infeasibility is certified.
bool fSignRotation_cpp(const arma::mat& SIGN, const arma::cube& wold, int sr_hor, int sr_rot, int k,
                       quorvex::RNG& rng, SignRotScratch& S, arma::mat& B, int& tries);

// R-facing: the first accepted impact matrix for sigma.
Rcpp::List fSignRestrictions_cpp(const arma::mat& sigma, const arma::mat& SIGN, int sr_hor, int sr_rot,
                                 Rcpp::Nullable<Rcpp::NumericMatrix> Bfix,
                                 Rcpp::Nullable<Rcpp::NumericMatrix> beta, int p, int c, int seed);

// R-facing: every accepted rotation out of sr_rot single tries, with the infeasibility verdict.
Rcpp::List fSignRestrictionsAll_cpp(const arma::mat& sigma, const arma::mat& SIGN, int sr_hor,
                                    int sr_rot, Rcpp::Nullable<Rcpp::NumericMatrix> Bfix,
                                    Rcpp::Nullable<Rcpp::NumericMatrix> beta, int p, int c, int seed);

#endif
