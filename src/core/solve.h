// Linear solves that tell a badly scaled system from a singular one. Reentrant; never prints or calls R,
// so it may run on worker threads.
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

#endif
