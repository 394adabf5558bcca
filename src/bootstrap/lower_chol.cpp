#include "bootstrap/bootstrap.h"

#include <stdexcept>

namespace {

// Lower Cholesky factor of A in place (LAPACK dpotrf on the lower triangle, the upper set to zero),
// as the matrix library's chol(..., "lower") computes it but without its symmetry diagnostic, which
// must never print from a worker. False when A is not numerically positive definite.
bool lower_chol_inplace(arma::mat& A) {
  if (!A.is_finite()) return false;
  arma::blas_int n = static_cast<arma::blas_int>(A.n_rows);
  if (n == 0) return true;
  arma::blas_int info = 0;
  char uplo = 'L';
  arma::lapack::potrf(&uplo, &n, A.memptr(), &n, &info);
  if (info != 0) return false;
  A = arma::trimatl(A);
  return true;
}

}  // namespace

arma::mat fLowerChol_cpp(const arma::mat& S, bool* ok) {
  if (S.n_rows != S.n_cols) throw std::logic_error("chol(): given matrix must be square sized");
  arma::mat L = S;
  if (lower_chol_inplace(L)) {
    if (ok) *ok = true;
    return L;
  }
  const arma::uword n = S.n_rows;
  arma::mat Ssym(n, n);
  for (arma::uword j = 0; j < n; ++j)
    for (arma::uword i = 0; i < n; ++i) Ssym.at(i, j) = (S.at(i, j) + S.at(j, i)) * 0.5;
  const double tr = arma::trace(Ssym);
  const double base = std::max(1e-12, tr / static_cast<double>(n));
  double d = 1e-8;
  for (int attempt = 0; attempt < 4; ++attempt, d *= 100.0) {
    // Each ridge starts again from the symmetrised matrix: ridges never accumulate.
    L = Ssym;
    L.diag() += base * d;
    if (lower_chol_inplace(L)) {
      if (ok) *ok = true;
      return L;
    }
  }
  if (ok) *ok = false;
  return arma::mat(S.n_rows, S.n_cols, arma::fill::zeros);
}
