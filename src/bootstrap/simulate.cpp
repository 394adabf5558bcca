#include "bootstrap/bootstrap.h"

#include <stdexcept>

namespace {

// The matrix library's own wording for the shape errors these functions report.
const char* const kRowsError = "Mat::rows(): indices out of bounds or incorrectly used";
const char* const kRowError = "Mat::row(): index out of bounds";
const char* const kElemError = "Mat::operator(): index out of bounds";

// Equations the recursion advances side by side in one block: independent sums that overlap in the
// adder's pipeline and share each lagged value's load. Four when the VAR has at most four equations,
// else eight; either way they stay in registers.
arma::uword block_lanes(arma::uword N) { return N <= 4 ? 4 : 8; }
arma::uword n_blocks(arma::uword N) { return (N + block_lanes(N) - 1) / block_lanes(N); }

// The layout of VARSimulationCoef from the N equations (columns) of beta; its rows are the caller's
// responsibility.
VARSimulationCoef simulation_coef(const arma::mat& beta, bool intercept, arma::uword lag_row, arma::uword n_lag,
                                  arma::uword N) {
  const arma::uword lanes = block_lanes(N);
  VARSimulationCoef coef;
  coef.start.zeros(lanes, n_blocks(N));
  coef.lag.zeros(lanes, n_blocks(N) * n_lag);
  for (arma::uword k = 0; k < N; ++k) {
    const arma::uword block = k / lanes, lane = k % lanes;
    if (intercept) coef.start.at(lane, block) = beta.at(0, k);
    for (arma::uword j = 0; j < n_lag; ++j) coef.lag.at(lane, block * n_lag + j) = beta.at(lag_row + j, k);
  }
  return coef;
}

// The VAR recursion, writing rows p..T-1 of out (rows 0..p-1 already hold y's):
// out(t, k) = intercept(k) + sum over lags l and variables i of out(t - l, i) * beta(lag_row + (l-1) N + i, k)
// + U(t - p, k) [+ exog(t, .) * beta(exog_row.., k)], each sum one accumulator in that order (intercept,
// lag terms in increasing stacked position, residual, exogenous terms). The W equations of a block run
// side by side, so a step waits on one addition's latency for all of them rather than for each in turn.
// Shapes are the caller's responsibility; W is coef's block_lanes.
template <arma::uword W>
void var_recursion_blocks(const VARSimulationCoef& coef, int p, const arma::mat& U, const arma::mat& beta,
                          const arma::mat* exog, arma::uword exog_row, arma::mat& out) {
  const arma::uword T = out.n_rows;
  const arma::uword N = out.n_cols;
  const arma::uword P = static_cast<arma::uword>(p);
  const arma::uword n_lag = N * P;
  const arma::uword n_exog = exog ? exog->n_cols : 0;
  const double* Y = out.memptr();
  // The residual and exogenous terms of equation k at period t, added to its lag sum.
  const auto finish = [&](arma::uword t, arma::uword k, double acc) {
    acc += U.at(t - P, k);
    for (arma::uword e = 0; e < n_exog; ++e) acc += exog->at(t, e) * beta.at(exog_row + e, k);
    out.at(t, k) = acc;
  };
  for (arma::uword t = P; t < T; ++t) {
    for (arma::uword block = 0; block < n_blocks(N); ++block) {
      const double* start = coef.start.colptr(block);
      const double* c = coef.lag.colptr(block * n_lag);
      double a0 = start[0], a1 = start[1], a2 = start[2], a3 = start[3];
      double a4 = 0.0, a5 = 0.0, a6 = 0.0, a7 = 0.0;
      if (W == 8) {
        a4 = start[4];
        a5 = start[5];
        a6 = start[6];
        a7 = start[7];
      }
      for (arma::uword l = 1; l <= P; ++l) {
        const double* lagged = Y + (t - l);
        for (arma::uword i = 0; i < N; ++i, c += W) {
          const double x = lagged[i * T];
          a0 += x * c[0];
          a1 += x * c[1];
          a2 += x * c[2];
          a3 += x * c[3];
          if (W == 8) {
            a4 += x * c[4];
            a5 += x * c[5];
            a6 += x * c[6];
            a7 += x * c[7];
          }
        }
      }
      const arma::uword k0 = block * W;
      if (W == 4) {
        // Straight from the registers: a step of at most four equations is bound by its latency.
        finish(t, k0, a0);
        if (k0 + 1 < N) finish(t, k0 + 1, a1);
        if (k0 + 2 < N) finish(t, k0 + 2, a2);
        if (k0 + 3 < N) finish(t, k0 + 3, a3);
      } else {
        // Through memory, which lets the compiler pair eight accumulators in vector registers.
        const double sums[8] = {a0, a1, a2, a3, a4, a5, a6, a7};
        for (arma::uword r = 0; r < W && k0 + r < N; ++r) finish(t, k0 + r, sums[r]);
      }
    }
  }
}

void var_recursion(const VARSimulationCoef& coef, int p, const arma::mat& U, const arma::mat& beta,
                   const arma::mat* exog, arma::uword exog_row, arma::mat& out) {
  if (block_lanes(out.n_cols) == 8) var_recursion_blocks<8>(coef, p, U, beta, exog, exog_row, out);
  else var_recursion_blocks<4>(coef, p, U, beta, exog, exog_row, out);
}

void copy_initial_rows(const arma::mat& y, int p, arma::mat& out) {
  const int T = static_cast<int>(y.n_rows);
  if (p < 1 || p > T) throw std::out_of_range(kRowsError);
  out.set_size(y.n_rows, y.n_cols);
  out.rows(0, static_cast<arma::uword>(p) - 1) = y.rows(0, static_cast<arma::uword>(p) - 1);
}

// Simulation from a VARResult and its arranged coefficients; out is resized only when needed so
// per-thread storage is reused.
void simulate_into(const arma::mat& y, const VARResult& var, const VARSimulationCoef& coef, const arma::mat& U,
                   const arma::mat* exog, arma::mat& out) {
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
  if (coef.start.n_rows != block_lanes(N) || coef.start.n_cols != n_blocks(N) ||
      coef.lag.n_cols != n_blocks(N) * n_lag)
    throw std::logic_error("simulation coefficients arranged for another VAR");
  var_recursion(coef, p, U, var.beta, exog_used, lag_row + n_lag, out);
}

}  // namespace

