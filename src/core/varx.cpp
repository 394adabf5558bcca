#include "core/core.h"

#include <stdexcept>

VARXResult fVARX_cpp(const arma::mat& y, const arma::mat& x, int p, int c) {
  const arma::uword T = y.n_rows;
  // T = 0, p < 0 (read as unsigned) and p >= T all fail here with the library's row error.
  const arma::mat Y = y.rows(static_cast<arma::uword>(p), T - 1);
  arma::mat X = fLagMakerMatrix(y, p);
  if (c == 1) X = arma::join_rows(arma::ones(X.n_rows), X);
  X = arma::join_rows(X, x.rows(static_cast<arma::uword>(p), T - 1));
  // An x longer than y stops here: its lag matrix has more rows than the design.
  if (p >= 1) X = arma::join_rows(X, fLagMakerMatrix(x, p));

  const arma::mat XtX = X.t() * X;
  const arma::mat XtY = X.t() * Y;
  VARXResult out;
  if (!solve_normal_equations(out.beta, XtX, XtY)) {
    // Numerically singular normal equations (collinear columns, K > T - p): the minimum-norm
    // least-squares solution, announced like the library's own fall-back.
    quorvex::arma_warning_stream() << "\nwarning: solve(): system is singular; attempting approx solution\n";
    if (!arma::solve(out.beta, XtX, XtY, arma::solve_opts::force_approx))
      throw std::runtime_error("solve(): solution not found");
  }
  out.residuals = Y - X * out.beta;
  return out;
}

Rcpp::List fVARX(const arma::mat& y, const arma::mat& x, int p, int c) {
  const VARXResult res = fVARX_cpp(y, x, p, c);
  return Rcpp::List::create(Rcpp::Named("beta") = res.beta, Rcpp::Named("residuals") = res.residuals);
}
