// Linear solves, pseudo-inverses and rank decisions that tell a badly scaled system from a singular one.
// Reentrant; they never call R, so they may run on worker threads.
#ifndef QUORVEX_CORE_SOLVE_H
#define QUORVEX_CORE_SOLVE_H

#include "quorvex.h"

// What the caller knows about the matrix of a square system: a lower-triangular one keeps the
// triangular solver.
enum class SystemForm { general, lower_triangular };

// Solves A X = B, in the least-squares sense when A has more rows than columns. First the matrix
// library's default solve, so that every system it judges regular gets its result unchanged. When it
// judges A singular, the same solve on equilibrated systems: a rectangular A with every column scaled to
// unit norm (row weights would change a least-squares answer); a square A with every row and then every
// column scaled to a largest magnitude of about 1, else columns first and then rows, else row and column
// i both scaled by the square root of the diagonal entry i (which undoes variables in different units of
// a covariance-like matrix). The scale factors are powers of two, so each scaled system has the same
// solution exactly. Only when these are singular as well, the approximate (minimum-norm) solution of the
// first scaled system, with *approximate set so that the caller can warn. Returns false, X undefined,
// when no solution is found. Mismatched sizes throw the library's errors.
bool solve_equilibrated(arma::mat& X, const arma::mat& A, const arma::mat& B, bool* approximate,
                        SystemForm form = SystemForm::general);

// A X = B by solve_equilibrated. An approximate answer is noted on the matrix library's warning stream in
// the library's own words (R's error console on R's thread, nothing on a worker); when no solution exists
// it throws the library's "solve(): solution not found".
arma::mat solve_equilibrated_noted(const arma::mat& A, const arma::mat& B, SystemForm form = SystemForm::general);

// What the caller knows about the matrix of a pseudo-inverse: the Gram matrix X'X of columns in their
// own units is scaled on both sides.
enum class PinvForm { columns, gram };

// Moore-Penrose inverse of A by the matrix library's default pseudo-inverse, whose tolerance is relative
// to A's largest singular value, so a column small only in its units can lose its direction. When that
// inverse has lower rank than the one of A with unit-norm columns (for a Gram matrix: rows and columns i
// scaled by the square root of the diagonal entry i), the latter is used, unscaled: C pinv(R A C) R; a
// Gram matrix whose diagonal spans more than 2^20, which loses accuracy to that spread squared, takes the
// scaled inverse directly. Scale factors are powers of two. False when the library's SVD fails.
bool pinv_equilibrated(arma::mat& P, const arma::mat& A, PinvForm form = PinvForm::columns);

// Whether an n x k design is of full column rank, from the triangular factor R of its thin QR, with every
// column judged at unit norm (column j of R has the norm of design column j, and the factor of X D is
// R D for a diagonal D), so that neither the scale nor the order of the columns moves the decision.
// Each column must keep a share outside the span of the columns before it, |r_jj| > max(n, k) 2^-52
// ||r_j|| (a zero or NaN column keeps none), and the unit-column factor's reciprocal condition must
// clear the same bound: columns that each keep a share can together lose one, as a combination of
// later columns at very different scales placed before them does. On failure *dependent_column, when
// given, is the first column without a share, or min(n, k) when only the condition fails.
bool design_full_rank(const arma::mat& R, arma::uword n, arma::uword k, arma::uword* dependent_column = nullptr);

#endif
