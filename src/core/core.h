// Estimation core: the reduced-form VAR and its R-list form. Computing functions here are reentrant,
// never call R and may run inside parallel regions; functions taking Rcpp types run on R's thread only.
#ifndef QUORVEX_CORE_CORE_H
#define QUORVEX_CORE_CORE_H

#include "quorvex.h"
#include "core/newey_west.h"
#include "core/ols.h"
#include "core/solve.h"

#include "core/rng.h"

#include <type_traits>
#include <vector>

struct VARResult {
  arma::mat beta;       // K x N: [intercept], lag blocks 1..p, exogenous rows
  arma::mat residuals;  // (T - p) x N
  arma::mat sigma;      // N x N, NaN without residual degrees of freedom
  int p = 0;
  int c = 0;
  int n_exog = 0;
  bool full_rank = true;
};

// (T - p) x (N p) lag matrix; column block j holds y lagged j periods.
arma::mat fLagMakerMatrix(arma::mat y, int p);

// Least-squares VAR on the normal equations. No argument checks: callers validate 0 <= p < T, the
// exogenous row count and the degrees of freedom. A numerically singular X'X sets full_rank false.
VARResult fVAR_cpp(const arma::mat& y, int p, int c);
VARResult fVAR_cpp(const arma::mat& y, int p, int c, const arma::mat* exog);
VARResult fVAR_cpp(const arma::mat& y, int p, int c, const arma::mat& exog);
VARResult fVAR_cpp(const arma::mat& y, int p, int c, Rcpp::Nullable<Rcpp::NumericMatrix> exog);

// Reusable storage of repeated estimations (the design and its normal-equation products).
struct VARScratch {
  arma::mat X, XtX, XtY;
  std::vector<double> rows;  // the design and dependent block row by row, padded for the blocked products
};
// fVAR_cpp writing into out and reusing s, for loops that re-estimate many times: no allocation once
// the sizes settle. Gives the same result.
void fVAR_into_cpp(const arma::mat& y, int p, int c, const arma::mat* exog, VARScratch& s, VARResult& out);

// Solves the symmetric normal equations A beta = B. Returns false, leaving beta untouched, when A is
// not finite or numerically singular (reciprocal condition of the equilibrated matrix too small).
bool solve_normal_equations(arma::mat& beta, const arma::mat& A, const arma::mat& B);

// Worst-case relative accuracy of a column computed directly on n rows (no iteration), such as a
// demeaned one: a change below this share of its norm is rounding.
inline double fit_rounding_tolerance(arma::uword n) {
  return 8.0 * (static_cast<double>(n) + 2.0) * std::numeric_limits<double>::epsilon();
}

// Whether a fit leaves no residual variation at a known relative accuracy of its data: the norm of its
// residuals is at most `tolerance` times the norm of the outcome it explains. Takes sums of squares, so
// the decision does not move with the outcome's units; a NaN residual sum counts as no variation.
inline bool fit_is_exact(double residual_squares, double outcome_squares, double tolerance) {
  return !(residual_squares > tolerance * tolerance * outcome_squares);
}

// Rounding a least-squares fit on n rows commits, as a share of the magnitudes that entered its
// residuals (fit_magnitude): a few epsilons for the residual's own arithmetic, and a tenth of an epsilon
// a row for the sums of the solve, whose rounding accumulates along the rows where the data have
// structure (an intercept beside a constant or a dummy outcome); on unstructured data it stays near
// the few epsilons.
inline double fit_rounding_share(arma::uword n) {
  return (32.0 + 0.1 * static_cast<double>(n)) * std::numeric_limits<double>::epsilon();
}

