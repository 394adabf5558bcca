#include "core/core.h"

#include <cstddef>
#include <cstdint>

// BLAS triangular matrix product (R's BLAS); not among the routines the matrix library wraps. The
// trailing arguments are the hidden lengths of the one-character arguments.
extern "C" void dtrmm_(const char* side, const char* uplo, const char* transa, const char* diag,
                       const int* m, const int* n, const double* alpha, const double* a,
                       const int* lda, double* b, const int* ldb, std::size_t, std::size_t,
                       std::size_t, std::size_t);

namespace {

// B := op(A) B (left) or B op(A) (right) for a triangular A, in place (BLAS dtrmm): no temporary.
void triangular_multiply_inplace(arma::mat& B, const arma::mat& A, char side, char uplo, char trans) {
  const int m = static_cast<int>(B.n_rows), n = static_cast<int>(B.n_cols);
  if (m == 0 || n == 0) return;
  const int lda = static_cast<int>(A.n_rows);
  const double one = 1.0;
  const char diag = 'N';
  dtrmm_(&side, &uplo, &trans, &diag, &m, &n, &one, A.memptr(), &lda, B.memptr(), &m, 1, 1, 1, 1);
}

}  // namespace

void fVARDesign_cpp(const arma::mat& y, int p, int c, const arma::mat& exog, arma::mat& Y,
                    arma::mat& X) {
  const arma::uword T = y.n_rows;
  // Y may be y itself, so the dependent block is built aside and moved in last.
  arma::mat dependent = y.rows(static_cast<arma::uword>(p), T - 1);
  const arma::mat L = fLagMakerMatrix(y, p);
  if (c == 1) X = arma::join_rows(arma::ones(L.n_rows), L);
  else X = L;
  if (exog.n_elem > 0) X = arma::join_rows(X, exog.rows(static_cast<arma::uword>(p), T - 1));
  Y = std::move(dependent);
}

NIWPosterior fNIWPosteriorPrep_cpp(const arma::mat& beta_hat, const arma::mat& sigma_hat,
                                   const arma::mat& XtX, int nu) {
  NIWPosterior post;
  const arma::uword K = beta_hat.n_rows;
  post.nu = nu;
  post.N = static_cast<int>(sigma_hat.n_cols);
  post.ncoef = static_cast<int>(K);
  if (nu <= post.N)
    Rcpp::stop("Posterior draws require nobs > nvar; the inverse-Wishart degrees of freedom (%d) are "
               "too few for %d variables.", nu, post.N);
  if (XtX.n_rows != K) Rcpp::stop("XtX and beta_hat have incompatible dimensions.");
  post.beta_hat = beta_hat;

  const arma::mat scale = static_cast<double>(nu) * sigma_hat;
  // Non-finite entries are refused before the factorisation, which would not detect them.
  if (scale.is_square() && !scale.is_finite())
    Rcpp::stop("The residual covariance matrix is not positive definite.");
  if (!arma::chol(post.chol_S, scale, "lower"))
    Rcpp::stop("The residual covariance matrix is not positive definite.");

  arma::mat R;
  const bool square = XtX.is_square();
  if (square && !XtX.is_finite())
    Rcpp::stop("X'X is not positive definite; the VAR design is rank deficient.");
  bool ok = arma::chol(R, XtX);
  // A rounding-perturbed singular X'X may still factorise: the condition check of the normal
  // equations decides (a zero right-hand side only probes the factorisation).
  arma::mat probe;
  if (ok) ok = solve_normal_equations(probe, XtX, arma::zeros(K, 1));
  if (!ok) Rcpp::stop("X'X is not positive definite; the VAR design is rank deficient.");
  post.inv_chol_XtX = arma::inv(arma::trimatu(R));
  return post;
}

