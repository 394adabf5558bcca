#include "bootstrap/bootstrap.h"

#include <stdexcept>

namespace {

// The matrix library's own wording for the shape errors these functions report.
const char* const kRowsError = "Mat::rows(): indices out of bounds or incorrectly used";
const char* const kRowError = "Mat::row(): index out of bounds";
const char* const kElemError = "Mat::operator(): index out of bounds";

// The VAR recursion in plain loops, writing rows p..T-1 of out (rows 0..p-1 already hold y's):
// out(t, k) = intercept(k) + sum over lags l and variables i of out(t - l, i) * beta(lag_row + (l-1) N + i, k)
// + U(t - p, k) [+ exog(t, .) * beta(exog_row.., k)], the lag sum in increasing stacked position.
// Shapes are the caller's responsibility.
void var_recursion(const arma::mat& beta, bool intercept, arma::uword lag_row, int p, const arma::mat& U,
                   const arma::mat* exog, arma::uword exog_row, arma::mat& out) {
  const arma::uword T = out.n_rows;
  const arma::uword N = out.n_cols;
  const arma::uword P = static_cast<arma::uword>(p);
  const arma::uword n_exog = exog ? exog->n_cols : 0;
  const double* Y = out.memptr();
  for (arma::uword t = P; t < T; ++t) {
    for (arma::uword k = 0; k < N; ++k) {
      const double* coef = beta.colptr(k);
      double acc = intercept ? coef[0] : 0.0;
      for (arma::uword l = 1; l <= P; ++l) {
        const double* c_l = coef + lag_row + (l - 1) * N;
        const arma::uword src = t - l;
        for (arma::uword i = 0; i < N; ++i) acc += Y[src + i * T] * c_l[i];
      }
      acc += U.at(t - P, k);
      for (arma::uword e = 0; e < n_exog; ++e) acc += exog->at(t, e) * coef[exog_row + e];
      out.at(t, k) = acc;
    }
  }
}

void copy_initial_rows(const arma::mat& y, int p, arma::mat& out) {
  const int T = static_cast<int>(y.n_rows);
  if (p < 1 || p > T) throw std::out_of_range(kRowsError);
  out.set_size(y.n_rows, y.n_cols);
  out.rows(0, static_cast<arma::uword>(p) - 1) = y.rows(0, static_cast<arma::uword>(p) - 1);
}

// Simulation from a VARResult; out is resized only when needed so per-thread storage is reused.
void simulate_into(const arma::mat& y, const VARResult& var, const arma::mat& U, const arma::mat* exog,
                   arma::mat& out) {
  const arma::uword T = y.n_rows;
  const arma::uword N = y.n_cols;
  const int p = var.p;
  if (p < 1 || p > static_cast<int>(T)) throw std::out_of_range(kRowsError);
  if (out.n_rows != T || out.n_cols != N) out.set_size(T, N);
  out.rows(0, static_cast<arma::uword>(p) - 1) = y.rows(0, static_cast<arma::uword>(p) - 1);
  const bool intercept = (var.c == 1);
  if (intercept && var.beta.n_rows < 1) throw std::out_of_range(kRowError);
  const arma::uword lag_row = static_cast<arma::uword>(var.c < 0 ? 0 : var.c);
  const arma::uword n_lag = N * static_cast<arma::uword>(p);
  if (var.beta.n_rows < lag_row + n_lag || var.beta.n_cols != N) throw std::out_of_range(kRowsError);
  const arma::uword n_sim = T - static_cast<arma::uword>(p);
  if (U.n_rows < n_sim || U.n_cols != N) throw std::out_of_range(kRowError);
  const arma::mat* exog_used = nullptr;
  if (exog && var.n_exog > 0) {
    if (exog->n_rows < T) throw std::out_of_range(kRowError);
    if (exog->n_cols != static_cast<arma::uword>(var.n_exog) ||
        var.beta.n_rows < lag_row + n_lag + exog->n_cols)
      throw std::logic_error("matrix multiplication: incompatible matrix dimensions");
    exog_used = exog;
  }
  var_recursion(var.beta, intercept, lag_row, p, U, exog_used, lag_row + n_lag, out);
}

}  // namespace

arma::mat fSimulateVAR_cpp(const arma::mat& y, const VARResult& var, const arma::mat& U, const arma::mat* exog) {
  arma::mat out;
  simulate_into(y, var, U, exog, out);
  return out;
}

