// VAR bootstrap: argument checks and resampling plans, simulation of VAR data, percentile bands, draw
// filters, the robust lower Cholesky factor, bias correction and the scheme bootstraps (recursive,
// long-run, maximal-response, maximal-share). Computing functions here are reentrant and never call
// R; functions taking or returning Rcpp types, and the plan, run on R's thread only.
#ifndef QUORVEX_BOOTSTRAP_BOOTSTRAP_H
#define QUORVEX_BOOTSTRAP_BOOTSTRAP_H

#include "core/core.h"
#include "core/r_rng.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

// ---------------------------------------------------------------------------------------------------
// Arguments and plan

// The random part of a bootstrap, drawn once on R's thread before any parallel work.
struct BootstrapPlan {
  int scheme_kind = 0;           // 0 "residual", 1 "wild"
  arma::umat resid_index;        // rows x nboot: residual row feeding simulated row t of draw b
  arma::mat wild_sign;           // n_resid x nboot: +1, -1 (0 when the uniform was exactly 0.5)
};

void fCheckBootArgs_cpp(const arma::mat& y, const VARResult& var, int nboot, int horizon, double conf,
                        double conf2);
void fCheckDrawArgs_cpp(int nboot, int horizon, double conf, double conf2);

// Stops unless the data y have at least one column, before any view of them is taken.
void fRequireDataColumns_cpp(const arma::mat& y);
// fRequireDataColumns_cpp, and beta and the residuals of the fitted VAR have one column per column of
// y. Part of fCheckBootVAR_cpp; fBootstrapVAR runs it alone.
void fCheckVARColumns_cpp(const arma::mat& y, const VARResult& var);

// Shapes a bootstrap's draws rely on, checked after fCheckBootArgs_cpp and before the plan: the fitted
// VAR's p, c, n_exog, the columns of beta and residuals, at least one residual row, and the exogenous
// matrix (T rows, n_exog columns, finite) when given.
void fCheckBootVAR_cpp(const arma::mat& y, const VARResult& var, const arma::mat* exog);

BootstrapPlan fBootstrapPlan_cpp(const std::string& bootscheme, int rows, int n_resid, int nboot, int nthreads);

// A random index in 0 .. n - 1 (n >= 1) from one of R's uniforms u = R::runif(0, 1): with
// v = 32767 u, which is what R::runif(0, 32767) returns for it, min(n - 1, trunc((n / 32767) v)), or
// trunc(v) when n = 32768. The constant, the largest value of the integer source the indices have
// always been drawn with, fixes them for a given R seed on every platform.
inline int fRandomIndex_cpp(double u, int n) {
  const double v = 32767.0 * u;
  if (n == 32768) return static_cast<int>(std::trunc(v));
  return static_cast<int>(std::min(static_cast<double>(n - 1), std::trunc((static_cast<double>(n) / 32767.0) * v)));
}

// count random indices in 0 .. n - 1 from the next uniforms of R's generator held in `uniforms`, or
// (below) for this call alone. R's thread.
template <class Index>
void fRandomIndices_cpp(Index* out, std::size_t count, int n, quorvex::RUniformStream& uniforms) {
  uniforms.draw(count, [out, n](std::size_t i, double u) { out[i] = static_cast<Index>(fRandomIndex_cpp(u, n)); });
}
// The same indices, mapped on a team: out doubles as the generator's scratch, so Index has 32 bits.
template <class Index>
void fRandomIndices_cpp(Index* out, std::size_t count, int n, int nthreads) {
  static_assert(sizeof(Index) == sizeof(std::uint32_t), "indices of 32 bits");
  quorvex::RUniformStream uniforms;
  uniforms.draw_on_team(count, quorvex::uniform_team(nthreads, count), reinterpret_cast<std::uint32_t*>(out),
                        [out, n](std::size_t i, double u) { out[i] = static_cast<Index>(fRandomIndex_cpp(u, n)); });
  uniforms.finish();
}

// ---------------------------------------------------------------------------------------------------
// Simulation

