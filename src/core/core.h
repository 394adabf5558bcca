// Estimation core: the reduced-form VAR and its R-list form. Computing functions here are reentrant,
// never call R and may run inside parallel regions; functions taking Rcpp types run on R's thread only.
#ifndef QUORVEX_CORE_CORE_H
#define QUORVEX_CORE_CORE_H

#include "quorvex.h"
#include "core/newey_west.h"
#include "core/ols.h"

#include "core/rng.h"

struct VARResult {
  arma::mat beta;       // K x N: [intercept], lag blocks 1..p, exogenous rows
  arma::mat residuals;  // (T - p) x N
  arma::mat sigma;      // N x N, NaN without residual degrees of freedom
  int p = 0;
  int c = 0;
  int n_exog = 0;
  bool full_rank = true;
};

// (T - p) x (N p) lag matrix; column block j holds y lagged j periods.
arma::mat fLagMakerMatrix(arma::mat y, int p);

// Least-squares VAR on the normal equations. No argument checks: callers validate 0 <= p < T, the
// exogenous row count and the degrees of freedom. A numerically singular X'X sets full_rank false.
VARResult fVAR_cpp(const arma::mat& y, int p, int c);
VARResult fVAR_cpp(const arma::mat& y, int p, int c, const arma::mat* exog);
VARResult fVAR_cpp(const arma::mat& y, int p, int c, const arma::mat& exog);
VARResult fVAR_cpp(const arma::mat& y, int p, int c, Rcpp::Nullable<Rcpp::NumericMatrix> exog);

// Solves the symmetric normal equations A beta = B. Returns false, leaving beta untouched, when A is
// not finite or numerically singular (reciprocal condition of the equilibrated matrix too small).
bool solve_normal_equations(arma::mat& beta, const arma::mat& A, const arma::mat& B);

void fCheckVARArgs_cpp(const arma::mat& y, int p, int c, const arma::mat* exog);
Rcpp::List fVAR(const arma::mat& y, int p, int c, Rcpp::Nullable<Rcpp::NumericMatrix> exog);

// The VAR list: the R form of a VARResult.
Rcpp::List fVARResultToList(const VARResult& est);
VARResult fVARResultFromList_cpp(const Rcpp::List& var_result);
void fCheckExogArg_cpp(int n_exog, bool exog_given);
void fRequireNoExog_cpp(int n_exog, const char* routine);

// Wold (moving-average) responses: N x N x (H + 1), slice h = Psi_h with row = variable, slice 0 the
// identity. c is the number of rows of beta before the first lag block; intercept and exogenous rows
// are never read. The output cube keeps its storage when it already has the right shape.
void fWoldIRF_into_cpp(const arma::mat& beta, int c, int p, int H, arma::cube& out);
arma::cube fWoldIRF_cpp(const VARResult& var, int H);
arma::cube fWoldIRF(const Rcpp::List& var_result, int horizon);

#endif
