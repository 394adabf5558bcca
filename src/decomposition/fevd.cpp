// Forecast-error variance decomposition of orthogonal (unit-variance) structural responses.
#include "decomposition/decomposition.h"

#include <cmath>
#include <limits>

namespace {

// The binary exponent of a positive finite magnitude; 0 when there is none yet.
int exponent_of(double magnitude) { return magnitude > 0.0 ? std::ilogb(magnitude) : 0; }

}  // namespace

void fVarianceShares_cpp(const double* irf, arma::uword N, arma::uword n_horizons, double* shares,
                         arma::mat& accumulator, arma::vec& largest) {
  const arma::uword nn = N * N;
  const double equal_share = 1.0 / static_cast<double>(N);
  // Row i of the accumulator holds variable i's cumulated squares in units of 4^e, with 2^e <= its
  // largest finite response so far < 2^(e + 1): the sums stay near 1 whatever the responses' magnitude,
  // so no square overflows or underflows, and since the units are powers of two the ratios are those of
  // the plain squares bit for bit wherever those are representable.
  accumulator.zeros(N, N);
  largest.zeros(N);
  for (arma::uword h = 0; h < n_horizons; ++h) {
    const double* slice = irf + h * nn;
    double* share = shares + h * nn;
    for (arma::uword i = 0; i < N; ++i) {
      const int exponent_before = exponent_of(largest(i));
      for (arma::uword j = 0; j < N; ++j) {
        const double magnitude = std::abs(slice[i + j * N]);
        if (std::isfinite(magnitude) && magnitude > largest(i)) largest(i) = magnitude;
      }
      const int exponent = exponent_of(largest(i));
      if (exponent != exponent_before)
        for (arma::uword j = 0; j < N; ++j)
          accumulator(i, j) = std::ldexp(accumulator(i, j), 2 * (exponent_before - exponent));
      // A product with 2^-exponent rounds as ldexp does, and costs less; 2^-exponent is a double
      // unless the largest response is below 2^-1023.
      const bool unit_representable = -exponent < std::numeric_limits<double>::max_exponent;
      const double unit = std::ldexp(1.0, unit_representable ? -exponent : 0);
      double total = 0.0;
      for (arma::uword j = 0; j < N; ++j) {
        const double x = slice[i + j * N];
        const double scaled = unit_representable ? x * unit : std::ldexp(x, -exponent);
        accumulator(i, j) += scaled * scaled;
        total += accumulator(i, j);
      }
      // Equal shares where the total is zero (no response so far) or NaN.
      for (arma::uword j = 0; j < N; ++j)
        share[i + j * N] = total > 0.0 ? accumulator(i, j) / total : equal_share;
    }
  }
}

arma::cube fFEVDChol_cpp(const arma::cube& chol_irf) {
  const arma::uword N = chol_irf.n_rows, H1 = chol_irf.n_slices;
  if (chol_irf.n_cols != N) Rcpp::stop("chol_irf must be N x N x (horizon+1)");
  arma::cube F(N, N, H1, arma::fill::zeros);
  arma::mat accumulator;
  arma::vec largest;
  fVarianceShares_cpp(chol_irf.memptr(), N, H1, F.memptr(), accumulator, largest);
  return F;
}

Rcpp::List fFEVDChol(const arma::cube& chol_irf, int shock) {
  const arma::cube F = fFEVDChol_cpp(chol_irf);
  if (shock == 0) return Rcpp::List::create(Rcpp::Named("fevd") = F);
  const arma::uword N = F.n_rows;
  if (shock < 1 || static_cast<arma::uword>(shock) > N)
    Rcpp::stop("shock must be between 1 and N (%d)", static_cast<int>(N));
  arma::mat one(N, F.n_slices);
  for (arma::uword h = 0; h < F.n_slices; ++h) one.col(h) = F.slice(h).col(shock - 1);
  return Rcpp::List::create(Rcpp::Named("fevd") = one);
}