// The intercept and lag coefficients of a VAR arranged for its recursion, which advances equations in
// blocks of W side by side (W = 4 for up to four equations, else 8; the rows of both matrices): column b
// of start holds the intercepts of equations W b..W b + W - 1, column b (N p) + j of lag their
// coefficients on stacked lag position j; entries past equation N are zero.
struct VARSimulationCoef {
  arma::mat start;
  arma::mat lag;
};
// The arrangement of var's coefficients, built once for every simulation from that VAR; empty (and
// refused by the simulation) when beta lacks lag rows.
VARSimulationCoef fVARSimulationCoef_cpp(const VARResult& var);

// T x N path from y's first p rows, the VAR's coefficients, residual rows U (row j drives row p + j)
// and, when exog is given and the VAR has exogenous columns, the exogenous term.
arma::mat fSimulateVAR_cpp(const arma::mat& y, const VARResult& var, const arma::mat& U,
                           const arma::mat* exog);
// The replicate of draw b of a plan. The _into form reuses the caller's storage (U is scratch) and
// var's arranged coefficients (fVARSimulationCoef_cpp(var)), which the draws of a bootstrap share.
arma::mat fBootstrapVAR_cpp(const arma::mat& y, const VARResult& var, const BootstrapPlan& plan, int b,
                            const arma::mat* exog);
void fBootstrapVAR_into_cpp(const arma::mat& y, const VARResult& var, const VARSimulationCoef& coef,
                            const BootstrapPlan& plan, int b, const arma::mat* exog, arma::mat& U, arma::mat& out);
// Simulation from raw coefficients (intercept row when c = 1, then the lag rows; later rows ignored).
arma::mat fGenerateVARData(const arma::mat& y, int p, int c, const arma::mat& beta,
                           const arma::mat& residuals);
Rcpp::List fBootstrapVAR(const arma::mat& y, const Rcpp::List& var_result, const std::string& bootscheme);

// ---------------------------------------------------------------------------------------------------
// Percentile bands

struct FGetBandsResult {
  arma::mat upper;
  arma::mat lower;
  arma::mat median;
};

struct FGetBands2Result {
  arma::mat upper;
  arma::mat lower;
  arma::mat upper2;
  arma::mat lower2;
  arma::mat median;
};

// Percentile (in percent) of n ascending values: linear interpolation between order statistics
// (quantile type 7), a fractional position below 1e-12 giving the lower order statistic.
double fPercentileSorted_cpp(const double* v, int n, double pct);
// 50 + conf/2, 50 - conf/2, 50 + conf2/2, 50 - conf2/2, 50.
arma::vec fBandLevels_cpp(double conf, double conf2);
// One row per row of M, one column per level; rows in parallel. NaN orders after every number.
arma::mat fRowPercentiles_cpp(const arma::mat& M, const arma::vec& levels, int nthreads);
// A cube n_rows x n_cols x n_draws read as the (n_rows n_cols) x n_draws matrix over its memory.
arma::mat fCubeAsRows(const arma::cube& draws);  // read only: shares the cube's memory
arma::mat fBandColumnReshape(const arma::mat& bands, arma::uword a, arma::uword n_rows, arma::uword n_cols);
FGetBandsResult fGetBands_cpp(const arma::cube& draws, double conf);
FGetBands2Result fGetBands2_cpp(const arma::cube& draws, double conf, double conf2);
// The five columns of a band matrix at fBandLevels_cpp's levels as n_rows x n_cols matrices.
FGetBands2Result fSplitBands2_cpp(const arma::mat& bands, arma::uword n_rows, arma::uword n_cols);
Rcpp::List fGetBands(const arma::cube& draw_cube, double conf);

// ---------------------------------------------------------------------------------------------------
// Draw filters and scheme results

