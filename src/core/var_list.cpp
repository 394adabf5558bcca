/*
 * Converts VAR estimation results between VARResult and a named R list, and checks a call's exog
 * argument against the n_exog the VAR was fitted with. The writer stores p, c and n_exog as
 * length-one integer vectors. The reader takes beta, residuals, p and c always, and sigma and
 * n_exog only when present unless require_all.
 */
#include "core/core.h"

namespace {

// Index of the first element named exactly `key`, or -1; also -1 for a list without names.
R_xlen_t find_name(const Rcpp::List& list, const char* key) {
  SEXP names = Rf_getAttrib(list, R_NamesSymbol);
  if (Rf_isNull(names) || Rf_xlength(names) == 0) return -1;
  for (R_xlen_t i = 0; i < Rf_xlength(names); ++i)
    if (std::strcmp(CHAR(STRING_ELT(names, i)), key) == 0) return i;
  return -1;
}

}  // namespace

Rcpp::List fVARResultToList(const VARResult& est) {
  return Rcpp::List::create(
      Rcpp::Named("beta") = est.beta, Rcpp::Named("residuals") = est.residuals,
      Rcpp::Named("sigma") = est.sigma, Rcpp::Named("p") = Rcpp::IntegerVector::create(est.p),
      Rcpp::Named("c") = Rcpp::IntegerVector::create(est.c),
      Rcpp::Named("n_exog") = Rcpp::IntegerVector::create(est.n_exog));
}

VARResult fVARResultFromList_cpp(const Rcpp::List& var_result, bool require_all) {
  VARResult out;
  out.beta = Rcpp::as<arma::mat>(var_result["beta"]);
  out.residuals = Rcpp::as<arma::mat>(var_result["residuals"]);
  if (require_all) {
    out.sigma = Rcpp::as<arma::mat>(var_result["sigma"]);
  } else {
    // find_name runs first, so a missing sigma is skipped rather than requested by name, and
    // out.sigma keeps its default.
    const R_xlen_t sigma_at = find_name(var_result, "sigma");
    if (sigma_at >= 0) out.sigma = Rcpp::as<arma::mat>(var_result[sigma_at]);
  }
  out.p = Rcpp::as<int>(var_result["p"]);
  out.c = Rcpp::as<int>(var_result["c"]);
  if (require_all) {
    out.n_exog = Rcpp::as<int>(var_result["n_exog"]);
  } else {
    const R_xlen_t n_exog_at = find_name(var_result, "n_exog");
    if (n_exog_at >= 0) out.n_exog = Rcpp::as<int>(var_result[n_exog_at]);
  }
  // full_rank is not stored in the list, so every result read back is marked full rank.
  out.full_rank = true;
  return out;
}

// Only n_exog > 0 requires exog and only n_exog == 0 forbids it; a negative n_exog passes both
// checks.
void fCheckExogArg_cpp(int n_exog, bool exog_given) {
  if (n_exog > 0 && !exog_given)
    Rcpp::stop("Original VAR used exogenous variables. You must provide the 'exog' parameter.");
  if (n_exog == 0 && exog_given)
    Rcpp::stop("Original VAR did not use exogenous variables. Do not provide the 'exog' parameter.");
}

void fRequireNoExog_cpp(int n_exog, const char* routine) {
  if (n_exog > 0) Rcpp::stop("%s does not support VARs with exogenous variables.", routine);
}