void fNIWPosteriorDraw_cpp(const NIWPosterior& post, quorvex::RNG& rng, NIWScratch& scratch,
                           arma::mat& M, arma::mat& Sigma, arma::mat& B) {
  const arma::uword N = static_cast<arma::uword>(post.N);
  const arma::uword K = static_cast<arma::uword>(post.ncoef);
  arma::mat& W = scratch.W;
  W.set_size(N, N);
  scratch.Z.set_size(K, N);
  W.zeros();

  // Bartlett factor of a Wishart(nu, I) draw, row by row: the chi-square diagonal first, then the
  // normals left of it. The order of the draws fixes the stream.
  for (arma::uword j = 0; j < N; ++j) {
    const double g = rng.gamma((static_cast<double>(post.nu) - static_cast<double>(j)) * 0.5);
    W(j, j) = std::sqrt(2.0 * g);
    for (arma::uword i = 0; i < j; ++i) W(j, i) = rng.normal();
  }
  scratch.W_inv = arma::inv(arma::trimatl(W));

  // M = chol_S W_inv': a factor of the inverse-Wishart draw Sigma = M M'.
  M = post.chol_S;
  triangular_multiply_inplace(M, scratch.W_inv, 'R', 'L', 'T');
  Sigma = M * M.t();
  for (arma::uword j = 0; j < N; ++j)
    for (arma::uword i = j + 1; i < N; ++i) {
      const double s = 0.5 * (Sigma(i, j) + Sigma(j, i));
      Sigma(i, j) = s;
      Sigma(j, i) = s;
    }

  for (double& z : scratch.Z) z = rng.normal();  // column-major
  scratch.Z_scaled = scratch.Z;
  triangular_multiply_inplace(scratch.Z_scaled, post.inv_chol_XtX, 'L', 'U', 'N');
  B = post.beta_hat;
  B += scratch.Z_scaled * M.t();
}

Rcpp::List fVARPosterior_cpp(const arma::mat& y, int p, int c, int ndraws, int seed,
                             Rcpp::Nullable<Rcpp::NumericMatrix> exog) {
  if (ndraws < 1) Rcpp::stop("ndraws must be positive.");
  arma::mat E;
  const bool has_exog = exog.isNotNull();
  if (has_exog) E = Rcpp::as<arma::mat>(exog.get());
  // Without lags, intercept or exogenous columns there are no coefficients to draw (a negative p is
  // left to the fit's sample check).
  if (p >= 0 && c != 1 && (p == 0 || y.n_cols == 0) && E.n_cols == 0)
    Rcpp::stop("The VAR design has no columns: use p >= 1, an intercept (c = 1) or exogenous regressors.");
  const VARResult fit = has_exog ? fVAR_cpp(y, p, c, E) : fVAR_cpp(y, p, c, exog);

  arma::mat Y, X;
  fVARDesign_cpp(y, p, c, E, Y, X);
  const arma::mat XtX = X.t() * X;
  const NIWPosterior post = fNIWPosteriorPrep_cpp(fit.beta, fit.sigma, XtX, static_cast<int>(X.n_rows));

  const arma::uword K = static_cast<arma::uword>(post.ncoef), N = static_cast<arma::uword>(post.N);
  // The draws are written straight into the R arrays that are returned.
  const double n_draws = static_cast<double>(ndraws);
  Rcpp::NumericVector beta_array = quorvex::protected_numeric(static_cast<double>(K) * N * n_draws);
  Rcpp::NumericVector sigma_array = quorvex::protected_numeric(static_cast<double>(N) * N * n_draws);
  beta_array.attr("dim") = Rcpp::IntegerVector::create(static_cast<int>(K), static_cast<int>(N), ndraws);
  sigma_array.attr("dim") = Rcpp::IntegerVector::create(static_cast<int>(N), static_cast<int>(N), ndraws);
  arma::cube beta_draws(beta_array.begin(), K, N, static_cast<arma::uword>(ndraws), false, true);
  arma::cube sigma_draws(sigma_array.begin(), N, N, static_cast<arma::uword>(ndraws), false, true);
  NIWScratch scratch;
  arma::mat M, Sigma, B;
  const std::uint64_t seed64 = static_cast<std::uint64_t>(static_cast<std::int64_t>(seed));
  for (int i = 0; i < ndraws; ++i) {
    // Draw i of seed s is draw 0 of seed s + i.
    quorvex::RNG rng(seed64 + static_cast<std::uint64_t>(i));
    fNIWPosteriorDraw_cpp(post, rng, scratch, M, Sigma, B);
    beta_draws.slice(i) = B;
    sigma_draws.slice(i) = Sigma;
  }
  return Rcpp::List::create(Rcpp::Named("beta_draws") = beta_array,
                            Rcpp::Named("sigma_draws") = sigma_array);
}