struct SVARBootResult {
  arma::mat draws;                     // n_elem x nboot, column b = draw b's responses (column-major)
  arma::mat band_matrix;               // n_elem x 5: upper, lower, upper2, lower2, median
  arma::cube boot_beta;                // N x K x nboot, slice b = transposed re-estimated beta
  arma::mat conf;                      // 2 x 1: conf, conf2
  std::vector<unsigned char> draw_ok;  // 1 = usable
  // The R arrays whose memory `draws` and `boot_beta` use when the set-up placed them there (so the
  // result list needs no second copy); null otherwise.
  Rcpp::RObject draws_r;
  Rcpp::RObject boot_beta_r;
};

// Sizes the storage of a scheme bootstrap: draws and boot_beta in R memory, left unfilled for the draws
// to write in full (a failed draw writes zeros); flags all 0. Calling thread only; n_elem and nboot
// checked by the caller.
SVARBootResult fSVARBootSetup_cpp(arma::uword n_elem, arma::uword N, arma::uword K, arma::uword nboot);

// Usable draws: flag set and every value finite. Stops when none is usable; warns (after any parallel
// work, through an unwind-protected R call) when some were dropped. Returns the number kept.
arma::uword fValidDrawMask_cpp(const double* data, arma::uword n_per_draw, arma::uword n_draws,
                               const std::vector<unsigned char>& ok, const char* name,
                               std::vector<unsigned char>& keep);
// Percentiles at the levels of every value over the usable draws (n_draws blocks of n_per_draw values
// at data; only the usable ones are read): from the store itself when every draw is usable, else from
// a copy of the usable ones. Stops and warns as fValidDrawMask_cpp does. Calling thread only.
arma::mat fValidDrawPercentiles_cpp(const double* data, arma::uword n_per_draw, arma::uword n_draws,
                                    const std::vector<unsigned char>& ok, const char* name, const arma::vec& levels,
                                    int nthreads);
void fDroppedDrawsMessage(char* buffer, const char* name, int dropped, int total);
void fSVARBootBands_cpp(SVARBootResult& result, double conf, double conf2, int nthreads, const char* name);
Rcpp::List fSVARBootList_cpp(const SVARBootResult& result, const char* tag, const std::vector<int>& dims);
Rcpp::NumericVector fBandColumnArray(const arma::mat& band_matrix, arma::uword col, const std::vector<int>& dims);

// Raises an R warning with the given text from R's thread, through an unwind-protected call: a warning
// turned into an error (options(warn = 2)) or an exiting handler unwinds C++ frames properly.
void fRaiseWarning_cpp(const char* text);

// ---------------------------------------------------------------------------------------------------
// Robust lower Cholesky factor: plain factor, else symmetrised with a growing diagonal ridge; failure
// only through *ok (zeros returned). Never throws for square input, never prints.
arma::mat fLowerChol_cpp(const arma::mat& S, bool* ok);

// ---------------------------------------------------------------------------------------------------
// Instrument cleaning: residuals of z on an intercept, its own first p lags and the first p lags of X.
arma::vec fCleanInstrument_cpp(const arma::vec& z, int p, const arma::mat& X);

// ---------------------------------------------------------------------------------------------------
// Bias correction

struct RemoveBiasResult {
  arma::mat coef;  // N x K corrected coefficients, transposed layout
  int count = 1;   // passes: 1 for a full (or no) correction, k + 1 after k shrinkage steps
};

// Rough floating-point work of one bootstrap draw: the re-estimate of K coefficients per equation
// for N equations on T rows, and n_horizons Wold slices (none for a bias replicate). It sizes the
// decision whether a region is worth a team, nothing else.
double fBootDrawWork_cpp(arma::uword T, arma::uword K, arma::uword N, arma::uword n_horizons);

// Mean of nboot1 replicates' transposed re-estimated coefficients (N x K), replicates in parallel.
arma::mat fBootstrapMeanBeta_cpp(const arma::mat& y, const VARResult& var, int nboot1,
                                 const std::string& bootscheme, const arma::mat* exog, int nthreads);
