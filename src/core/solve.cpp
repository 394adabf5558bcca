#include "core/solve.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <ostream>
#include <stdexcept>
#include <utility>
#include <vector>

namespace {

// The binary exponent e with |x| in [2^e, 2^(e + 1)); 0 for zero or a non-finite x, which are left as
// they are.
int binary_exponent(double x) { return (x != 0.0 && std::isfinite(x)) ? std::ilogb(x) : 0; }

// The system R A C Y = R B, R = 2^-row_exp and C = 2^-col_exp diagonal, whose solution gives X = C Y.
struct ScaledSystem {
  arma::mat A;
  std::vector<int> row_exp, col_exp;
};

// Scales A in place to A_ij 2^-(row_exp_i + col_exp_j) (exact: powers of two).
void apply_exponents(ScaledSystem& s) {
  for (arma::uword j = 0; j < s.A.n_cols; ++j)
    for (arma::uword i = 0; i < s.A.n_rows; ++i) s.A.at(i, j) = std::ldexp(s.A.at(i, j), -s.row_exp[i] - s.col_exp[j]);
}

// Rows to a largest magnitude in [1, 2), then columns the same (LAPACK's row/column equilibration).
ScaledSystem rows_then_columns(const arma::mat& A) {
  ScaledSystem s{A, std::vector<int>(A.n_rows, 0), std::vector<int>(A.n_cols, 0)};
  for (arma::uword i = 0; i < A.n_rows; ++i) {
    double largest = 0.0;
    for (arma::uword j = 0; j < A.n_cols; ++j) largest = std::max(largest, std::abs(A.at(i, j)));
    s.row_exp[i] = binary_exponent(largest);
    for (arma::uword j = 0; j < A.n_cols; ++j) s.A.at(i, j) = std::ldexp(A.at(i, j), -s.row_exp[i]);
  }
  for (arma::uword j = 0; j < A.n_cols; ++j) {
    double largest = 0.0;
    for (arma::uword i = 0; i < A.n_rows; ++i) largest = std::max(largest, std::abs(s.A.at(i, j)));
    s.col_exp[j] = binary_exponent(largest);
    for (arma::uword i = 0; i < A.n_rows; ++i) s.A.at(i, j) = std::ldexp(s.A.at(i, j), -s.col_exp[j]);
  }
  return s;
}

// Columns first, then rows: the same on the transpose.
ScaledSystem columns_then_rows(const arma::mat& A) {
  ScaledSystem t = rows_then_columns(A.t());
  return ScaledSystem{t.A.t(), t.col_exp, t.row_exp};
}

// Row i and column i both by half the exponent of the diagonal entry i; a zero or non-finite diagonal
// entry leaves its row and column as they are.
ScaledSystem gram_from_diagonal(const arma::mat& A) {
  ScaledSystem s{A, std::vector<int>(A.n_rows, 0), std::vector<int>(A.n_cols, 0)};
  for (arma::uword i = 0; i < A.n_rows; ++i)
    s.row_exp[i] = s.col_exp[i] = binary_exponent(std::abs(A.at(i, i))) / 2;
  apply_exponents(s);
  return s;
}

// Row i and column i both by half the exponent of the diagonal entry: D S D (variables in different
// units) becomes S again, even where an off-diagonal entry is a row's largest. False when a diagonal
// entry is zero or not finite.
bool symmetric_from_diagonal(const arma::mat& A, ScaledSystem& s) {
  for (arma::uword i = 0; i < A.n_rows; ++i) {
    const double d = std::abs(A.at(i, i));
    if (!(d > 0.0 && std::isfinite(d))) return false;
  }
  s = gram_from_diagonal(A);
  return true;
}

// Columns to a norm in [1, 2): a least-squares problem keeps its row weights.
ScaledSystem unit_columns(const arma::mat& A) {
  ScaledSystem s{A, std::vector<int>(A.n_rows, 0), std::vector<int>(A.n_cols, 0)};
  for (arma::uword j = 0; j < A.n_cols; ++j) s.col_exp[j] = binary_exponent(arma::norm(A.col(j), 2));
  apply_exponents(s);
  return s;
}

bool solve_as_is(arma::mat& X, const arma::mat& A, const arma::mat& B, SystemForm form,
                 arma::solve_opts::opts opts) {
  if (form == SystemForm::lower_triangular) return arma::solve(X, arma::trimatl(A), B, opts);
  return arma::solve(X, A, B, opts);
}

// Solves the scaled system (approximately when `approximate`) and maps its solution back to X.
bool solve_scaled(arma::mat& X, const ScaledSystem& s, const arma::mat& B, SystemForm form, bool approximate) {
  arma::mat Bs = B;
  for (arma::uword j = 0; j < B.n_cols; ++j)
    for (arma::uword i = 0; i < B.n_rows; ++i) Bs.at(i, j) = std::ldexp(B.at(i, j), -s.row_exp[i]);
  const bool solved = approximate ? arma::solve(X, s.A, Bs, arma::solve_opts::force_approx)
                                  : solve_as_is(X, s.A, Bs, form, arma::solve_opts::no_approx);
  if (!solved) return false;
  for (arma::uword j = 0; j < X.n_cols; ++j)
    for (arma::uword i = 0; i < X.n_rows; ++i) X.at(i, j) = std::ldexp(X.at(i, j), -s.col_exp[i]);
  return true;
}

// Largest over smallest of the positive finite diagonal entries (1 when there are none).
double diagonal_spread(const arma::mat& A) {
  double smallest = std::numeric_limits<double>::infinity(), largest = 0.0;
  for (arma::uword i = 0; i < std::min(A.n_rows, A.n_cols); ++i) {
    const double d = std::abs(A.at(i, i));
    if (!(d > 0.0 && std::isfinite(d))) continue;
    smallest = std::min(smallest, d);
    largest = std::max(largest, d);
  }
  return largest > 0.0 ? largest / smallest : 1.0;
}

// Rank of a pseudo-inverse P of A: the trace of P A, the identity on the kept directions (rounding error
// far below one half while the library keeps a direction).
double pinv_rank(const arma::mat& P, const arma::mat& A) { return std::round(arma::accu(P % A.t())); }

}  // namespace