void fBootstrapVAR_into_cpp(const arma::mat& y, const VARResult& var, const BootstrapPlan& plan, int b,
                            const arma::mat* exog, arma::mat& U, arma::mat& out) {
  const arma::uword N = var.residuals.n_cols;
  const long long rows = static_cast<long long>(y.n_rows) - var.p;
  const arma::uword n_sim = rows > 0 ? static_cast<arma::uword>(rows) : 0;
  const arma::uword n_resid = var.residuals.n_rows;
  const arma::uword bb = static_cast<arma::uword>(b);
  if (U.n_rows != n_sim || U.n_cols != N) U.set_size(n_sim, N);
  if (plan.scheme_kind == 0) {
    if (plan.resid_index.n_rows < n_sim || bb >= plan.resid_index.n_cols) throw std::out_of_range(kElemError);
    const unsigned int* idx = plan.resid_index.colptr(bb);
    for (arma::uword t = 0; t < n_sim; ++t) {
      if (idx[t] >= n_resid) throw std::out_of_range(kRowError);
      for (arma::uword k = 0; k < N; ++k) U.at(t, k) = var.residuals.at(idx[t], k);
    }
  } else {
    if (n_resid < 1 || plan.wild_sign.n_rows != n_resid || bb >= plan.wild_sign.n_cols)
      throw std::out_of_range(kElemError);
    const double* sign = plan.wild_sign.colptr(bb);
    for (arma::uword t = 0; t < n_sim; ++t) {
      const arma::uword r = t % n_resid;
      for (arma::uword k = 0; k < N; ++k) U.at(t, k) = sign[r] * var.residuals.at(r, k);
    }
  }
  simulate_into(y, var, U, exog, out);
}

arma::mat fBootstrapVAR_cpp(const arma::mat& y, const VARResult& var, const BootstrapPlan& plan, int b,
                            const arma::mat* exog) {
  arma::mat U, out;
  fBootstrapVAR_into_cpp(y, var, plan, b, exog, U, out);
  return out;
}

arma::mat fGenerateVARData(const arma::mat& y, int p, int c, const arma::mat& beta, const arma::mat& residuals) {
  // Standard exceptions, not R's: the proxy bootstraps call this inside their draws.
  if (y.n_cols == 0) throw std::invalid_argument("fGenerateVARData: y must have at least one column.");
  arma::mat out;
  copy_initial_rows(y, p, out);
  const arma::uword N = y.n_cols;
  const bool intercept = (c == 1);
  if (intercept) {
    if (beta.n_rows < 1) throw std::out_of_range(kRowError);
    if (beta.n_rows < 2) throw std::out_of_range(kRowsError);
  }
  // Wider coefficient or residual matrices would simulate series that are not those of y.
  if (beta.n_cols > N || residuals.n_cols > N)
    throw std::invalid_argument("fGenerateVARData: beta and residuals must have one column per column of y.");
  const arma::uword lag_row = intercept ? 1 : 0;
  const arma::uword n_sim = y.n_rows - static_cast<arma::uword>(p);
  if (n_sim > 0 && (beta.n_rows < lag_row + N * static_cast<arma::uword>(p) || beta.n_cols < N ||
                    residuals.n_rows < n_sim || residuals.n_cols < N))
    throw std::out_of_range(kElemError);
  var_recursion(beta, intercept, lag_row, p, residuals, nullptr, 0, out);
  return out;
}

Rcpp::List fBootstrapVAR(const arma::mat& y, const Rcpp::List& var_result, const std::string& bootscheme) {
  const VARResult var = fVARResultFromList_cpp(var_result);
  const int T = static_cast<int>(y.n_rows);
  if (var.p < 1 || var.p > T) throw std::out_of_range(kRowsError);
  fCheckVARColumns_cpp(y, var);
  const int n_resid = static_cast<int>(var.residuals.n_rows);
  // A wild replicate cycles through the residual rows: without any there is nothing to cycle through.
  if (bootscheme == "wild" && n_resid < 1) Rcpp::stop("'var_result' has no residual rows to resample.");
  const BootstrapPlan plan = fBootstrapPlan_cpp(bootscheme, T - var.p, n_resid, 1, 1);
  const arma::mat ynext = fBootstrapVAR_cpp(y, var, plan, 0, nullptr);
  arma::mat rademacher;
  if (plan.scheme_kind == 1) rademacher = plan.wild_sign;
  else rademacher.zeros(static_cast<arma::uword>(T - var.p), 1);
  return Rcpp::List::create(Rcpp::Named("ynext") = ynext, Rcpp::Named("rademacher") = rademacher);
}