double fMaxCompanionModulus_cpp(const arma::mat& beta, int c, int p);
RemoveBiasResult fRemoveBias_cpp(const arma::mat& beta, int c, int p, const arma::mat& Abar);
VARResult fBiasCorrectedVAR_cpp(const arma::mat& y, const VARResult& var, int nboot1,
                                const std::string& bootscheme, const arma::mat* exog, int nthreads,
                                bool verbose);

// ---------------------------------------------------------------------------------------------------
// Scheme bootstraps: drivers (checks, plan, parallel draws, bands) and R-facing functions.

SVARBootResult fBootstrapChol_cpp(const arma::mat& y, const VARResult& var, int nboot, int horizon, double conf,
                                  double conf2, const std::string& bootscheme, const arma::mat* exog,
                                  int nthreads, bool verbose);
SVARBootResult fBootstrapBQ_cpp(const arma::mat& y, const VARResult& var, int nboot, int horizon, double conf,
                                double conf2, const std::string& bootscheme, const arma::uvec& cumulate,
                                bool scale, int k, double size, const arma::mat* exog, int nthreads,
                                bool verbose);
SVARBootResult fBootstrapMax_cpp(const arma::mat& y, const VARResult& var, int nboot, int horizon, int v,
                                 double conf, double conf2, const arma::uvec& cumulate, bool scale, int k,
                                 double size, const arma::mat* exog, int nthreads, bool verbose);
SVARBootResult fBootstrapUhlig_cpp(const arma::mat& y, const VARResult& var, int nboot, int horizon, int v,
                                   double conf, double conf2, const arma::uvec& cumulate,
                                   const arma::mat* exog, int nthreads, bool verbose);

Rcpp::List fBootstrapChol(const arma::mat& y, const Rcpp::List& var_result, int nboot, int horizon, double conf,
                          double conf2, const std::string& bootscheme, Rcpp::Nullable<Rcpp::NumericMatrix> exog,
                          int nthreads, bool verbose);
Rcpp::List fBootstrapCholCorrected(const arma::mat& y, const Rcpp::List& var_result, int nboot1, int nboot,
                                   int horizon, double conf, double conf2, const std::string& bootscheme,
                                   Rcpp::Nullable<Rcpp::NumericMatrix> exog, int nthreads, bool verbose);
Rcpp::List fBootstrapBQ(const arma::mat& y, const Rcpp::List& var_result, int nboot, int horizon, double conf,
                        double conf2, const std::string& bootscheme, Rcpp::IntegerVector cumulate,
                        Rcpp::Nullable<Rcpp::NumericVector> scaling, Rcpp::Nullable<Rcpp::NumericMatrix> exog,
                        int nthreads, bool verbose);
Rcpp::List fBootstrapMax(const arma::mat& y, const Rcpp::List& var_result, int nboot, int horizon, int var_idx,
                         double conf, double conf2, Rcpp::IntegerVector cumulate,
                         Rcpp::Nullable<Rcpp::NumericVector> scaling, Rcpp::Nullable<Rcpp::NumericMatrix> exog,
                         int nthreads, bool verbose);
Rcpp::List fBootstrapMaxCorrected(const arma::mat& y, const Rcpp::List& var_result, int nboot1, int nboot,
                                  int horizon, int var_idx, double conf, double conf2,
                                  Rcpp::IntegerVector cumulate, Rcpp::Nullable<Rcpp::NumericVector> scaling,
                                  Rcpp::Nullable<Rcpp::NumericMatrix> exog, int nthreads, bool verbose);
Rcpp::List fBootstrapUhlig(const arma::mat& y, const Rcpp::List& var_result, int nboot, int horizon, int idx,
                           double conf, double conf2, Rcpp::IntegerVector cumulate,
                           Rcpp::Nullable<Rcpp::NumericMatrix> exog, int nthreads, bool verbose);
Rcpp::List fBootstrapUhligCorrected(const arma::mat& y, const Rcpp::List& var_result, int nboot1, int nboot,
                                    int horizon, int idx, double conf, double conf2, Rcpp::IntegerVector cumulate,
                                    Rcpp::Nullable<Rcpp::NumericMatrix> exog, int nthreads, bool verbose);

#endif
