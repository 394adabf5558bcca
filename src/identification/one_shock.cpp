// One-shock schemes: the shock orthogonal to the first orthogonalised shock with the largest
// last-horizon response (maximal response) or the largest cumulated variance share (maximal share) of a
// target variable.
#include "identification/identification.h"

#include <limits>
#include <stdexcept>

namespace {

// Argument checks shared by the R-facing functions; target is 1-based.
void check_one_shock_args(const arma::cube& wold, const arma::mat& S, int target,
                          const char* target_message) {
  if (wold.n_slices == 0) Rcpp::stop("'wold' must contain at least one horizon slice.");
  const arma::uword N = wold.n_rows;
  if (N < 2 || wold.n_cols != N)
    Rcpp::stop("'wold' must be a square N x N x H array with N >= 2.");
  if (S.n_rows != N || S.n_cols != N)
    Rcpp::stop("'S' must be an N x N matrix conformable with 'wold'.");
  if (target < 1 || static_cast<arma::uword>(target) > N) Rcpp::stop(target_message);
}

// Responses (N x H1) to the impact vector a.
arma::mat responses_to(const arma::cube& wold, const arma::vec& a) {
  arma::mat out(wold.n_rows, wold.n_slices);
  fImpactResponses_into_cpp(wold, a, out.memptr());
  return out;
}

// Flips a when the response of variable row at the last horizon is negative (zero or NaN keep it).
void sign_by_last_horizon(const arma::cube& wold, arma::uword row, arma::vec& a) {
  const arma::mat& last = quorvex::slice_view(wold, wold.n_slices - 1);
  const double d = arma::dot(last.row(row), a);
  if (d < 0) a = -a;
}

}  // namespace

void fImpactResponses_into_cpp(const arma::cube& wold, const arma::vec& a, double* out) {
  const arma::uword N = wold.n_rows;
  for (arma::uword h = 0; h < wold.n_slices; ++h) {
    arma::vec col(out + h * N, N, false, true);
    col = quorvex::slice_view(wold, h) * a;
  }
}

arma::vec fMaxResponseImpact_cpp(const arma::cube& wold, const arma::mat& S, arma::uword target) {
  const arma::uword N = wold.n_rows;
  const arma::mat& last = quorvex::slice_view(wold, wold.n_slices - 1);
  const arma::rowvec r = last.row(target) * S;
  const arma::rowvec g = r.tail(N - 1);
  const double n = arma::norm(g, 2);
  arma::vec q(N, arma::fill::zeros);
  // No shock moves the target beyond rounding of its own responses r: the floor follows r's units.
  if (n > 1e-14 * arma::norm(r, 2)) q.tail(N - 1) = g.t() / n;
  arma::vec a = S * q;
  sign_by_last_horizon(wold, target, a);
  return a;
}

arma::vec fMaxShareImpact_cpp(const arma::cube& wold, const arma::mat& S, int idx0) {
  arma::vec a = S * fUhligMaxShare_cpp(wold, S, idx0);
  sign_by_last_horizon(wold, 0, a);
  return a;
}

arma::mat fMaxIRF(const arma::cube& wold, const arma::mat& S, int var_idx) {
  check_one_shock_args(wold, S, var_idx, "'var_idx' is out of range.");
  // A NaN response would make the norm test fail and read as "no shock found" (all zeros).
  if (!wold.is_finite() || !S.is_finite()) Rcpp::stop("'wold' and 'S' must contain only finite values.");
  return responses_to(wold, fMaxResponseImpact_cpp(wold, S, static_cast<arma::uword>(var_idx - 1)));
}

arma::vec fUhligMaxShare_cpp(const arma::cube& wold, const arma::mat& S, int idx0) {
  const arma::uword N = wold.n_rows, K = S.n_cols;
  arma::mat T(N, N, arma::fill::zeros), M(N, N, arma::fill::zeros);
  arma::rowvec v(K);
  for (arma::uword h = 0; h < wold.n_slices; ++h) {
    v = quorvex::slice_view(wold, h).row(static_cast<arma::uword>(idx0)) * S;
    T += v.t() * v;
    M += T;
  }
  const arma::mat M22 = M.submat(1, 1, N - 1, N - 1);
  arma::vec eigval;
  arma::mat eigvec;
  // Non-finite responses: refuse before the decomposition, which would otherwise print a symmetry
  // warning; the error is the one taking the missing eigenvector would raise.
  if (!M22.is_finite() || !arma::eig_sym(eigval, eigvec, M22))
    throw std::out_of_range("Mat::col(): index out of bounds");
  arma::vec q(N, arma::fill::zeros);
  q.tail(N - 1) = eigvec.col(eigvec.n_cols - 1);
  return q;
}

arma::vec fUhligMaxShare(const arma::cube& wold, const arma::mat& S, int idx) {
  check_one_shock_args(wold, S, idx, "'idx' is out of range.");
  return fUhligMaxShare_cpp(wold, S, idx - 1);
}

arma::mat fUhligIRF(const arma::cube& wold, const arma::mat& S, int idx) {
  check_one_shock_args(wold, S, idx, "'idx' is out of range.");
  return responses_to(wold, fMaxShareImpact_cpp(wold, S, idx - 1));
}
