// Forecast-error variance decomposition of orthogonal (unit-variance) structural responses.
#include "decomposition/decomposition.h"

#include <cmath>

void fVarianceShares_cpp(const double* irf, arma::uword N, arma::uword n_horizons, double* shares,
                         arma::mat& accumulator, arma::vec& floors) {
  const arma::uword nn = N * N;
  // Each variable's scale: its largest finite cumulated total (totals only grow until a NaN or Inf).
  floors.zeros(N);
  for (arma::uword i = 0; i < N; ++i) {
    double total = 0.0;
    for (arma::uword h = 0; h < n_horizons; ++h) {
      for (arma::uword j = 0; j < N; ++j) {
        const double x = irf[i + j * N + h * nn];
        total += x * x;
      }
      if (!std::isfinite(total)) break;
      floors(i) = total;
    }
  }
  floors *= 1e-15;
  const double equal_share = 1.0 / static_cast<double>(N);
  accumulator.zeros(N, N);
  for (arma::uword h = 0; h < n_horizons; ++h) {
    const double* slice = irf + h * nn;
    for (arma::uword e = 0; e < nn; ++e) accumulator[e] += slice[e] * slice[e];
    double* share = shares + h * nn;
    for (arma::uword i = 0; i < N; ++i) {
      double total = 0.0;
      for (arma::uword j = 0; j < N; ++j) total += accumulator(i, j);
      for (arma::uword j = 0; j < N; ++j)
        share[i + j * N] = total > floors(i) ? accumulator(i, j) / total : equal_share;
    }
  }
}

arma::cube fFEVDChol_cpp(const arma::cube& chol_irf) {
  const arma::uword N = chol_irf.n_rows, H1 = chol_irf.n_slices;
  if (chol_irf.n_cols != N) Rcpp::stop("chol_irf must be N x N x (horizon+1)");
  arma::cube F(N, N, H1, arma::fill::zeros);
  arma::mat accumulator;
  arma::vec floors;
  fVarianceShares_cpp(chol_irf.memptr(), N, H1, F.memptr(), accumulator, floors);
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
