// Historical decompositions: by shock through the companion recursion (every part of every series,
// summing back to the data), and of one series through the Wold responses.
#include "decomposition/decomposition.h"

#include <limits>
#include <stdexcept>

namespace {

// s <- F s + loading * scale, then writes the first N entries of s into row t of out.
void companion_step(const arma::mat& F, arma::vec& s, arma::vec& next, const double* loading,
                    double scale, double* out_row, arma::uword out_stride, arma::uword N) {
  next = F * s;
  if (loading != nullptr)
    for (arma::uword r = 0; r < N; ++r) next(r) += loading[r] * scale;
  s.swap(next);
  for (arma::uword i = 0; i < N; ++i) out_row[i * out_stride] = s(i);
}

}  // namespace

HDShockResult fHDCompute_cpp(const arma::mat& y, const arma::mat& beta, const arma::mat& B, int p,
                             int c, const arma::mat& exog) {
  const arma::uword N = y.n_cols, T = y.n_rows;
  const arma::uword m = exog.n_elem > 0 ? exog.n_cols : 0;
  if (B.n_rows != N || B.n_cols != N) Rcpp::stop("B must be N x N.");
  if (beta.n_cols != N) Rcpp::stop("beta must have one column per variable.");
  arma::mat Y, X;
  fVARDesign_cpp(y, p, c, exog, Y, X);
  if (beta.n_rows != X.n_cols) Rcpp::stop("beta and the VAR design are incompatible.");

  // Companion matrix of the lag blocks, which start at row c here.
  const arma::mat F = fCompanionFromRows_cpp(beta, c, p);
  const arma::uword Np = F.n_rows;

  const arma::mat U = Y - X * beta;
  arma::mat eps;
  try {
    eps = solve_equilibrated_noted(B, U.t());
  } catch (const std::runtime_error&) {
    Rcpp::stop("The impact matrix B is singular.");
  }

  const arma::uword p0 = static_cast<arma::uword>(p);
  HDShockResult out;
  out.shock.zeros(T, N, N);
  out.init.zeros(T, N);
  out.const_part.zeros(T, N);
  out.exo.zeros(T, N, m > 0 ? m : 1);
  arma::vec s(Np), next(Np);

  for (arma::uword j = 0; j < N; ++j) {
    s.zeros();
    for (arma::uword t = p0; t < T; ++t)
      companion_step(F, s, next, B.colptr(j), eps(j, t - p0), &out.shock(t, 0, j), T, N);
  }

  // Initial conditions: the state of period p - 1 is the lag part of the design's first row.
  const arma::uword lag0 = c == 1 ? 1 : 0;
  s = X.submat(0, lag0, 0, lag0 + Np - 1).t();
  out.init.row(p0 - 1) = y.row(p0 - 1);
  for (arma::uword t = p0; t < T; ++t)
    companion_step(F, s, next, nullptr, 0.0, out.init.colptr(0) + t, T, N);

  if (c > 0) {
    const arma::rowvec D = beta.row(0);
    s.zeros();
    for (arma::uword t = p0; t < T; ++t)
      companion_step(F, s, next, D.memptr(), 1.0, out.const_part.colptr(0) + t, T, N);
  }

  for (arma::uword k = 0; k < m; ++k) {
    const arma::rowvec h_k = beta.row(static_cast<arma::uword>(c) + Np + k);
    s.zeros();
    for (arma::uword t = p0; t < T; ++t)
      companion_step(F, s, next, h_k.memptr(), exog(t, k), &out.exo(t, 0, k), T, N);
  }

  out.endo = out.init + out.const_part;
  for (arma::uword j = 0; j < N; ++j) out.endo += out.shock.slice(j);
  for (arma::uword k = 0; k < m; ++k) out.endo += out.exo.slice(k);

  // Pre-sample rows carry no decomposition.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  if (p0 >= 2) out.init.rows(0, p0 - 2).fill(nan);
  out.const_part.rows(0, p0 - 1).fill(nan);
  out.endo.rows(0, p0 - 1).fill(nan);
  for (arma::uword j = 0; j < N; ++j) out.shock.slice(j).rows(0, p0 - 1).fill(nan);
  for (arma::uword k = 0; k < m; ++k) out.exo.slice(k).rows(0, p0 - 1).fill(nan);
  return out;
}

Rcpp::List fHDShock_cpp(const arma::mat& y, const arma::mat& beta, const arma::mat& B, int p, int c,
                        Rcpp::Nullable<Rcpp::NumericMatrix> exog) {
  arma::mat E;
  if (exog.isNotNull()) E = Rcpp::as<arma::mat>(exog.get());
  const HDShockResult hd = fHDCompute_cpp(y, beta, B, p, c, E);
  return Rcpp::List::create(Rcpp::Named("shock") = hd.shock, Rcpp::Named("init") = hd.init,
                            Rcpp::Named("const") = hd.const_part, Rcpp::Named("exo") = hd.exo,
                            Rcpp::Named("endo") = hd.endo);
}

HistDecResult fHistDec_cpp(const arma::mat& y, const VARResult& var, const arma::mat& K, int series) {
  const arma::uword s = static_cast<arma::uword>(series - 1);
  const arma::uword N = K.n_cols;
  // The residuals' shape is checked before the solve, which must not see an empty or short residual
  // matrix; each failure keeps the text the computation raises: residual columns that do not match K,
  // then the sample (T <= p or a negative p: rows p..T-1 of the series), then too few residual rows.
  if (var.residuals.n_cols != K.n_rows)
    throw std::logic_error("solve(): number of rows in given matrices must be the same");
  const arma::uword p = static_cast<arma::uword>(var.p);
  const arma::vec x = y.submat(p, s, y.n_rows - 1, s);
  const arma::uword R = x.n_elem;
  if (var.residuals.n_rows < R) throw std::out_of_range("Mat::operator(): index out of bounds");
  const arma::mat E = solve_equilibrated_noted(K, var.residuals.t()).t();
  HistDecResult out;
  out.ystar = x - arma::mean(x);
  const arma::cube wold = fWoldIRF_cpp(var, static_cast<int>(R) - 1);
  // theta(h, j): response of the series at horizon h to shock j.
  arma::mat theta(R, N);
  for (arma::uword h = 0; h < R; ++h) theta.row(h) = quorvex::slice_view(wold, h).row(s) * K;
  out.histdec.set_size(R, N);
  for (arma::uword r = 0; r < R; ++r)
    for (arma::uword j = 0; j < N; ++j) {
      double acc = 0.0;
      for (arma::uword h = 0; h <= r; ++h) acc += theta(h, j) * E(r - h, j);
      out.histdec(r, j) = acc;
    }
  return out;
}

Rcpp::List fHistDec(const arma::mat& y, const Rcpp::List& var_result, const arma::mat& K, int series) {
  const VARResult var = fVARResultFromList_cpp(var_result, true);
  const arma::uword N = y.n_cols;
  if (K.n_rows != N || K.n_cols != N) Rcpp::stop("K must be an N x N matrix (N = number of variables)");
  if (series < 1 || static_cast<arma::uword>(series) > N)
    Rcpp::stop("series must be between 1 and N (%d)", static_cast<int>(N));
  const HistDecResult hd = fHistDec_cpp(y, var, K, series);
  return Rcpp::List::create(Rcpp::Named("histdec") = hd.histdec, Rcpp::Named("ystar") = hd.ystar);
}
