// The one frame of the scheme bootstraps (recursive, long-run, maximal-response, maximal-share):
// checks, plan, storage, one parallel region over the draws, bands. A scheme supplies only its
// identification step as a hook. Internal to the bootstrap subsystem.
#ifndef QUORVEX_BOOTSTRAP_SCHEME_FRAME_H
#define QUORVEX_BOOTSTRAP_SCHEME_FRAME_H

#include "bootstrap/bootstrap.h"

// What a scheme bootstrap needs besides the VAR request.
struct SchemeFrameSpec {
  const char* resampling;    // "residual", "wild" or the caller's bootscheme
  const char* verbose_name;  // thread line: "Using %d thread(s) for <name> bootstrap..."
  const char* band_name;     // routine name in the dropped-draws messages
  arma::uword n_shocks;      // N for response cubes, 1 for the responses to a single shock
  const arma::uvec* cumulate;  // 0-based variables whose responses become running sums, or null
};

// Per-thread storage reused by every draw a thread runs.
struct SchemeDrawScratch {
  arma::mat U;       // resampled residual rows
  arma::mat ystar;   // the replicate
  VARScratch fit;    // the re-estimate's design and products
  VARResult est;     // the re-estimate
  arma::cube wold;   // Wold responses of the re-estimate
};

// Running sums over horizons of the listed variables' responses, for every shock, in list order.
void fCumulateResponses_cpp(double* resp, arma::uword N, arma::uword n_shocks, arma::uword n_horizons,
                            const arma::uvec& cumulate);

// R's cumulate (1-based) as the 0-based cumulation list; every entry must lie in 1..N.
arma::uvec fCumulateList_cpp(const Rcpp::IntegerVector& cumulate, int N);

// The common first steps of the R-facing functions: the VAR list, the exogenous-argument check and
// the copy of a given exogenous matrix into exog_copy.
VARResult fBootVARFromList_cpp(const Rcpp::List& var_result, Rcpp::Nullable<Rcpp::NumericMatrix> exog,
                               arma::mat& exog_copy);

// R warning "<name>: the identification system was singular in %d of %d bootstrap draws; their responses
// rest on the matrix library's approximate (least-squares) solution." when any draw is flagged.
void fApproximateDrawsWarning_cpp(const std::vector<unsigned char>& approximate, const char* name);

// Storage size check shared by the frame and the bias pass.
arma::uword fCheckedDrawStorage_cpp(long long n_elem, long long nboot);

// The frame. Identify has the form
//   bool identify(const VARResult& est, const arma::cube& wold, double* resp, bool& approximate) const
// writing n_elem = N * n_shocks * (horizon + 1) responses in column-major (variable, shock, horizon)
// order and returning false when the draw fails; it sets approximate when its system was singular at
// every scale and the draw keeps an approximate solution, which the frame reports after the region with
// the count. It runs inside the region: it must not call R.
template <class Identify>
SVARBootResult fRunSchemeBootstrap_cpp(const arma::mat& y, const VARResult& var, int nboot, int horizon,
                                       double conf, double conf2, const arma::mat* exog, int nthreads,
                                       bool verbose, const SchemeFrameSpec& spec, const Identify& identify) {
  fCheckBootArgs_cpp(y, var, nboot, horizon, conf, conf2);
  fCheckBootVAR_cpp(y, var, exog);
  const arma::uword N = y.n_cols;
  const arma::uword H1 = static_cast<arma::uword>(horizon) + 1;
  const long long n_elem_ll = static_cast<long long>(N) * static_cast<long long>(spec.n_shocks) *
                              (static_cast<long long>(horizon) + 1);
  const arma::uword n_elem = fCheckedDrawStorage_cpp(n_elem_ll, nboot);
  const int T = static_cast<int>(y.n_rows);
  const int p = var.p, c = var.c;

  const BootstrapPlan plan =
      fBootstrapPlan_cpp(spec.resampling, T - p, static_cast<int>(var.residuals.n_rows), nboot, nthreads);
  // No more threads than draws, and no team at all when the whole bootstrap is too small to pay for
  // one.
  const quorvex::Team team = quorvex::team_for(nthreads, nboot,
                                               static_cast<double>(nboot) *
                                                   fBootDrawWork_cpp(y.n_rows, var.beta.n_rows, N, H1));
  if (verbose) Rprintf("Using %d thread(s) for %s bootstrap...\n", team.used(), spec.verbose_name);

  SVARBootResult result = fSVARBootSetup_cpp(n_elem, N, var.beta.n_rows, static_cast<arma::uword>(nboot));
  double* draws = result.draws.memptr();
  unsigned char* ok = result.draw_ok.data();
  arma::cube& boot_beta = result.boot_beta;
  std::vector<unsigned char> approximate(static_cast<size_t>(nboot), 0);

  const VARSimulationCoef sim_coef = fVARSimulationCoef_cpp(var);
  const int chunk = quorvex::dynamic_chunk(nboot, team.threads);
#pragma omp parallel num_threads(team.threads) if(team.active)
  {
    SchemeDrawScratch s;
#pragma omp for schedule(dynamic, chunk)
    for (int b = 0; b < nboot; ++b) {
      try {
        fBootstrapVAR_into_cpp(y, var, sim_coef, plan, b, exog, s.U, s.ystar);
        fVAR_into_cpp(s.ystar, p, c, exog, s.fit, s.est);
        const VARResult& est = s.est;
        // Through a view of the slice's memory: Cube::slice would build a shared header under a lock.
        arma::mat beta_slice = quorvex::slice_view(boot_beta, static_cast<arma::uword>(b));
        beta_slice = est.beta.t();
        // Straight into the draw's column, which a failed draw fills with zeros.
        double* resp = draws + static_cast<arma::uword>(b) * n_elem;
        bool drawn = est.full_rank;
        if (drawn) {
          fWoldIRF_into_cpp(est.beta, c, p, horizon, s.wold);
          bool approximate_draw = false;
          drawn = identify(est, s.wold, resp, approximate_draw);
          approximate[static_cast<size_t>(b)] = approximate_draw ? 1 : 0;
        }
        if (!drawn) {
          std::fill(resp, resp + n_elem, 0.0);
          continue;
        }
        if (spec.cumulate && spec.cumulate->n_elem > 0)
          fCumulateResponses_cpp(resp, N, spec.n_shocks, H1, *spec.cumulate);
        ok[b] = 1;
      } catch (...) {
        std::fill(draws + static_cast<arma::uword>(b) * n_elem, draws + static_cast<arma::uword>(b + 1) * n_elem, 0.0);
        const arma::uword beta_elems = boot_beta.n_rows * boot_beta.n_cols;
        std::fill(boot_beta.slice_memptr(b), boot_beta.slice_memptr(b) + beta_elems, 0.0);
        ok[b] = 0;
      }
    }
  }

  fApproximateDrawsWarning_cpp(approximate, spec.band_name);
  fSVARBootBands_cpp(result, conf, conf2, nthreads, spec.band_name);
  return result;
}

#endif
