// Classifies the responses to one shock against a sign pattern: all right, all wrong, or mixed.
#include "identification/identification.h"

#include <cmath>
#include <limits>

int fCheckRestrictions_cpp(const arma::cube& irf, int shock, const arma::rowvec& restr,
                           const arma::uvec& hor_vec) {
  const arma::uword N = irf.n_rows;
  if (irf.n_cols != N) Rcpp::stop("irf must be an N x N x H cube.");
  if (shock < 0 || static_cast<arma::uword>(shock) >= N) Rcpp::stop("shock index is out of range.");
  if (restr.n_elem != N) Rcpp::stop("restr must have length N.");
  // A NaN entry is neither zero nor positive and would count as a negative restriction.
  if (restr.has_nan()) Rcpp::stop("restr must not contain NA or NaN.");
  if (hor_vec.n_elem == 0) return 1;
  const arma::uword J = arma::accu(restr != 0.0);
  if (J == 0) return 1;
  const arma::uword s = static_cast<arma::uword>(shock);
  bool all_right = true, all_wrong = true;
  for (const arma::uword h : hor_vec) {
    if (h >= irf.n_slices) Rcpp::stop("hor_vec contains a horizon outside the IRF cube.");
    arma::uword hits = 0;
    for (arma::uword i = 0; i < N; ++i) {
      if (restr(i) == 0.0) continue;
      const double x = irf(i, s, h);
      if (restr(i) > 0 ? x > 0 : x < 0) ++hits;
    }
    all_wrong = all_wrong && hits == 0;
    all_right = all_right && hits == J;
    if (!all_right && !all_wrong) return -1;
  }
  return all_right ? 1 : 0;
}

int fCheckRestrictions(const arma::cube& irf, int shock, const arma::rowvec& restr,
                       const arma::vec& hor_vec) {
  if (shock < 1 || static_cast<arma::uword>(shock) > irf.n_cols)
    Rcpp::stop("shock must be between 1 and N.");
  // Horizons are truncated toward zero like an unsigned conversion would, but checked in double
  // first: NaN and anything below 1 is not a 1-based horizon; values too large for the index type
  // become the largest index, which lies outside every cube.
  const double largest = static_cast<double>(std::numeric_limits<arma::uword>::max());
  arma::uvec hor0(hor_vec.n_elem);
  for (arma::uword k = 0; k < hor_vec.n_elem; ++k) {
    const double h = std::trunc(hor_vec(k));
    if (!(h >= 1.0)) Rcpp::stop("hor_vec must use 1-indexed horizons.");
    hor0(k) = h >= largest ? std::numeric_limits<arma::uword>::max()
                           : static_cast<arma::uword>(h) - 1;
  }
  return fCheckRestrictions_cpp(irf, shock - 1, restr, hor0);
}
