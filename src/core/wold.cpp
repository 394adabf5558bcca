#include "core/core.h"

#include <algorithm>

void fWoldIRF_into_cpp(const arma::mat& beta, int c, int p, int H, arma::cube& out) {
  const arma::uword N = beta.n_cols;
  // Stacked lag matrices, A_p on top and A_1 at the bottom, so that the last N m rows multiply the m
  // preceding slices read in place (oldest first). A too-short beta fails here, before out is touched.
  arma::mat S(static_cast<arma::uword>(N * p), N);
  for (int j = 1; j <= p; ++j) {
    const arma::uword first = static_cast<arma::uword>(c) + (j - 1) * N;
    S.rows((p - j) * N, (p - j + 1) * N - 1) = beta.rows(first, first + N - 1).t();
  }

  const arma::uword n_slices = static_cast<arma::uword>(H + 1);
  if (out.n_rows != N || out.n_cols != N || out.n_slices != n_slices) out.set_size(N, N, n_slices);
  out.slice(0).eye();
  for (int i = 1; i <= H; ++i) {
    const int m = std::min(p, i);
    if (m == 0) {
      out.slice(i).zeros();
      continue;
    }
    // The m slices i - m .. i - 1 lie side by side in memory: an N x (N m) matrix without a copy.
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
  const arma::mat beta = Rcpp::as<arma::mat>(var_result["beta"]);
  (void)Rcpp::as<arma::mat>(var_result["residuals"]);
  (void)Rcpp::as<arma::mat>(var_result["sigma"]);
  const int p = Rcpp::as<int>(var_result["p"]);
  const int c = Rcpp::as<int>(var_result["c"]);
  (void)Rcpp::as<int>(var_result["n_exog"]);
  arma::cube out;
  fWoldIRF_into_cpp(beta, c, p, horizon, out);
  return out;
}