// The magnitudes that enter the residuals Y - X B of a fit: the norm of Y plus, for each design column,
// its norm times the norm of its row of B (|b_j| for one outcome). Norms rather than sums of squares,
// so that nothing overflows short of the largest double. A NaN coefficient makes it NaN.
inline double fit_magnitude(double outcome_norm, const arma::vec& design_norms, const arma::mat& coefficients) {
  double magnitude = outcome_norm;
  for (arma::uword j = 0; j < design_norms.n_elem; ++j)
    magnitude += design_norms(j) * arma::norm(coefficients.row(j), 2);
  return magnitude;
}
// The norm of each column of a design.
inline arma::vec design_column_norms(const arma::mat& design) {
  arma::vec norms(design.n_cols);
  for (arma::uword j = 0; j < design.n_cols; ++j) norms(j) = arma::norm(design.col(j), 2);
  return norms;
}
inline double fit_magnitude(const arma::mat& outcome, const arma::mat& design, const arma::mat& coefficients) {
  return fit_magnitude(arma::norm(outcome, "fro"), design_column_norms(design), coefficients);
}

// Norms of a design's columns from the triangular factor R of its QR: column j of R has the norm of
// design column j, so the exact-fit magnitude costs no pass over the rows.
inline arma::vec design_norms_from_factor(const arma::mat& R) {
  arma::vec norms(R.n_cols);
  for (arma::uword j = 0; j < R.n_cols; ++j) norms(j) = arma::norm(R.col(j).head(std::min(j + 1, R.n_rows)), 2);
  return norms;
}

// Whether what a fit on n rows leaves (its residuals, or fitted values that should carry variation) is
// rounding the fit itself committed: a norm within fit_rounding_share(n) of the fit's magnitude. Free of
// the data's units and of any part the fit reproduces exactly, however large: only the magnitudes that
// entered the arithmetic count. A NaN norm or magnitude counts as no variation.
inline bool fit_leaves_rounding(double norm, double magnitude, arma::uword n) {
  return !(norm > fit_rounding_share(n) * magnitude);
}

// Whether the residuals of the fit Y ~ X B are rounding of that fit.
inline bool residuals_are_rounding(const arma::mat& residuals, const arma::mat& outcome, const arma::mat& design,
                                   const arma::mat& coefficients) {
  return fit_leaves_rounding(arma::norm(residuals, "fro"), fit_magnitude(outcome, design, coefficients),
                             outcome.n_rows);
}

// Residuals of a least-squares fit by the normal equations, refined once with the same solve: r - X d,
// d the coefficients that solve gives r. The normal equations leave an error in the residuals that grows
// with the condition of the column-scaled design (a regressor far from its mean beside the intercept, a
// calendar year); one step leaves the rounding of forming r, which the exact-fit rule judges. Only the
// verdict reads them: the fit's own residuals stay as computed. `coefficients_of(r)` returns the
// solve's coefficients of r on the columns of X.
template <class CoefficientsOf>
arma::mat refined_residuals(const arma::mat& residuals, const arma::mat& design, const CoefficientsOf& coefficients_of) {
  // An expression returned from a lambda would refer to the lambda's dead temporaries.
  static_assert(std::is_base_of<arma::mat, typename std::decay<decltype(coefficients_of(residuals))>::type>::value,
                "coefficients_of must return an evaluated matrix");
  arma::mat refined = residuals;
  if (design.n_cols > 0) refined -= design * coefficients_of(residuals);
  return refined;
}

// out += A * B and out -= A * B, where a product with an empty inner dimension (whose value is zeros)
// leaves out as it is. The matrix library hands such an accumulated product to the BLAS with a leading
// dimension of 0, which R's BLAS reports through R's error handler: a long jump out of the C++ frames.
// Any other product, and every size mismatch, goes to the library unchanged.
inline bool product_adds_nothing(const arma::mat& out, const arma::mat& A, const arma::mat& B) {
  return A.n_cols == 0 && B.n_rows == 0 && out.n_rows == A.n_rows && out.n_cols == B.n_cols;
}
inline void add_product(arma::mat& out, const arma::mat& A, const arma::mat& B) {
  if (!product_adds_nothing(out, A, B)) out += A * B;
}
inline void subtract_product(arma::mat& out, const arma::mat& A, const arma::mat& B) {
  if (!product_adds_nothing(out, A, B)) out -= A * B;
}

