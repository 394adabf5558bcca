#include "core/core.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

namespace {

// Writes the lag blocks of y (block j = rows p - j .. T - 1 - j) into columns first_col.. of X.
void fill_lag_blocks(arma::mat& X, const arma::mat& y, int p, arma::uword first_col) {
  const int T = static_cast<int>(y.n_rows);
  const arma::uword N = y.n_cols;
  for (int j = 1; j <= p; ++j) {
    const arma::uword col = first_col + (j - 1) * N;
    X.cols(col, col + N - 1) = y.rows(p - j, T - 1 - j);
  }
}

// Reciprocal 1-norm condition number of a symmetric positive definite matrix from its upper
// Cholesky factor (LAPACK dpocon); reentrant.
double chol_rcond(const arma::mat& R, double anorm) {
  arma::blas_int n = static_cast<arma::blas_int>(R.n_rows);
  if (n == 0) return 1.0;
  std::vector<double> work(3 * static_cast<size_t>(n));
  std::vector<arma::blas_int> iwork(n);
  double rcond = 0.0;
  arma::blas_int info = 0;
  char uplo = 'U';
  arma::lapack::pocon(&uplo, &n, R.memptr(), &n, &anorm, &rcond, work.data(), iwork.data(), &info);
  return info == 0 ? rcond : 0.0;
}

// Four dot products of the columns a[0..3] with b over n rows, each summed in row order from zero (the
// order of the reference BLAS's transposed products), side by side so that the four sums do not wait
// on each other.
inline void dot4(const double* const* a, const double* b, arma::uword n, double* out) {
  double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
  const double *a0 = a[0], *a1 = a[1], *a2 = a[2], *a3 = a[3];
  for (arma::uword l = 0; l < n; ++l) {
    const double bl = b[l];
    s0 += a0[l] * bl;
    s1 += a1[l] * bl;
    s2 += a2[l] * bl;
    s3 += a3[l] * bl;
  }
  out[0] = s0;
  out[1] = s1;
  out[2] = s2;
  out[3] = s3;
}

inline double dot1(const double* a, const double* b, arma::uword n) {
  double s = 0.0;
  for (arma::uword l = 0; l < n; ++l) s += a[l] * b[l];
  return s;
}

// C(i, j) = column i of A . column j of A for i <= j: the upper triangle of A'A.
void upper_column_dots(const arma::mat& A, arma::mat& C) {
  const arma::uword n = A.n_rows;
  double tmp[4];
  for (arma::uword j = 0; j < A.n_cols; ++j) {
    const double* b = A.colptr(j);
    const arma::uword n_i = j + 1;
    arma::uword i = 0;
    for (; i + 4 <= n_i; i += 4) {
      const double* a[4] = {A.colptr(i), A.colptr(i + 1), A.colptr(i + 2), A.colptr(i + 3)};
      dot4(a, b, n, tmp);
      for (int q = 0; q < 4; ++q) C.at(i + q, j) = tmp[q];
    }
    for (; i < n_i; ++i) C.at(i, j) = dot1(A.colptr(i), b, n);
  }
}

// The products below are the ones the matrix library hands to the BLAS when A has more than 48
// elements and at least two rows and columns (more than 4 rows, so never its tiny square kernel).
// There every entry is one dot product summed in row order, so the direct loops give the same bits
// faster than the reference BLAS's single running sum; elsewhere the library's own products.
bool blas_sized(arma::uword n_rows, arma::uword n_cols) {
  return n_rows * n_cols > 48 && n_rows > 4 && n_cols >= 2;
}
bool blas_sized(const arma::mat& A) { return blas_sized(A.n_rows, A.n_cols); }

// Copies the upper triangle of the square S onto its lower triangle.
void mirror_upper(arma::mat& S) {
  for (arma::uword j = 0; j < S.n_cols; ++j)
    for (arma::uword i = j + 1; i < S.n_rows; ++i) S.at(i, j) = S.at(j, i);
}

// Row l of the design [intercept | lags 1..p | exogenous] followed by the dependent row, for every
// estimation row, M = K + N values a row, then kRowPad zeros that the blocked products may read past the
// last row.
constexpr arma::uword kTile = 8;
constexpr arma::uword kRowPad = kTile + 1;

void fill_design_rows(const arma::mat& y, int p, int c, const arma::mat* exog, arma::uword K,
                      std::vector<double>& rows) {
  const arma::uword N = y.n_cols;
  const arma::uword P = static_cast<arma::uword>(p);
  const arma::uword n = y.n_rows - P;
  const arma::uword M = K + N;
  const arma::uword n_exog = exog ? exog->n_cols : 0;
  rows.resize(n * M + kRowPad);
  std::fill(rows.end() - kRowPad, rows.end(), 0.0);
  double* z = rows.data();
  for (arma::uword l = 0; l < n; ++l, z += M) {
    const arma::uword t = P + l;
    double* w = z;
    if (c == 1) *w++ = 1.0;
    for (arma::uword j = 1; j <= P; ++j)
      for (arma::uword k = 0; k < N; ++k) *w++ = y.at(t - j, k);
    for (arma::uword e = 0; e < n_exog; ++e) *w++ = exog->at(t, e);
    for (arma::uword k = 0; k < N; ++k) *w++ = y.at(t, k);
  }
}

// Two doubles side by side: kept in one vector register where the target has them (portable
// GCC/Clang vector extension; element-wise arithmetic only, so every lane computes exactly what the
// scalar code would).
typedef double Lane2 __attribute__((vector_size(16)));

inline Lane2 load2(const double* x) {
  Lane2 v;
  std::memcpy(&v, x, sizeof v);
  return v;
}

// X'X and X'Y from the rows: every entry one dot product summed in row order from zero, as the
// reference BLAS sums them, computed in tiles of 8 entries of two columns so that sixteen independent
// sums in registers share each row's loads. Entries past the ones needed are computed and dropped.
void design_products(const std::vector<double>& rows, arma::uword n, arma::uword K, arma::uword N,
                     arma::mat& XtX, arma::mat& XtY) {
  const arma::uword M = K + N;
  XtX.set_size(K, K);
  XtY.set_size(K, N);
  // Entries needed in column j of [X'X | X'Y]: the upper triangle of X'X, all of X'Y.
  auto n_needed = [K](arma::uword j) { return j < K ? j + 1 : K; };
  for (arma::uword j0 = 0; j0 < M; j0 += 2) {
    const arma::uword n_cols = std::min<arma::uword>(2, M - j0);
    const arma::uword n_i = n_needed(j0 + n_cols - 1);
    for (arma::uword i0 = 0; i0 < n_i; i0 += kTile) {
      Lane2 a0 = {0.0, 0.0}, a1 = a0, a2 = a0, a3 = a0, b0 = a0, b1 = a0, b2 = a0, b3 = a0;
      const double* z = rows.data();
      for (arma::uword l = 0; l < n; ++l, z += M) {
        const Lane2 u = {z[j0], z[j0]}, v = {z[j0 + 1], z[j0 + 1]};
        const Lane2 x0 = load2(z + i0), x1 = load2(z + i0 + 2), x2 = load2(z + i0 + 4), x3 = load2(z + i0 + 6);
        a0 += x0 * u;
        a1 += x1 * u;
        a2 += x2 * u;
        a3 += x3 * u;
        b0 += x0 * v;
        b1 += x1 * v;
        b2 += x2 * v;
        b3 += x3 * v;
      }
      double sums[2][kTile];
      std::memcpy(sums[0], &a0, 16);
      std::memcpy(sums[0] + 2, &a1, 16);
      std::memcpy(sums[0] + 4, &a2, 16);
      std::memcpy(sums[0] + 6, &a3, 16);
      std::memcpy(sums[1], &b0, 16);
      std::memcpy(sums[1] + 2, &b1, 16);
      std::memcpy(sums[1] + 4, &b2, 16);
      std::memcpy(sums[1] + 6, &b3, 16);
      for (arma::uword jj = 0; jj < n_cols; ++jj) {
        const arma::uword j = j0 + jj;
        const arma::uword stop = std::min(n_needed(j), i0 + kTile);
        for (arma::uword i = i0; i < stop; ++i) {
          if (j < K) XtX.at(i, j) = sums[jj][i - i0];
          else XtY.at(i, j - K) = sums[jj][i - i0];
        }
      }
    }
  }
  mirror_upper(XtX);
}

// residuals -= X beta with X read from the rows, each entry updated in the order of the reference
// BLAS's in-place product (term by term over the regressors). Four rows at a time, so that four
// independent running sums overlap.
void subtract_fit(const std::vector<double>& rows, arma::uword K, const arma::mat& beta, arma::mat& residuals) {
  const arma::uword n = residuals.n_rows, N = residuals.n_cols;
  const arma::uword M = K + N;
  for (arma::uword k = 0; k < N; ++k) {
    const double* b = beta.colptr(k);
    double* r = residuals.colptr(k);
    arma::uword l = 0;
    for (; l + 4 <= n; l += 4) {
      const double* z0 = rows.data() + l * M;
      const double *z1 = z0 + M, *z2 = z1 + M, *z3 = z2 + M;
      double r0 = r[l], r1 = r[l + 1], r2 = r[l + 2], r3 = r[l + 3];
      for (arma::uword i = 0; i < K; ++i) {
        const double bi = b[i];
        r0 -= bi * z0[i];
        r1 -= bi * z1[i];
        r2 -= bi * z2[i];
        r3 -= bi * z3[i];
      }
      r[l] = r0;
      r[l + 1] = r1;
      r[l + 2] = r2;
      r[l + 3] = r3;
    }
    for (; l < n; ++l) {
      const double* z = rows.data() + l * M;
      double acc = r[l];
      for (arma::uword i = 0; i < K; ++i) acc -= b[i] * z[i];
      r[l] = acc;
    }
  }
}

// G = A'A.
void gram(const arma::mat& A, arma::mat& G) {
  if (!blas_sized(A)) {
    G = A.t() * A;
    return;
  }
  G.set_size(A.n_cols, A.n_cols);
  upper_column_dots(A, G);
  mirror_upper(G);
}

}  // namespace

