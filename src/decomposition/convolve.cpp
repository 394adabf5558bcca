// Leading coefficients of the product of two matrix polynomials in the lag operator.
#include "decomposition/decomposition.h"

#include <stdexcept>

arma::cube fPolyConvolve_cpp(const arma::cube& poly_a, const arma::cube& poly_b, int n_out) {
  const long long f = poly_a.n_slices, g = poly_b.n_slices;
  const long long n_full = (f > 0 && g > 0) ? f + g - 1 : 0;
  if (n_out < 1 || n_out > n_full) {
    // A dimension mismatch is reported before the range, as forming the products first would do.
    if (f > 0 && g > 0) {
      const arma::mat probe = quorvex::slice_view(poly_a, 0) * quorvex::slice_view(poly_b, 0);
    }
    throw std::out_of_range("Cube::slices(): indices out of bounds or incorrectly used");
  }
  arma::cube C(poly_a.n_rows, poly_b.n_cols, static_cast<arma::uword>(n_out), arma::fill::zeros);
  // Only the products that land in the first n_out coefficients are formed; each coefficient receives
  // its terms in increasing order of the first polynomial's lag.
  for (long long i = 0; i < f && i < n_out; ++i) {
    const arma::mat& A_i = quorvex::slice_view(poly_a, static_cast<arma::uword>(i));
    for (long long j = 0; j < g && i + j < n_out; ++j) {
      arma::mat C_h = quorvex::slice_view(C, static_cast<arma::uword>(i + j));
      add_product(C_h, A_i, quorvex::slice_view(poly_b, static_cast<arma::uword>(j)));
    }
  }
  return C;
}

arma::cube fPolyConvolve(const arma::cube& poly_a, const arma::cube& poly_b, int n_out) {
  return fPolyConvolve_cpp(poly_a, poly_b, n_out);
}
