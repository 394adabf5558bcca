// Random orthogonal matrices, Haar-distributed: from the package generator by Gram-Schmidt (usable on
// worker threads) and from R's generator by a sign-fixed QR decomposition (the R routine).
#include "identification/identification.h"
#include "core/rng.h"

#include <cmath>
#include <stdexcept>

void fGenerateQ_inplace(arma::mat& Q, unsigned N, quorvex::RNG& rng) {
  if (N == 0) throw std::invalid_argument("N must be positive.");
  Q.set_size(N, N);
  for (unsigned i = 0; i < N; ++i) {
    double* v = Q.colptr(i);
    for (;;) {
      for (unsigned r = 0; r < N; ++r) v[r] = rng.normal();
      // Modified Gram-Schmidt against the earlier columns, run twice for orthogonality to rounding.
      for (int pass = 0; pass < (i > 0 ? 2 : 0); ++pass) {
        for (unsigned j = 0; j < i; ++j) {
          const double* u = Q.colptr(j);
          double t = 0.0;
          for (unsigned r = 0; r < N; ++r) t += u[r] * v[r];
          for (unsigned r = 0; r < N; ++r) v[r] -= t * u[r];
        }
      }
      double s = 0.0;
      for (unsigned r = 0; r < N; ++r) s += v[r] * v[r];
      if (s > 1e-24) {  // false for NaN too: redraw the column
        const double scale = 1.0 / std::sqrt(s);
        for (unsigned r = 0; r < N; ++r) v[r] *= scale;
        break;
      }
    }
  }
}

void fGenerateQ_inplace(arma::mat& Q, arma::mat& R, arma::mat& X, unsigned N) {
  if (N == 0) Rcpp::stop("N must be positive.");
  X.set_size(N, N);
  X.randn();  // R's generator, as RcppArmadillo binds it
  arma::qr_econ(Q, R, X);
  for (arma::uword i = 0; i < N; ++i)
    if (R(i, i) < 0) Q.col(i) *= -1.0;
}

arma::mat fGenerateQ_cpp(int N) {
  if (N < 1) Rcpp::stop("N must be positive.");
  arma::mat Q, R, X;
  fGenerateQ_inplace(Q, R, X, static_cast<unsigned>(N));
  return Q;
}

arma::mat fGenerateQ(int N) { return fGenerateQ_cpp(N); }
