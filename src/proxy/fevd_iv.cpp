// Variance decomposition of an instrumented shock rescaled to unit variance.
#include "proxy/proxy.h"

#include <stdexcept>
#include <string>

FEVDIVResult fFEVDIV_cpp(arma::vec b, arma::mat S, arma::cube wold, int N, int horizon, arma::mat sigma,
                         arma::mat residuals_t, int nobs, int p) {
  // Sizes from the arguments are checked before anything of that size is allocated; the texts are the
  // library's own, which the loops below would raise later.
  if (horizon >= 0 && static_cast<arma::uword>(horizon) >= wold.n_slices)
    throw std::out_of_range("Cube::slice(): index out of bounds");
  if (N < 0 || static_cast<arma::uword>(N) != wold.n_rows)
    throw std::logic_error("copy into submatrix: incompatible matrix dimensions: " + std::to_string(N) + "x1 and " +
                           std::to_string(wold.n_rows) + "x1");
  // Empty shapes would reach column views of zero-row matrices, and a series without periods would give
  // a variance check of 0 that looks like a result.
  if (N == 0) Rcpp::stop("The VAR must contain at least one variable.");
  if (residuals_t.n_cols == 0) Rcpp::stop("residuals_t must have at least one column (one per period).");

  FEVDIVResult out;
  const arma::vec x = solve_equilibrated_noted(S, b);
  out.scaler = b / arma::norm(x, 2);

  const arma::uword n_h = static_cast<arma::uword>(horizon) + 1;
  out.ivirf_scaled.zeros(static_cast<arma::uword>(N), n_h);
  for (arma::uword h = 0; h < n_h; ++h) out.ivirf_scaled.col(h) = wold.slice(h) * out.scaler;

  out.oil_news_unit_var = out.scaler.t() * solve_equilibrated_noted(sigma, residuals_t);
  const long long dof = static_cast<long long>(nobs) - p - static_cast<long long>(N) * p - 1;
  out.check_uv.set_size(1, 1);
  out.check_uv(0, 0) = arma::accu(arma::square(out.oil_news_unit_var)) / static_cast<double>(dof);

  arma::mat acc(static_cast<arma::uword>(N), static_cast<arma::uword>(N), arma::fill::zeros);
  out.denom.zeros(static_cast<arma::uword>(N), n_h);
  for (arma::uword h = 0; h < n_h; ++h) {
    const arma::mat psi = quorvex::slice_view(wold, h);
    acc = acc + psi * sigma * psi.t();
    out.denom.col(h) = acc.diag();
  }
  out.fFEVDIV = arma::cumsum(arma::square(out.ivirf_scaled), 1) / out.denom;
  return out;
}

Rcpp::List fFEVDIV(arma::vec b, arma::mat S, arma::cube wold, int N, int horizon, arma::mat sigma,
                   arma::mat residuals_t, int nobs, int p) {
  if (horizon < 0) Rcpp::stop("horizon must be non-negative.");
  // NA arrives as the smallest int, and a number beyond the int range as NA (with R's coercion warning).
  if (nobs < 1) Rcpp::stop("nobs must be a positive count.");
  FEVDIVResult r = fFEVDIV_cpp(std::move(b), std::move(S), std::move(wold), N, horizon, std::move(sigma),
                               std::move(residuals_t), nobs, p);
  return Rcpp::List::create(Rcpp::Named("scaler") = r.scaler, Rcpp::Named("ivirf_scaled") = r.ivirf_scaled,
                            Rcpp::Named("oil_news_unit_var") = r.oil_news_unit_var,
                            Rcpp::Named("check_uv") = r.check_uv, Rcpp::Named("denom") = r.denom,
                            Rcpp::Named("fFEVDIV") = r.fFEVDIV);
}
