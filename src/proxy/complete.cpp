#include "proxy/proxy.h"

#include <limits>

namespace {

// A singular covariance can pass the Cholesky factorisation through rounding (a tiny positive pivot);
// the condition of its correlation form separates it from a merely badly scaled one.
bool numerically_singular(const arma::mat& sigma) {
  const arma::vec d = 1.0 / arma::sqrt(sigma.diag());
  const double rc = arma::rcond(arma::mat(sigma % (d * d.t())));
  return !(rc >= 10.0 * static_cast<double>(sigma.n_rows) * std::numeric_limits<double>::epsilon());
}

}  // namespace

arma::mat fCompleteB_cpp(const arma::vec& b1, const arma::mat& sigma) {
  const arma::uword n = sigma.n_rows;
  if (b1.n_elem != n) Rcpp::stop("b1 and sigma have incompatible dimensions.");
  // Nothing to identify without variables (and the library's empty triangular solve would warn).
  if (n == 0) Rcpp::stop("The IV-identified impact column is numerically zero.");
  arma::mat L;
  if (!arma::chol(L, sigma, "lower") || numerically_singular(sigma))
    Rcpp::stop("The reduced-form covariance matrix is not positive definite.");
  const arma::vec q = solve_equilibrated_noted(L, b1, SystemForm::lower_triangular);
  // A NaN norm passes on purpose: the result then carries the NaN.
  if (arma::norm(q, 2) < 1e-12) Rcpp::stop("The IV-identified impact column is numerically zero.");
  const arma::vec q_hat = q / arma::norm(q, 2);

  // Householder QR of [q_hat | I]: the first column of Q is +-q_hat, the others complete it; the
  // reflections are the same for q_hat and -q_hat, so negating b1 negates column 1 only.
  arma::mat Q, R;
  if (!arma::qr(Q, R, arma::join_rows(q_hat, arma::eye(n, n)))) Rcpp::stop("qr(): decomposition failed");
  if (arma::dot(Q.col(0), q_hat) < 0) Q.col(0) = -Q.col(0);
  return arma::trimatl(L) * Q;
}
