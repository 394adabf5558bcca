#include "proxy/proxy.h"

arma::mat fCompleteB_cpp(const arma::vec& b1, const arma::mat& sigma) {
  const arma::uword n = sigma.n_rows;
  if (b1.n_elem != n) Rcpp::stop("b1 and sigma have incompatible dimensions.");
  arma::mat L;
  if (!arma::chol(L, sigma, "lower")) Rcpp::stop("The reduced-form covariance matrix is not positive definite.");
  const arma::vec q = arma::solve(arma::trimatl(L), b1);
  // A NaN norm passes on purpose: the result then carries the NaN.
  if (q.n_elem == 0 || arma::norm(q, 2) < 1e-12) Rcpp::stop("The IV-identified impact column is numerically zero.");
  const arma::vec q_hat = q / arma::norm(q, 2);

  // Householder QR of [q_hat | I]: the first column of Q is +-q_hat, the others complete it; the
  // reflections are the same for q_hat and -q_hat, so negating b1 negates column 1 only.
  arma::mat Q, R;
  if (!arma::qr(Q, R, arma::join_rows(q_hat, arma::eye(n, n)))) Rcpp::stop("qr(): decomposition failed");
  if (arma::dot(Q.col(0), q_hat) < 0) Q.col(0) = -Q.col(0);
  return arma::trimatl(L) * Q;
}
