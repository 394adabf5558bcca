// Forecast-error variance decomposition of orthogonal (unit-variance) structural responses.
#include "decomposition/decomposition.h"

void fVarianceShares_cpp(const arma::mat& C, double* shares) {
  const arma::uword N = C.n_rows;
  const double equal_share = 1.0 / static_cast<double>(N);
  for (arma::uword i = 0; i < N; ++i) {
    double total = 0.0;
    for (arma::uword j = 0; j < N; ++j) total += C(i, j);
    for (arma::uword j = 0; j < N; ++j) shares[i + j * N] = total > 1e-15 ? C(i, j) / total : equal_share;
  }
}

arma::cube fFEVDChol_cpp(const arma::cube& chol_irf) {
  const arma::uword N = chol_irf.n_rows, H1 = chol_irf.n_slices;
  if (chol_irf.n_cols != N) Rcpp::stop("chol_irf must be N x N x (horizon+1)");
  arma::cube F(N, N, H1, arma::fill::zeros);
  if (H1 == 0) return F;
  // Cumulated squared responses of the current horizon.
  arma::mat C = arma::square(chol_irf.slice(0));
  for (arma::uword h = 0; h < H1; ++h) {
    fVarianceShares_cpp(C, F.slice_memptr(h));
    if (h + 1 < H1) C += arma::square(chol_irf.slice(h + 1));
  }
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