arma::mat fLagMakerMatrix(arma::mat y, int p) {
  const long long T = y.n_rows;
  const long long N = y.n_cols;
  // A negative p, or one beyond the sample (the row count would be negative), fails with the
  // library's size error.
  arma::mat L(quorvex::mat_dim(T - p), quorvex::mat_dim(N * p), arma::fill::zeros);
  if (p < 1) return L;
  fill_lag_blocks(L, y, p, 0);
  return L;
}

bool solve_normal_equations(arma::mat& beta, const arma::mat& A, const arma::mat& B) {
  const arma::uword K = A.n_rows;
  if (K == 0) {
    beta.zeros(0, B.n_cols);
    return true;
  }
  if (!A.is_finite() || !B.is_finite()) return false;
  const arma::vec d = A.diag();
  if (d.min() <= 0.0) return false;
  // Equilibrate so the condition check does not depend on the scale of the regressors.
  const arma::vec s = 1.0 / arma::sqrt(d);
  const arma::mat As = A % (s * s.t());
  arma::mat R;
  if (!arma::chol(R, As)) return false;
  const double anorm = arma::norm(As, 1);
  const double rcond = chol_rcond(R, anorm);
  if (!(rcond >= 10.0 * static_cast<double>(K) * std::numeric_limits<double>::epsilon())) return false;
  const arma::mat SB = B.each_col() % s;
  arma::mat z;
  arma::solve(z, arma::trimatl(R.t()), SB, arma::solve_opts::fast + arma::solve_opts::no_approx);
  arma::mat x;
  arma::solve(x, arma::trimatu(R), z, arma::solve_opts::fast + arma::solve_opts::no_approx);
  beta = x.each_col() % s;
  return true;
}

