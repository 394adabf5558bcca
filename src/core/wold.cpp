#include "core/core.h"

#include <algorithm>
#include <stdexcept>

namespace {

// dest = W S for an N x inner W and the inner x N block of S starting at row first (S has ld_s rows),
// summed as the reference BLAS sums a product: every entry from zero, term by term over the inner
// index, so the bits equal the library's BLAS call.
void multiply_in_blas_order(const double* W, const double* S, arma::uword ld_s, arma::uword first, arma::uword N,
                            arma::uword inner, double* dest) {
  for (arma::uword j = 0; j < N; ++j) {
    double* c = dest + j * N;
    std::fill(c, c + N, 0.0);
    const double* s = S + j * ld_s + first;
    for (arma::uword l = 0; l < inner; ++l) {
      const double t = s[l];
      const double* w = W + l * N;
      for (arma::uword i = 0; i < N; ++i) c[i] += t * w[i];
    }
  }
}

}  // namespace

void fWoldIRF_into_cpp(const arma::mat& beta, int c, int p, int H, arma::cube& out) {
  const arma::uword N = beta.n_cols;
  // Stacked lag matrices, A_p on top and A_1 at the bottom, so that the last N m rows multiply the m
  // preceding slices read in place (oldest first). A negative p fails with the library's size error
  // and a too-short beta with its row error, both before anything of those sizes is allocated and
  // before out is touched.
  const long long lag_rows = static_cast<long long>(N) * p;
  const arma::uword n_lag_rows = quorvex::mat_dim(lag_rows);
  if (p > 0 && (c < 0 || c + lag_rows > static_cast<long long>(beta.n_rows)))
    throw std::out_of_range("Mat::rows(): indices out of bounds or incorrectly used");
  // H = -1 gives an empty cube whose first slice fails below; a smaller H fails with the size error.
  const arma::uword n_slices = quorvex::cube_dim(static_cast<long long>(H) + 1);
  arma::mat S(n_lag_rows, N, arma::fill::none);
  for (int j = 1; j <= p; ++j) {
    const arma::uword first = static_cast<arma::uword>(c) + (j - 1) * N;
    S.rows((p - j) * N, (p - j + 1) * N - 1) = beta.rows(first, first + N - 1).t();
  }

  if (out.n_rows != N || out.n_cols != N || out.n_slices != n_slices) out.set_size(N, N, n_slices);
  out.slice(0).eye();
  for (int i = 1; i <= H; ++i) {
    const int m = std::min(p, i);
    if (m == 0) {
      out.slice(i).zeros();
      continue;
    }
    // The m slices i - m .. i - 1 lie side by side in memory: an N x (N m) matrix without a copy.
    // The library multiplies square blocks of at most 4 x 4 and single rows or columns its own way,
    // everything else through the BLAS, whose order the direct loops repeat.
    if (N >= 2 && !(N <= 4 && m == 1)) {
      multiply_in_blas_order(out.slice_memptr(i - m), S.memptr(), n_lag_rows, (p - m) * N, N, N * m,
                             out.slice_memptr(i));
      continue;
    }
    const arma::mat W(out.slice_memptr(i - m), N, N * m, false, true);
    arma::mat dest(out.slice_memptr(i), N, N, false, true);
    if (m == p) {
      dest = W * S;
    } else {
      const arma::mat T = S.tail_rows(N * m);
      dest = W * T;
    }
  }
}

arma::cube fWoldIRF_cpp(const VARResult& var, int H) {
  arma::cube out;
  fWoldIRF_into_cpp(var.beta, var.c, var.p, H, out);
  return out;
}

arma::cube fWoldIRF(const Rcpp::List& var_result, int horizon) {
  // Every element must be present and convertible, although only beta, p and c are used.
  return fWoldIRF_cpp(fVARResultFromList_cpp(var_result, true), horizon);
}
