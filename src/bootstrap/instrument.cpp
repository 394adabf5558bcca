#include "bootstrap/bootstrap.h"
#include "core/ols.h"

arma::vec fCleanInstrument_cpp(const arma::vec& z, int p, const arma::mat& X) {
  const arma::uword T = X.n_rows;
  // Periods p .. T - 1; a too-short z or T - 1 < p fails here with the library's bounds error.
  const arma::vec d = z.rows(static_cast<arma::uword>(p), T - 1);
  const arma::mat Lz = fLagMakerMatrix(arma::mat(z), p);
  const arma::mat LX = fLagMakerMatrix(X, p);
  const arma::mat W = arma::join_rows(Lz, LX);
  // Coefficients and residuals only; a singular cross-product throws the core's inv_sympd error.
  return fOLS_cpp(d, W, 1, 0, 0, 1).err;
}
