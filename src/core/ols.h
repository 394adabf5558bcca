// Least squares on the normal equations with R-squared and classical and robust Wald F statistics of
// the slope coefficients. fOLS_cpp is reentrant and never prints or calls R; it runs inside draws.
#ifndef QUORVEX_CORE_OLS_H
#define QUORVEX_CORE_OLS_H

#include "quorvex.h"

struct OLSResult {
  arma::mat beta;            // K x m; row 0 the intercept when c = 1, then the columns of X
  arma::mat fitted;          // T x m (0 x 0 with flag = 1)
  arma::mat err;             // T x m residuals
  double r2 = 0.0;           // R-squared over all elements of y (NaN with flag = 1)
  double r2adj = 0.0;        // adjusted R-squared (NaN with flag = 1)
  double F = 0.0;            // Wald F of the slopes, classical covariance; 0 when not computed
  double Frobust = 0.0;      // the same with the White or Newey-West covariance; 0 when not computed
  arma::mat fitted_partial;  // fitted values without the intercept's contribution (0 x 0 with flag = 1)
};

// c = 1 prepends a column of ones to X. se_type: <= 0 no robust statistic, 2 Newey-West with nw_lag
// lags (0: automatic bandwidth), any other positive value White. flag = 1: coefficients and residuals
// only. A numerically singular X'X throws std::runtime_error
// "inv_sympd(): matrix is singular or not positive definite".
OLSResult fOLS_cpp(arma::mat y, arma::mat X, int c, int se_type, int nw_lag, int flag);

// Automatic Newey-West bandwidth 4 (T / 100)^(2/9), rounded half away from zero.
int ols_auto_bandwidth(arma::uword T);

Rcpp::List fOLS(arma::mat y, arma::mat X, int c, int nw_lags);

#endif