void fVAR_into_cpp(const arma::mat& y, int p, int c, const arma::mat* exog, VARScratch& s, VARResult& out) {
  const int T = static_cast<int>(y.n_rows);
  const int N = static_cast<int>(y.n_cols);
  // The dependent block; an impossible p (p < 0 or p >= T) fails here with the library's row error.
  // It becomes the residuals in place once beta is known.
  out.residuals = y.rows(p, T - 1);
  const arma::uword n_obs = static_cast<arma::uword>(T - p);
  const int n_exog = exog ? static_cast<int>(exog->n_cols) : 0;
  const arma::uword lag_col = (c == 1) ? 1 : 0;
  const arma::uword K = lag_col + static_cast<arma::uword>(N) * p + n_exog;
  if (exog) (void)exog->rows(p, T - 1);  // an exogenous matrix that is too short fails here

  out.p = p;
  out.c = c;
  out.n_exog = n_exog;
  out.full_rank = true;

  // Designs the BLAS would take are multiplied from a row-major copy; smaller ones by the library.
  const bool by_rows = blas_sized(n_obs, K);
  arma::mat& X = s.X;
  if (by_rows) {
    fill_design_rows(y, p, c, exog, K, s.rows);
    design_products(s.rows, n_obs, K, static_cast<arma::uword>(N), s.XtX, s.XtY);
  } else {
    X.set_size(n_obs, K);
    if (c == 1) X.col(0).ones();
    fill_lag_blocks(X, y, p, lag_col);
    if (n_exog > 0) X.cols(lag_col + static_cast<arma::uword>(N) * p, K - 1) = exog->rows(p, T - 1);
    s.XtX = X.t() * X;
    s.XtY = X.t() * out.residuals;
  }

  const arma::mat& A = s.XtX;
  const arma::mat& B = s.XtY;
  if (!solve_normal_equations(out.beta, A, B)) {
    out.full_rank = false;
    arma::mat A_pinv;
    if (arma::pinv(A_pinv, A)) out.beta = A_pinv * B;
    else out.beta.zeros(K, N);
  }
  if (by_rows) subtract_fit(s.rows, K, out.beta, out.residuals);
  else subtract_product(out.residuals, X, out.beta);

  const long long dof = static_cast<long long>(n_obs) - c - static_cast<long long>(N) * p - n_exog;
  if (dof >= 1) {
    gram(out.residuals, out.sigma);
    out.sigma /= static_cast<double>(dof);
  } else {
    out.sigma.set_size(N, N);
    out.sigma.fill(arma::datum::nan);
    out.full_rank = false;
  }
}

