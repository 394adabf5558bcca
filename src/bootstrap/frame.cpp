/*
 * Helpers shared by the scheme bootstraps: in-place cumulation of responses over horizons, a rough
 * per-draw work figure, a size check on the draws matrix, a warning counting draws solved
 * approximately, and conversion of R arguments (cumulate indices, the VAR list with its exogenous
 * matrix).
 */
#include "bootstrap/scheme_frame.h"

#include <algorithm>
#include <cstdio>

void fCumulateResponses_cpp(double* resp, arma::uword N, arma::uword n_shocks, arma::uword n_horizons,
                            const arma::uvec& cumulate) {
  // Value (v, j, h) sits at v + N j + N n_shocks h; with N = 2 and two shocks, variable 1 shock 0
  // is at 1, 5, 9, ...
  const arma::uword stride = N * n_shocks;  // distance between horizons of one (variable, shock)
  for (arma::uword v : cumulate) {
    for (arma::uword j = 0; j < n_shocks; ++j) {
      double* x = resp + v + N * j;
      // In horizon order, each horizon adds the already cumulated previous one, so horizon h ends
      // up holding the sum over 0..h.
      for (arma::uword h = 1; h < n_horizons; ++h) x[h * stride] += x[(h - 1) * stride];
    }
  }
}

double fBootDrawWork_cpp(arma::uword T, arma::uword K, arma::uword N, arma::uword n_horizons) {
  const double t = static_cast<double>(T), k = static_cast<double>(K), n = static_cast<double>(N);
  // For example T = 100, K = 5, N = 2 without horizons gives 100 * 5 * 7 = 3500.
  return t * k * (k + n) + static_cast<double>(n_horizons) * n * n * k;
}

arma::uword fCheckedDrawStorage_cpp(long long n_elem, long long nboot) {
  // The draws matrix uses 32-bit dimensions; refuse before anything of that size is allocated.
  const long long limit = 4294967295LL;
  // The limit is 2^32 - 1, applied both to one draw and to all draws together.
  if (n_elem > limit || n_elem * nboot > limit)
    Rcpp::stop("%d responses per draw for %d draws exceed the %d values a draws matrix can hold; reduce "
               "'horizon' or 'nboot'.",
               n_elem, nboot, limit);
  return static_cast<arma::uword>(n_elem);
}

void fApproximateDrawsWarning_cpp(const std::vector<unsigned char>& approximate, const char* name) {
  // Only flags equal to 1 count as approximate.
  const long long count = std::count(approximate.begin(), approximate.end(), 1);
  if (count == 0) return;
  char buffer[320];
  std::snprintf(buffer, sizeof buffer,
                "%s: the identification system was singular in %lld of %lld bootstrap draws; their responses "
                "rest on the matrix library's approximate (least-squares) solution.",
                name, count, static_cast<long long>(approximate.size()));
  fRaiseWarning_cpp(buffer);
}

arma::uvec fCumulateList_cpp(const Rcpp::IntegerVector& cumulate, int N) {
  arma::uvec out(static_cast<arma::uword>(cumulate.size()));
  for (R_xlen_t i = 0; i < cumulate.size(); ++i) {
    const int v = cumulate[i];
    // NA is the smallest int, so it fails the lower bound like every entry below 1.
    if (v == NA_INTEGER || v < 1 || v > N) Rcpp::stop("'cumulate' contains an out-of-range variable index.");
    // Stored 0-based: R's variable 1 becomes index 0.
    out(static_cast<arma::uword>(i)) = static_cast<arma::uword>(v - 1);
  }
  return out;
}

VARResult fBootVARFromList_cpp(const Rcpp::List& var_result, Rcpp::Nullable<Rcpp::NumericMatrix> exog,
                               arma::mat& exog_copy) {
  VARResult var = fVARResultFromList_cpp(var_result);
  // Presence of exog is checked against the VAR's n_exog first; exog_copy is written only when
  // exog is given.
  fCheckExogArg_cpp(var.n_exog, exog.isNotNull());
  if (exog.isNotNull()) exog_copy = Rcpp::as<arma::mat>(exog.get());
  return var;
}
