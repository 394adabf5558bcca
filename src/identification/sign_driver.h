// The sign- and narrative-restriction SVAR: parallel slots that each search for one accepted impact
// matrix from posterior or point parameters, then medians, bands and acceptance statistics of the
// accepted draws.
#ifndef QUORVEX_IDENTIFICATION_SIGN_DRIVER_H
#define QUORVEX_IDENTIFICATION_SIGN_DRIVER_H

#include "quorvex.h"
#include "core/core.h"
#include "identification/narrative.h"

#include <string>
#include <vector>

// Shared inputs (read-only) and per-slot outputs of the slot region. Each slot writes only its own
// column, slice and entries; the three counters are added per thread in one critical section.
struct SRWorkerBlock {
  int p = 0, c = 0;
  const arma::mat* SIGN = nullptr;
  int nsteps = 0, ndraws = 0, sr_hor = 0;
  const arma::mat* Bfix = nullptr;  // N x k (k may be 0)
  const VARResult* var = nullptr;
  const arma::mat* Y = nullptr;
  const arma::mat* X = nullptr;
  const NIWPosterior* posterior = nullptr;  // read when inference = 1
  const NarrativeRestrictions* narrative = nullptr;
  bool weighting = false;
  const arma::cube* point_wold = nullptr;  // read when inference = 0
  int sr_rot = 0, max_post_draws = 0, inference = 0, n_mc = 0, seed = 0, k = 0;
  bool narr_draw_resid = false;

  // per-draw stores
  double* ir_store = nullptr;  // E x ndraws, column-major
  double* vd_store = nullptr;  // E x ndraws
  arma::cube* impact_store = nullptr;  // N x N x ndraws
  arma::cube* coef_store = nullptr;    // K x N x ndraws
  std::vector<double>* weight_store = nullptr;
  std::vector<long long>* tries_store = nullptr;
  std::vector<unsigned char>* accepted = nullptr;
  std::vector<unsigned char>* failed = nullptr;  // the slot raised an exception
  std::vector<std::string>* errors = nullptr;

  // counters over all slots
  long long rotations_tried = 0, param_draws = 0, ruled_out = 0;
};

// Body of the slot region: slots handed out one at a time. Never throws.
void fSR_worker(SRWorkerBlock& block);

// R-facing: the full sign- and narrative-restriction SVAR.
Rcpp::List fSR_cpp(const arma::mat& y, int p, int c, const arma::mat& SIGN, int nsteps, int ndraws,
                   int sr_hor, int sr_rot, int max_post_draws, double conf, int inference,
                   Rcpp::Nullable<Rcpp::NumericMatrix> Bfix,
                   Rcpp::Nullable<Rcpp::NumericVector> narr_sign_shock,
                   Rcpp::Nullable<Rcpp::NumericVector> narr_sign_period,
                   Rcpp::Nullable<Rcpp::NumericVector> narr_sign_sign,
                   Rcpp::Nullable<Rcpp::NumericVector> narr_dom_shock,
                   Rcpp::Nullable<Rcpp::NumericVector> narr_dom_period,
                   Rcpp::Nullable<Rcpp::NumericVector> narr_dom_var, int n_mc, bool narr_draw_resid,
                   bool return_draws, Rcpp::Nullable<Rcpp::NumericMatrix> exog, int nthreads, int seed,
                   bool verbose, Rcpp::Nullable<Rcpp::NumericVector> bands_conf,
                   Rcpp::Nullable<Rcpp::List> fitted_var);

#endif