VARResult fVAR_cpp(const arma::mat& y, int p, int c, const arma::mat* exog) {
  VARScratch s;
  VARResult out;
  fVAR_into_cpp(y, p, c, exog, s, out);
  return out;
}

VARResult fVAR_cpp(const arma::mat& y, int p, int c) { return fVAR_cpp(y, p, c, nullptr); }

VARResult fVAR_cpp(const arma::mat& y, int p, int c, const arma::mat& exog) {
  return fVAR_cpp(y, p, c, &exog);
}

VARResult fVAR_cpp(const arma::mat& y, int p, int c, Rcpp::Nullable<Rcpp::NumericMatrix> exog) {
  if (exog.isNull()) return fVAR_cpp(y, p, c, nullptr);
  const arma::mat E = Rcpp::as<arma::mat>(exog.get());
  return fVAR_cpp(y, p, c, &E);
}

void fRequireFinite_cpp(const arma::mat& x, const char* name, const char* routine) {
  if (x.is_finite()) return;
  if (routine) Rcpp::stop("%s: '%s' contains NA, NaN or Inf values.", routine, name);
  Rcpp::stop("'%s' contains NA, NaN or Inf values.", name);
}

void fStopRankDeficient_cpp(const char* routine) {
  Rcpp::stop("%s: the regressor matrix is rank deficient (collinear variables, or a constant series with "
             "c = 1).",
             routine);
}

void fCheckVARArgs_cpp(const arma::mat& y, int p, int c, const arma::mat* exog) {
  const long long T = y.n_rows;
  const long long N = y.n_cols;
  if (T == 0 || N == 0) Rcpp::stop("fVAR: 'y' must be a non-empty T x N matrix.");
  if (p < 1) Rcpp::stop("fVAR: 'p' must be at least 1, got %d.", p);
  if (c != 0 && c != 1) Rcpp::stop("fVAR: 'c' must be 0 (no intercept) or 1 (intercept), got %d.", c);
  fRequireFinite_cpp(y, "y", "fVAR");
  if (T <= p) Rcpp::stop("fVAR: 'y' has %d rows, which is not more than p = %d.", T, p);
  if (exog) {
    if (static_cast<long long>(exog->n_rows) != T)
      Rcpp::stop("fVAR: 'exog' has %d rows but 'y' has %d; they must match.",
                 static_cast<long long>(exog->n_rows), T);
    fRequireFinite_cpp(*exog, "exog", "fVAR");
  }
  const long long n_exog = exog ? static_cast<long long>(exog->n_cols) : 0;
  const long long K = c + N * p + n_exog;
  if (K >= T - p)
    Rcpp::stop("fVAR: %d usable observations for %d regressors (c + N*p + n_exog); no residual "
               "degrees of freedom left. Reduce 'p' or use a longer sample.",
               T - p, K);
}

Rcpp::List fVAR(const arma::mat& y, int p, int c, Rcpp::Nullable<Rcpp::NumericMatrix> exog) {
  arma::mat E;
  const bool has_exog = exog.isNotNull();
  if (has_exog) E = Rcpp::as<arma::mat>(exog.get());
  const arma::mat* exog_ptr = has_exog ? &E : nullptr;
  fCheckVARArgs_cpp(y, p, c, exog_ptr);
  const VARResult est = fVAR_cpp(y, p, c, exog_ptr);
  if (!est.full_rank) fStopRankDeficient_cpp("fVAR");
  return fVARResultToList(est);
}
