// Delta-method ingredients for instrument-identified responses: derivatives of the Wold responses with
// respect to the slope coefficients, and the joint covariance of the slopes and of the covariance
// between the residuals and the instrument over the identification window.
#include "proxy/proxy.h"
#include "core/core.h"

#include <stdexcept>
#include <vector>

void fMSWIRFGradients_cpp(const arma::mat& A, const arma::cube& Psi, int p, int H, int N, arma::cube& G) {
  const arma::uword n = static_cast<arma::uword>(N), np = n * static_cast<arma::uword>(p);
  arma::mat F(np, np, arma::fill::zeros);
  F.rows(0, n - 1) = A;
  for (arma::uword j = 0; j + n < np; ++j) F(n + j, j) = 1.0;

  // M_j = J (F')^j: the transpose of the first N columns of F^j.
  std::vector<arma::mat> M(static_cast<size_t>(H > 0 ? H : 0));
  arma::mat F_power = arma::eye(np, np);
  for (int j = 0; j < H; ++j) {
    M[static_cast<size_t>(j)] = F_power.cols(0, n - 1).t();
    F_power = F_power * F;
  }

  G.zeros(n * n, n * np, static_cast<arma::uword>(H) + 1);
  for (int h = 1; h <= H; ++h) {
    arma::mat slice = quorvex::slice_view(G, static_cast<arma::uword>(h));
    for (int j = 0; j < h; ++j)
      slice += arma::kron(M[static_cast<size_t>(j)], quorvex::slice_view(Psi, static_cast<arma::uword>(h - 1 - j)));
  }
}

void fMSWJointCovariance_cpp(int p, const arma::mat& Xw, const arma::mat& Z, const arma::mat& Ut, int L,
                             arma::mat& W) {
  const arma::uword m = Xw.n_rows, Kx = Xw.n_cols, N = Ut.n_rows, k = Z.n_cols;
  const arma::uword np = N * static_cast<arma::uword>(p);
  // Without an intercept column d0 = 0; shapes that do not conform fail in the library's operations.
  const arma::uword d0 = Kx >= np ? Kx - np : Kx;
  const double md = static_cast<double>(m);

  // Scores: row t = [vec(u_t x_t')', vec(u_t z_t')'], demeaned over the window.
  const arma::mat U = Ut.t();
  arma::mat V(m, N * (Kx + k));
  for (arma::uword a = 0; a < Kx; ++a) V.cols(N * a, N * a + N - 1) = U.each_col() % Xw.col(a);
  for (arma::uword a = 0; a < k; ++a) V.cols(N * (Kx + a), N * (Kx + a) + N - 1) = U.each_col() % Z.col(a);
  V.each_row() -= arma::mean(V, 0);
  const arma::mat Omega = se_newey_west_cpp(V, L, false) / md;

  // (Xw'Xw / m)^-1 with a condition check: a numerically singular design is an error, not a result.
  arma::mat Q_inv;
  if (!solve_normal_equations(Q_inv, Xw.t() * Xw / md, arma::eye(Kx, Kx)))
    throw std::runtime_error("inv_sympd(): matrix is singular or not positive definite");
  Q_inv = 0.5 * (Q_inv + Q_inv.t());
  const arma::mat C_z = (Z.t() * Xw / md) * Q_inv;

  // Influence of (vec(A), vec(Gamma)) on the scores.
  const arma::mat I_N = arma::eye(N, N);
  arma::mat D(N * np + N * k, N * (Kx + k), arma::fill::zeros);
  D.submat(0, 0, N * np - 1, N * Kx - 1) = arma::kron(Q_inv.rows(d0, Kx - 1), I_N);
  D.submat(N * np, 0, N * np + N * k - 1, N * Kx - 1) = -arma::kron(C_z, I_N);
  D.submat(N * np, N * Kx, N * np + N * k - 1, N * (Kx + k) - 1) = arma::eye(N * k, N * k);
  W = D * Omega * D.t();
}