// Stops with "'<name>' contains NA, NaN or Inf values." (prefixed "<routine>: " when routine is given)
// unless every value of x is finite.
void fRequireFinite_cpp(const arma::mat& x, const char* name, const char* routine = nullptr);
// Stops with "<routine>: the regressor matrix is rank deficient ...", the verdict on a VAR whose fit is
// not of full rank.
[[noreturn]] void fStopRankDeficient_cpp(const char* routine);
void fCheckVARArgs_cpp(const arma::mat& y, int p, int c, const arma::mat* exog);
Rcpp::List fVAR(const arma::mat& y, int p, int c, Rcpp::Nullable<Rcpp::NumericMatrix> exog);

// The VAR list: the R form of a VARResult.
Rcpp::List fVARResultToList(const VARResult& est);
// Reads the VAR list by exact name in the order "beta", "residuals", "sigma", "p", "c", "n_exog".
// "sigma" and "n_exog" are optional unless require_all is set; a missing required element fails with
// the binding library's lookup error.
VARResult fVARResultFromList_cpp(const Rcpp::List& var_result, bool require_all = false);
void fCheckExogArg_cpp(int n_exog, bool exog_given);
void fRequireNoExog_cpp(int n_exog, const char* routine);

// Wold (moving-average) responses: N x N x (H + 1), slice h = Psi_h with row = variable, slice 0 the
// identity. c is the number of rows of beta before the first lag block; intercept and exogenous rows
// are never read. The output cube keeps its storage when it already has the right shape.
void fWoldIRF_into_cpp(const arma::mat& beta, int c, int p, int H, arma::cube& out);
arma::cube fWoldIRF_cpp(const VARResult& var, int H);
arma::cube fWoldIRF(const Rcpp::List& var_result, int horizon);

// Companion matrix: first N rows [A_1 ... A_p] (A_j the transposed lag block j of beta), identity
// below. c = 1 skips the intercept row; rows after the lag blocks are ignored.
struct CompanionMatrixResult {
  arma::mat comp;  // Np x Np
  int N = 0;
};

struct StabilityResult {
  double max_modulus = 0.0;  // largest eigenvalue modulus of the companion matrix
  bool stable = false;       // max_modulus < 1
};

// The companion matrix of the p lag blocks found in rows first_row .. first_row + N p - 1 of beta
// (N = columns of beta). Too few rows, p < 1 or a negative first row fail with the library's row error
// before anything is allocated.
arma::mat fCompanionFromRows_cpp(const arma::mat& beta, long long first_row, int p);
CompanionMatrixResult fCompanionMatrix_cpp(arma::mat beta, int c, int p);
StabilityResult fCheckStability_cpp(const arma::mat& beta, int c, int p);
StabilityResult fCheckStability_cpp(const VARResult& var);
Rcpp::List fCompanionMatrix(arma::mat beta, int c, int p);
void fCheckStability(const Rcpp::List& var_result);

// VAR design: Y = rows p .. T - 1 of y; X = [ones when c = 1 | lag matrix | rows p .. T - 1 of exog],
// its columns in the row order of beta. An empty exog means none; Y may alias y.
void fVARDesign_cpp(const arma::mat& y, int p, int c, const arma::mat& exog, arma::mat& Y,
                    arma::mat& X);

// Conjugate Normal-inverse-Wishart posterior under a flat prior: Sigma ~ IW(nu sigma_hat, nu) and,
// given Sigma, vec(B) ~ N(vec(beta_hat), Sigma kron (X'X)^-1). Prepared once, read-only afterwards.
struct NIWPosterior {
  arma::mat beta_hat;      // K x N, the posterior mean
  arma::mat chol_S;        // N x N, lower L with L L' = nu sigma_hat
  arma::mat inv_chol_XtX;  // K x K, upper R^-1 with R' R = X'X
  int nu = 0;
  int N = 0;
  int ncoef = 0;
};

// Per-thread work matrices of a draw, reused across draws.
struct NIWScratch {
  arma::mat W;         // N x N lower Bartlett factor
  arma::mat W_inv;     // its inverse
  arma::mat Z;         // K x N standard normals
  arma::mat Z_scaled;  // inv_chol_XtX Z
};

