/*
 * Builds the VAR companion matrix from the lag blocks of beta and judges stability by the largest
 * eigenvalue modulus. The R entry points wrap these, returning the matrix with N, or printing the
 * verdict.
 */
#include "core/core.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <stdexcept>
#include <utility>

arma::mat fCompanionFromRows_cpp(const arma::mat& beta, long long first_row, int p) {
  const long long N = beta.n_cols;
  const long long Np = N * p;
  // Np < 1 covers p < 1 and a beta without columns. All checks run before comp is allocated.
  if (first_row < 0 || Np < 1 || first_row + Np > static_cast<long long>(beta.n_rows))
    throw std::out_of_range("Mat::rows(): indices out of bounds or incorrectly used");
  const arma::uword n = static_cast<arma::uword>(Np);
  arma::mat comp(n, n, arma::fill::zeros);
  // Row k of the top block holds equation k's lag coefficients. For N = 2 and p = 2, rows 0 and 1
  // of the 4 x 4 matrix are the transpose of beta rows first_row to first_row + 3.
  comp.rows(0, static_cast<arma::uword>(N - 1)) =
      beta.rows(static_cast<arma::uword>(first_row), static_cast<arma::uword>(first_row + Np - 1)).t();
  // The shifted identity below carries each lag down one block. With N = 2 and p = 2 this sets
  // comp(2,0) and comp(3,1) to 1.
  for (long long k = 0; k < Np - N; ++k) comp(N + k, k) = 1.0;
  return comp;
}

CompanionMatrixResult fCompanionMatrix_cpp(arma::mat beta, int c, int p) {
  CompanionMatrixResult out;
  // An intercept flag of 1 skips the first row; any other value reads the lags from row 0.
  out.comp = fCompanionFromRows_cpp(beta, c == 1 ? 1 : 0, p);
  out.N = static_cast<int>(beta.n_cols);
  return out;
}

StabilityResult fCheckStability_cpp(const arma::mat& beta, int c, int p) {
  const arma::mat F = fCompanionMatrix_cpp(beta, c, p).comp;
  // General real eigenvalues without balancing; a non-finite F makes the library throw.
  const arma::cx_vec eigval = arma::eig_gen(F);
  StabilityResult out;
  out.max_modulus = 0.0;
  for (const std::complex<double>& lambda : eigval)
    out.max_modulus = std::max(out.max_modulus, std::hypot(lambda.real(), lambda.imag()));
  // The bound is strict, so a root on the unit circle counts as unstable.
  out.stable = out.max_modulus < 1.0;
  return out;
}

StabilityResult fCheckStability_cpp(const VARResult& var) {
  return fCheckStability_cpp(var.beta, var.c, var.p);
}

Rcpp::List fCompanionMatrix(arma::mat beta, int c, int p) {
  const CompanionMatrixResult res = fCompanionMatrix_cpp(std::move(beta), c, p);
  return Rcpp::List::create(Rcpp::Named("comp") = res.comp,
                            Rcpp::Named("N") = Rcpp::IntegerVector::create(res.N));
}

void fCheckStability(const Rcpp::List& var_result) {
  const arma::mat beta = Rcpp::as<arma::mat>(var_result["beta"]);
  const int p = Rcpp::as<int>(var_result["p"]);
  const int c = Rcpp::as<int>(var_result["c"]);
  const StabilityResult res = fCheckStability_cpp(beta, c, p);
  Rcpp::Rcout << "Maximum eigenvalue (modulus): " << res.max_modulus << "\n" << std::flush;
  if (res.stable) Rcpp::Rcout << "The VAR is stable (all |lambda_i| < 1).\n" << std::flush;
  else Rcpp::Rcout << "The VAR is unstable (at least one |lambda_i| >= 1).\n" << std::flush;
}