bool solve_equilibrated(arma::mat& X, const arma::mat& A, const arma::mat& B, bool* approximate, SystemForm form) {
  if (approximate) *approximate = false;
  if (solve_as_is(X, A, B, form, arma::solve_opts::no_approx)) return true;
  const bool square = A.n_rows == A.n_cols;
  const ScaledSystem first = square ? rows_then_columns(A) : unit_columns(A);
  if (solve_scaled(X, first, B, form, false)) return true;
  if (square) {
    // Rows first hides columns in different units, and a row's largest entry off the diagonal hides
    // variables in different units; each has its own scaling.
    if (solve_scaled(X, columns_then_rows(A), B, form, false)) return true;
    ScaledSystem diagonal;
    if (symmetric_from_diagonal(A, diagonal) && solve_scaled(X, diagonal, B, form, false)) return true;
  }
  if (!solve_scaled(X, first, B, form, true)) return false;
  if (approximate) *approximate = true;
  return true;
}

arma::mat solve_equilibrated_noted(const arma::mat& A, const arma::mat& B, SystemForm form) {
  arma::mat X;
  bool approximate = false;
  if (!solve_equilibrated(X, A, B, &approximate, form)) throw std::runtime_error("solve(): solution not found");
  if (approximate)
    quorvex::arma_warning_stream() << "warning: solve(): system is singular; attempting approx solution" << std::endl;
  return X;
}

bool pinv_equilibrated(arma::mat& P, const arma::mat& A, PinvForm form) {
  // A Gram matrix loses accuracy to the square of its columns' spread even where nothing is dropped: one
  // whose columns' norms differ by more than 2^10 goes straight to the scaled inverse.
  const bool spread = form == PinvForm::gram && diagonal_spread(A) > std::ldexp(1.0, 20);
  double rank = -1.0;
  if (!spread) {
    if (!arma::pinv(P, A)) return false;
    rank = pinv_rank(P, A);
    if (!(rank < static_cast<double>(std::min(A.n_rows, A.n_cols)))) return true;
  }
  const ScaledSystem s = form == PinvForm::gram ? gram_from_diagonal(A) : unit_columns(A);
  arma::mat Ps;
  if (!arma::pinv(Ps, s.A) || !(pinv_rank(Ps, s.A) > rank)) return spread ? arma::pinv(P, A) : true;
  // A = R^-1 As C^-1, so C pinv(As) R inverts A on the directions the scaled matrix keeps: the scaling
  // with the exponents' roles swapped.
  ScaledSystem inverse{std::move(Ps), s.col_exp, s.row_exp};
  apply_exponents(inverse);
  P = std::move(inverse.A);
  return true;
}

bool design_full_rank(const arma::mat& R, arma::uword n, arma::uword k, arma::uword* dependent_column) {
  const arma::uword m = std::min(std::min(n, k), std::min(R.n_rows, R.n_cols));
  if (dependent_column) *dependent_column = 0;
  if (m == 0) return false;
  const double tolerance = static_cast<double>(std::max(n, k)) * std::ldexp(1.0, -52);
  arma::mat unit_r = arma::trimatu(R.submat(0, 0, m - 1, m - 1));
  for (arma::uword j = 0; j < m; ++j) {
    const double column_norm = arma::norm(unit_r.col(j), 2);
    if (!(std::fabs(unit_r(j, j)) > tolerance * column_norm)) {
      if (dependent_column) *dependent_column = j;
      return false;
    }
    unit_r.col(j) /= column_norm;
  }
  if (arma::rcond(arma::trimatu(unit_r)) > tolerance) return true;
  if (dependent_column) *dependent_column = m;
  return false;
}