// Runs on R's thread: stops on too few degrees of freedom, mismatched sizes, a covariance that is not
// positive definite or a rank-deficient (numerically singular) X'X.
NIWPosterior fNIWPosteriorPrep_cpp(const arma::mat& beta_hat, const arma::mat& sigma_hat,
                                   const arma::mat& XtX, int nu);
// One draw: M (M M' = Sigma), Sigma and B. Reentrant; the generator's calls are in a fixed order.
void fNIWPosteriorDraw_cpp(const NIWPosterior& post, quorvex::RNG& rng, NIWScratch& scratch,
                           arma::mat& M, arma::mat& Sigma, arma::mat& B);
Rcpp::List fVARPosterior_cpp(const arma::mat& y, int p, int c, int ndraws, int seed,
                             Rcpp::Nullable<Rcpp::NumericMatrix> exog);


// Lag order selected by AIC, BIC and Hannan-Quinn over orders 1 .. p_max, each order fitted on its own
// sample; orders without residual degrees of freedom, or whose fit is not of full rank, get NaN criteria
// and are never selected. Stops with fVAR's rank message when rank leaves no order to select.
struct AICBICResult {
  int aic = 1;
  int bic = 1;
  int hq = 1;
};
AICBICResult fAICBIC_cpp(const arma::mat& y, int p_max, int c, Rcpp::Nullable<Rcpp::NumericMatrix> exog);
Rcpp::List fAICBIC(const arma::mat& y, int p_max, int c, Rcpp::Nullable<Rcpp::NumericMatrix> exog);

// VAR whose exogenous variables enter with lags 0 .. p. Design columns: [ones when c = 1 | y lags |
// x current | x lags (p >= 1)]. Numerically singular normal equations give the minimum-norm solution
// with the library's warning.
struct VARXResult {
  arma::mat beta;       // K x N
  arma::mat residuals;  // (T - p) x N
};
VARXResult fVARX_cpp(const arma::mat& y, const arma::mat& x, int p, int c);
Rcpp::List fVARX(const arma::mat& y, const arma::mat& x, int p, int c);

// Cluster-robust covariance pieces. Scores are n x k (one row per observation); ids are read by
// position and any integer values are allowed. Meats are unscaled. Reentrant; never call R.
// Per-cluster sums: row g sums the score rows whose index is g (every index must be below G).
arma::mat se_cluster_sums_cpp(const arma::mat& scores, const std::vector<unsigned>& index, unsigned G);
// The same with the index of score row i at index[i].
arma::mat se_cluster_sums_cpp(const arma::mat& scores, const unsigned* index, unsigned G);
// Per-cluster sums by id: row g belongs to the g-th smallest distinct id of the whole id vector.
arma::mat se_cluster_sums_cpp(const arma::mat& scores, const arma::Col<int>& ids);
// Sums over the distinct (ids1, ids2) pairs, rows in order of first appearance.
arma::mat se_cluster_pair_sums_cpp(const arma::mat& scores, const arma::Col<int>& ids1,
                                   const arma::Col<int>& ids2);
arma::mat se_cluster_cpp(const arma::mat& scores, const arma::Col<int>& ids);
arma::mat se_cluster_pair_cpp(const arma::mat& scores, const arma::Col<int>& ids1,
                              const arma::Col<int>& ids2);
// C1'C1 + C2'C2 - P'P: symmetric, not necessarily positive semi-definite.
arma::mat se_cluster_twoway_cpp(const arma::mat& scores, const arma::Col<int>& ids1,
                                const arma::Col<int>& ids2);
unsigned se_n_clusters_cpp(const arma::Col<int>& ids);
unsigned se_n_levels_cpp(const arma::Col<int>& levels);
// (N - 1) / (N - K) * G / (G - 1) when max(K, 1) < N and G > 1, else 1.
double se_cr1_factor_cpp(unsigned G, unsigned N, unsigned K);
// True when every fixed-effect level lies inside a single cluster.
bool se_fe_nested_cpp(const arma::Col<int>& fe_levels, const arma::Col<int>& cluster_ids);

#endif
