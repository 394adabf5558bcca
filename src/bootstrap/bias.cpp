/*
 * Estimates a fitted VAR's small-sample coefficient bias by bootstrap and removes it without
 * making the VAR non-stationary. fBiasCorrectedVAR_cpp runs fBootstrapMeanBeta_cpp, which draws
 * the plan on the calling thread, then simulates and re-estimates each replicate in parallel into
 * one cube slice per draw and averages the slices serially. fRemoveBias_cpp then subtracts the
 * bias (mean minus point estimate), shrinking that correction while the companion matrix has an
 * eigenvalue of modulus 1 or more. Coefficients are handled transposed (N x K) during correction
 * and transposed back into beta.
 */
#include "bootstrap/bootstrap.h"

namespace {

// Team of the bias pass: its draws re-estimate the VAR without responses.
quorvex::Team bias_pass_team(const arma::mat& y, const VARResult& var, int nboot1, int nthreads) {
  // Horizons are 0 because a bias replicate computes no responses; the verbose message calls this
  // same function, so it reports the team the pass really uses.
  return quorvex::team_for(nthreads, nboot1,
                            static_cast<double>(nboot1) *
                                fBootDrawWork_cpp(y.n_rows, var.beta.n_rows, y.n_cols, 0));
}

}  // namespace

arma::mat fBootstrapMeanBeta_cpp(const arma::mat& y, const VARResult& var, int nboot1,
                                 const std::string& bootscheme, const arma::mat* exog, int nthreads) {
  const int T = static_cast<int>(y.n_rows);
  const int p = var.p, c = var.c;
  // The plan holds every random draw and is made here, before the parallel region, so replicates
  // depend only on R's seed and b.
  const BootstrapPlan plan = fBootstrapPlan_cpp(bootscheme, T - p, static_cast<int>(var.residuals.n_rows), nboot1, nthreads);
  const arma::uword N = y.n_cols, K = var.beta.n_rows;
  const quorvex::Team team = bias_pass_team(y, var, nboot1, nthreads);
  arma::cube reps(N, K, static_cast<arma::uword>(nboot1));
  // A flag stays 0 for a replicate whose simulation or fit threw.
  std::vector<unsigned char> ok(static_cast<size_t>(nboot1), 0);

  // Built once and only read by every replicate.
  const VARSimulationCoef sim_coef = fVARSimulationCoef_cpp(var);
  const int chunk = quorvex::dynamic_chunk(nboot1, team.threads);
#pragma omp parallel num_threads(team.threads) if(team.active)
  {
    // Per-thread scratch reused from draw to draw.
    arma::mat U, ystar;
    VARScratch fit;
    VARResult est;
#pragma omp for schedule(dynamic, chunk)
    for (int b = 0; b < nboot1; ++b) {
      try {
        fBootstrapVAR_into_cpp(y, var, sim_coef, plan, b, exog, U, ystar);
        fVAR_into_cpp(ystar, p, c, exog, fit, est);
        // A rank-deficient re-estimate still counts, with its fall-back coefficients.
        arma::mat slice = quorvex::slice_view(reps, static_cast<arma::uword>(b));
        // beta is K x N; its transpose fills the N x K slice in place.
        slice = est.beta.t();
        ok[b] = 1;
      } catch (...) {
        ok[b] = 0;
      }
    }
  }

  arma::uword failed = 0;
  for (unsigned char f : ok) failed += (f == 0);
  // Any one failed replicate stops the whole pass rather than averaging fewer draws.
  if (failed > 0)
    Rcpp::stop("Bias estimation: %d of %d replicates could not be computed (out of memory?).",
               static_cast<int>(failed), nboot1);
  // Summed in draw order on this thread, so the mean does not depend on the thread count.
  arma::mat Abar(N, K, arma::fill::zeros);
  for (int b = 0; b < nboot1; ++b) Abar += quorvex::slice_view(reps, static_cast<arma::uword>(b));
  Abar /= static_cast<double>(nboot1);
  return Abar;
}

// Largest eigenvalue modulus of the companion matrix; below 1 means stationary.
double fMaxCompanionModulus_cpp(const arma::mat& beta, int c, int p) {
  const arma::mat comp = fCompanionMatrix_cpp(beta, c, p).comp;
  const arma::cx_vec eigval = arma::eig_gen(comp);
  return arma::max(arma::abs(eigval));
}

RemoveBiasResult fRemoveBias_cpp(const arma::mat& beta, int c, int p, const arma::mat& Abar) {
  const arma::mat A = beta.t();
  const arma::mat bias = Abar - A;
  RemoveBiasResult out;
  out.coef = A;
  out.count = 1;
  // A non-stationary point estimate is left as it is.
  if (fMaxCompanionModulus_cpp(beta, c, p) >= 1.0) return out;
  arma::mat C = A - bias;
  if (fMaxCompanionModulus_cpp(C.t(), c, p) < 1.0) {
    out.coef = C;
    return out;
  }
  // Shrink the correction step by step (t = 0.99, 0.98, ..., 0.01) until the VAR is stationary;
  // after the last step the estimate stays uncorrected.
  double t = 1.0;
  // Step k uses t = 1 - 0.01 k, so the first try (k = 1, t = 0.99) gives count 2; k = 100 restores
  // A with count 101.
  for (int k = 1;; ++k) {
    out.count = k + 1;
    if (k == 100) {
      C = A;
      break;
    }
    t -= 0.01;
    C = A - t * bias;
    if (fMaxCompanionModulus_cpp(C.t(), c, p) < 1.0) break;
  }
  out.coef = C;
  return out;
}

VARResult fBiasCorrectedVAR_cpp(const arma::mat& y, const VARResult& var, int nboot1,
                                const std::string& bootscheme, const arma::mat* exog, int nthreads,
                                bool verbose) {
  if (nboot1 < 1) Rcpp::stop("'nboot1' must be positive.");
  if (verbose)
    Rprintf("[Pass 1] Bias estimation: %d reps, %d thread(s)\n", nboot1,
            bias_pass_team(y, var, nboot1, nthreads).used());
  const arma::mat Abar = fBootstrapMeanBeta_cpp(y, var, nboot1, bootscheme, exog, nthreads);
  const RemoveBiasResult corrected = fRemoveBias_cpp(var.beta, var.c, var.p, Abar);
  if (verbose) {
    // Count 1 also covers a non-stationary estimate left uncorrected.
    if (corrected.count < 2) Rprintf("[Bias correction] Full correction applied\n");
    else Rprintf("[Bias correction] %d shrinkage iteration(s)\n", corrected.count);
  }
  // Every field but beta, residuals included, stays that of the uncorrected fit.
  VARResult out = var;
  out.beta = corrected.coef.t();
  return out;
}
