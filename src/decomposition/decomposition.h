// Decompositions: forecast-error variance shares by horizon and over a frequency band, historical
// decompositions, and the convolution of response polynomials. fPolyConvolve_cpp is reentrant and may
// run inside parallel regions; the rest runs on the thread that entered from R.
#ifndef QUORVEX_DECOMPOSITION_DECOMPOSITION_H
#define QUORVEX_DECOMPOSITION_DECOMPOSITION_H

#include "quorvex.h"
#include "core/core.h"

// ---- Variance decomposition of orthogonal structural responses ----

// Forecast-error variance shares of orthogonal (unit-variance) responses irf, N x N x n_horizons
// column-major (row = variable, column = shock), written into shares in the same layout: shock j's part of
// variable i's squared responses cumulated up to each horizon. The shares at a horizon depend only on the
// responses up to it, and are formed in each variable's own units, so no square overflows or underflows.
// A variable whose cumulated total is zero (no response so far) or NaN gets equal shares 1/N there.
// Reentrant; accumulator and largest are scratch.
void fVarianceShares_cpp(const double* irf, arma::uword N, arma::uword n_horizons, double* shares,
                         arma::mat& accumulator, arma::vec& largest);

// Shares F(i, j, h) of shock j in the forecast-error variance of variable i up to horizon h, by
// fVarianceShares_cpp.
arma::cube fFEVDChol_cpp(const arma::cube& chol_irf);

// R-facing: list("fevd" = all shares when shock = 0, else the N x (H + 1) shares of shock (1-based)).
Rcpp::List fFEVDChol(const arma::cube& chol_irf, int shock);

// ---- Spectral variance shares ----

// Share of each variable's power within the band of periods band(0)..band(1) that the responses
// irf_shock account for, against all shocks of irf. A variable without power in the band (or no
// frequency in the band) gets NaN.
arma::vec fSpectralFEVD_cpp(const arma::cube& irf, const arma::mat& irf_shock, const arma::vec& band,
                            int n_freq, bool full_grid);
arma::vec fSpectralFEVD(const arma::cube& irf, const arma::mat& irf_shock, const arma::vec& band,
                        int n_freq, bool full_grid);

// ---- Historical decompositions ----

// Contributions to every observation (period, variable): structural shocks, initial conditions,
// intercept and exogenous columns, and their sum. Rows 0..p-1 are pre-sample (NaN, except the last
// initial-condition row, which holds y(p - 1)).
struct HDShockResult {
  arma::cube shock;      // T x N x N (period, variable, shock)
  arma::mat init;        // T x N
  arma::mat const_part;  // T x N
  arma::cube exo;        // T x N x max(m, 1); one zero slice without exogenous columns
  arma::mat endo;        // T x N, the sum of all parts
};

// Exact for any beta of the design's shape: residuals are recomputed from beta; u = B eps.
HDShockResult fHDCompute_cpp(const arma::mat& y, const arma::mat& beta, const arma::mat& B, int p,
                             int c, const arma::mat& exog);
Rcpp::List fHDShock_cpp(const arma::mat& y, const arma::mat& beta, const arma::mat& B, int p, int c,
                        Rcpp::Nullable<Rcpp::NumericMatrix> exog);

// Cumulated contribution of each structural shock (u = K eps) to one series since the start of the
// residual sample, through the Wold responses, beside the demeaned series.
struct HistDecResult {
  arma::mat histdec;  // R x N, R = T - p
  arma::vec ystar;    // R
};

// series is 1-based.
HistDecResult fHistDec_cpp(const arma::mat& y, const VARResult& var, const arma::mat& K, int series);
Rcpp::List fHistDec(const arma::mat& y, const Rcpp::List& var_result, const arma::mat& K, int series);

// ---- Convolution of response polynomials ----

// The first n_out coefficients of A(L) B(L), A given as J x M x f, B as M x I x g. Reentrant; throws
// the library's dimension error for M mismatches and "Cube::slices(): indices out of bounds or
// incorrectly used" unless 1 <= n_out <= f + g - 1, so parallel callers check both beforehand.
arma::cube fPolyConvolve_cpp(const arma::cube& poly_a, const arma::cube& poly_b, int n_out);
arma::cube fPolyConvolve(const arma::cube& poly_a, const arma::cube& poly_b, int n_out);

#endif
