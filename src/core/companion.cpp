#include "core/core.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <utility>

CompanionMatrixResult fCompanionMatrix_cpp(arma::mat beta, int c, int p) {
  const long long N = beta.n_cols;
  const long long Np = N * p;
  // Lag rows c .. c + Np - 1; an intercept flag of 1 skips the first row. Too few rows (including
  // p < 1 and an empty beta) fail here with the library's row error, before anything is allocated.
  const arma::uword first = (c == 1) ? 1 : 0;
  const arma::mat lags = beta.rows(first, static_cast<arma::uword>(first + Np - 1));

  CompanionMatrixResult out;
  out.N = static_cast<int>(N);
  out.comp.zeros(static_cast<arma::uword>(Np), static_cast<arma::uword>(Np));
  out.comp.rows(0, static_cast<arma::uword>(N - 1)) = lags.t();
  for (long long k = 0; k < N * (p - 1); ++k) out.comp(N + k, k) = 1.0;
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
