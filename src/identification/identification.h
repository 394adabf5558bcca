// Structural identification: point schemes that turn Wold responses into structural responses, random
// orthogonal matrices and sign checks. The computing functions marked reentrant use no R facility and
// may run inside parallel regions once their caller has validated shapes and indices.
#ifndef QUORVEX_IDENTIFICATION_IDENTIFICATION_H
#define QUORVEX_IDENTIFICATION_IDENTIFICATION_H

#include "quorvex.h"

namespace quorvex {

class RNG;

}  // namespace quorvex

// ---- Recursive and long-run responses ----

// Slice h = wold slice h x S. Reentrant; S must have as many rows as wold has columns and N columns
// (otherwise the matrix library's dimension error is thrown).
arma::cube fCholeskyIRF(const arma::cube& wold, const arma::mat& S);
// The same written to out, N x N x (number of slices) values column-major; S must be N x N.
void fCholeskyIRF_into_cpp(const arma::cube& wold, const arma::mat& S, double* out);

// Slice h = wold slice h x B; with do_scale, the whole cube is divided by
// (element (scale_var, scale_var) of slice 0) / shock_size. Reentrant; a scale_var outside 0..N-1
// throws the matrix library's bounds error, so parallel callers pass a checked index.
arma::cube fBQIRF_cpp(const arma::cube& wold, const arma::mat& B, bool do_scale, int scale_var,
                      double shock_size);

// R-facing: scaling = NULL or c(1-based variable, shock size).
arma::cube fBQIRF(const arma::cube& wold, const arma::mat& B,
                  Rcpp::Nullable<Rcpp::NumericVector> scaling);

// ---- Maximal-response and maximal-share identification ----

// Impact vector S q of the shock orthogonal to the first orthogonalised shock (q(0) = 0, unit norm)
// with the largest last-horizon response of variable target (0-based), signed so that response is not
// negative; q = 0 when those responses have a norm of at most 1e-14 times the norm of the target's
// responses to all orthogonalised shocks (zero included). Reentrant; callers check N >= 2,
// target in range and S N x N.
arma::vec fMaxResponseImpact_cpp(const arma::cube& wold, const arma::mat& S, arma::uword target);

// Impact vector S q of the maximal-share shock (q from fUhligMaxShare_cpp), signed so that the first
// variable's last-horizon response is not negative, whatever the target. Reentrant, as
// fUhligMaxShare_cpp.
arma::vec fMaxShareImpact_cpp(const arma::cube& wold, const arma::mat& S, int idx0);

// Responses to the impact vector a: column h (N values, written column-major from out) = wold slice
// h x a. Reentrant.
void fImpactResponses_into_cpp(const arma::cube& wold, const arma::vec& a, double* out);

// R-facing: responses (N x H1) to the shock orthogonal to the first orthogonalised shock with the
// largest last-horizon response of variable var_idx (1-based).
arma::mat fMaxIRF(const arma::cube& wold, const arma::mat& S, int var_idx);

// Rotation vector q (q(0) = 0, unit norm) of the shock with the largest forecast-error variance share
// of variable idx0 (0-based), summed over all horizons. Reentrant and silent: non-finite responses
// throw std::out_of_range("Mat::col(): index out of bounds") before the eigen decomposition, without
// printing. Callers in parallel regions ensure N >= 2, idx0 in range and S N x N beforehand.
arma::vec fUhligMaxShare_cpp(const arma::cube& wold, const arma::mat& S, int idx0);

// R-facing forms of the maximal-share scheme (idx 1-based).
arma::vec fUhligMaxShare(const arma::cube& wold, const arma::mat& S, int idx);
arma::mat fUhligIRF(const arma::cube& wold, const arma::mat& S, int idx);

// ---- Random orthogonal matrices ----

// Haar-distributed N x N orthogonal Q from the package generator by two-pass modified Gram-Schmidt.
// Reentrant, no R calls; N = 0 throws std::invalid_argument.
void fGenerateQ_inplace(arma::mat& Q, unsigned N, quorvex::RNG& rng);

// Haar-distributed Q from R's generator: economical QR of standard normals X with the sign fix
// diag(R) >= 0. Calling thread only.
void fGenerateQ_inplace(arma::mat& Q, arma::mat& R, arma::mat& X, unsigned N);
arma::mat fGenerateQ_cpp(int N);
arma::mat fGenerateQ(int N);

// ---- Sign check of response arrays ----

// 1 when every restricted response has its sign at every listed horizon, 0 when none has, -1 otherwise.
// shock and horizons 0-based.
int fCheckRestrictions_cpp(const arma::cube& irf, int shock, const arma::rowvec& restr,
                           const arma::uvec& hor_vec);

// R-facing: shock and horizons 1-based. Horizons arrive as doubles so that they are range-checked
// before any conversion to an integer type.
int fCheckRestrictions(const arma::cube& irf, int shock, const arma::rowvec& restr,
                       const arma::vec& hor_vec);

// ---- Sign and narrative restrictions ----

// Symmetric within the leeway the Cholesky factorisation allows before it warns (10000 eps relative to
// the larger entry of each pair, at least 1). The sign routines factorise only one triangle of a
// covariance, so an asymmetric one would silently give B B' != sigma.
bool is_symmetric_for_chol(const arma::mat& S);

#include "identification/sign_rotation.h"
#include "identification/narrative.h"
#include "identification/sign_bands.h"
#include "identification/sign_driver.h"

#endif