VARSimulationCoef fVARSimulationCoef_cpp(const VARResult& var) {
  const arma::uword N = var.beta.n_cols;
  const arma::uword lag_row = static_cast<arma::uword>(var.c < 0 ? 0 : var.c);
  if (var.p < 1 || var.beta.n_rows < lag_row + N * static_cast<arma::uword>(var.p)) return VARSimulationCoef();
  return simulation_coef(var.beta, var.c == 1, lag_row, N * static_cast<arma::uword>(var.p), N);
}

arma::mat fSimulateVAR_cpp(const arma::mat& y, const VARResult& var, const arma::mat& U, const arma::mat* exog) {
  arma::mat out;
  simulate_into(y, var, fVARSimulationCoef_cpp(var), U, exog, out);
  return out;
}

void fBootstrapVAR_into_cpp(const arma::mat& y, const VARResult& var, const VARSimulationCoef& coef,
                            const BootstrapPlan& plan, int b, const arma::mat* exog, arma::mat& U, arma::mat& out) {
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
  simulate_into(y, var, coef, U, exog, out);
}

arma::mat fBootstrapVAR_cpp(const arma::mat& y, const VARResult& var, const BootstrapPlan& plan, int b,
                            const arma::mat* exog) {
  arma::mat U, out;
  fBootstrapVAR_into_cpp(y, var, fVARSimulationCoef_cpp(var), plan, b, exog, U, out);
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
  if (n_sim > 0) var_recursion(simulation_coef(beta, intercept, lag_row, N * static_cast<arma::uword>(p), N), p,
                               residuals, beta, nullptr, 0, out);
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
