/*
 * Validates bootstrap requests and builds the random plan that the draws share. The check
 * functions stop with an R error on the first rule that fails, in this order: argument ranges,
 * then finiteness and shape of the data, then agreement between the fitted VAR and the data or
 * exogenous matrix. fBootstrapPlan_cpp then draws all the randomness up front, one column per
 * replicate, so each replicate reads only its own column of the plan.
 */
#include "bootstrap/bootstrap.h"

#include <cmath>

namespace {

// A level passes when 0 < level <= 100; NA and NaN fail every comparison.
bool valid_level(double level) { return level > 0.0 && level <= 100.0; }

}  // namespace

// Order matters: arguments first, then finiteness of y, then rows against lags, then degrees of
// freedom, then the row count of beta. K counts the regressors per equation. With T = 100, N = 3,
// p = 2, c = 1 and n_exog = 0, K = 1 + 6 = 7, and the 98 usable rows leave 91 degrees of freedom.
void fCheckBootArgs_cpp(const arma::mat& y, const VARResult& var, int nboot, int horizon, double conf,
                        double conf2) {
  if (nboot < 1) Rcpp::stop("'nboot' must be positive.");
  if (horizon < 0) Rcpp::stop("'horizon' must be non-negative.");
  if (!valid_level(conf) || !valid_level(conf2)) Rcpp::stop("'conf' and 'conf2' must be in (0, 100].");
  fRequireFinite_cpp(y, "y");
  const long long T = y.n_rows;
  const long long N = y.n_cols;
  const long long p = var.p;
  if (T <= p) Rcpp::stop("'y' has %d rows, which is not more than p = %d.", T, p);
  const long long K = var.c + N * p + var.n_exog;
  if (T - p <= K)
    Rcpp::stop("%d usable observations for %d regressors: no residual degrees of freedom left.", T - p, K);
  if (static_cast<long long>(var.beta.n_rows) != K)
    Rcpp::stop("'var_result' does not match 'y': beta has %d rows but the design needs %d (c + N*p + n_exog).",
               static_cast<long long>(var.beta.n_rows), K);
}

void fCheckDrawArgs_cpp(int nboot, int horizon, double conf, double conf2) {
  if (nboot <= 0) Rcpp::stop("'nboot' must be positive, got %d.", nboot);
  if (horizon < 0) Rcpp::stop("'horizon' must be non-negative, got %d.", horizon);
  if (!valid_level(conf) || !valid_level(conf2)) Rcpp::stop("'conf' and 'conf2' must be in (0, 100].");
}

void fRequireDataColumns_cpp(const arma::mat& y) {
  if (y.n_cols == 0) Rcpp::stop("'y' must have at least one column.");
}

void fCheckVARColumns_cpp(const arma::mat& y, const VARResult& var) {
  fRequireDataColumns_cpp(y);
  const long long N = y.n_cols;
  if (static_cast<long long>(var.beta.n_cols) != N)
    Rcpp::stop("'var_result' does not match 'y': beta has %d columns but 'y' has %d.",
               static_cast<long long>(var.beta.n_cols), N);
  if (static_cast<long long>(var.residuals.n_cols) != N)
    Rcpp::stop("'var_result' does not match 'y': residuals has %d columns but 'y' has %d.",
               static_cast<long long>(var.residuals.n_cols), N);
}

// Checks the VAR's own fields before comparing shapes, so a malformed p, c or n_exog is reported
// as such rather than as a size mismatch. When exog is given, it must have T rows, n_exog columns
// and only finite values.
void fCheckBootVAR_cpp(const arma::mat& y, const VARResult& var, const arma::mat* exog) {
  const long long T = y.n_rows;
  if (var.p < 1) Rcpp::stop("'var_result' is malformed: p must be at least 1, got %d.", var.p);
  if (var.c != 0 && var.c != 1) Rcpp::stop("'var_result' is malformed: c must be 0 or 1, got %d.", var.c);
  if (var.n_exog < 0) Rcpp::stop("'var_result' is malformed: n_exog must not be negative, got %d.", var.n_exog);
  fCheckVARColumns_cpp(y, var);
  if (var.residuals.n_rows < 1) Rcpp::stop("'var_result' has no residual rows to resample.");
  if (exog) {
    if (static_cast<long long>(exog->n_rows) != T)
      Rcpp::stop("'exog' has %d rows but 'y' has %d; they must match.", static_cast<long long>(exog->n_rows), T);
    if (static_cast<long long>(exog->n_cols) != var.n_exog)
      Rcpp::stop("'exog' has %d columns but the VAR was fitted with %d exogenous variables.",
                 static_cast<long long>(exog->n_cols), var.n_exog);
    fRequireFinite_cpp(*exog, "exog");
  }
}

BootstrapPlan fBootstrapPlan_cpp(const std::string& bootscheme, int rows, int n_resid, int nboot, int nthreads) {
  BootstrapPlan plan;
  if (bootscheme == "residual") {
    plan.scheme_kind = 0;
  } else if (bootscheme == "wild") {
    plan.scheme_kind = 1;
  } else {
    Rcpp::stop("'bootscheme' must be \"residual\" or \"wild\".");
  }

  // Residual scheme: one column per replicate, holding a residual row index for each of the
  // replicate's rows.
  if (plan.scheme_kind == 0) {
    plan.resid_index.set_size(static_cast<arma::uword>(rows), static_cast<arma::uword>(nboot));
    // When draws are requested but there are no residual rows to draw from, this stops before any
    // index is generated.
    if (nboot >= 1 && n_resid < 1)
      throw std::logic_error("randi(): incorrect distribution parameters; a must be less than b");
    quorvex::prepare_fresh_pages(plan.resid_index.memptr(), plan.resid_index.n_elem * sizeof(unsigned int));
    fRandomIndices_cpp(plan.resid_index.memptr(), plan.resid_index.n_elem, n_resid, nthreads);
  } else {
    plan.wild_sign.set_size(static_cast<arma::uword>(n_resid), static_cast<arma::uword>(nboot));
    double* out = plan.wild_sign.memptr();
    quorvex::prepare_fresh_pages(out, plan.wild_sign.n_elem * sizeof(double));
    // Wild scheme: one sign per residual row and replicate, taken from a uniform draw. Above 0.5
    // gives +1, below 0.5 gives -1, and exactly 0.5 gives 0.
    quorvex::for_r_uniforms(plan.wild_sign.n_elem, quorvex::uniform_team(nthreads, plan.wild_sign.n_elem),
                            [out](std::size_t i, double u) { out[i] = (u > 0.5) ? 1.0 : ((u < 0.5) ? -1.0 : 0.0); });
  }
  return plan;
}
