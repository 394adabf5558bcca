// Proxy identification: impact columns of shocks identified by external instruments, completion of the
// impact matrix, first-stage diagnostics, the structural shock series, the instrument-based variance
// decomposition and weak-instrument robust inference. Computing functions are declared here so that
// the proxy resampling bootstraps can call them inside their draws; they never call R (their errors are
// exceptions, and the matrix library's warnings are silent on worker threads). Functions taking or
// returning Rcpp types run on R's thread only.
#ifndef QUORVEX_PROXY_PROXY_H
#define QUORVEX_PROXY_PROXY_H

#include "quorvex.h"
#include "core/solve.h"

#include <string>

// ---- Impact matrix completion ----

// n x n impact matrix B with B B' = sigma whose first column is b1 / sqrt(b1' sigma^-1 b1): the
// direction and sign of b1, scaled to a unit-variance shock. Columns 2..n are L Q, L the lower Cholesky
// factor of sigma and Q the orthogonal factor of the Householder QR of [L^-1 b1 / |L^-1 b1| | I_n].
// Stops when the sizes differ, sigma is not positive definite or L^-1 b1 is numerically zero.
arma::mat fCompleteB_cpp(const arma::vec& b1, const arma::mat& sigma);

// ---- Instruments that carry no information ----

// Stops, naming `routine` and the column (1-based), when a column of Z (the rows the routine uses)
// carries no information: zero in every row, or, when `centred` (the routine's regression has an
// intercept or it centres the residuals), constant. The spread is judged against the column's own
// largest magnitude, so rescaling an instrument never changes the decision. Non-finite columns are
// left to the caller's finiteness check. Calling thread only.
void fRequireInstrumentVariation_cpp(const arma::mat& Z, bool centred, const char* routine);

// Stops, naming `routine`, when [1 | Z] is not of full column rank by the scale-free rule of
// design_full_rank: naming the column (1-based) that is collinear with the intercept and the columns
// before it, or saying that the columns are collinear together. Only the first min(rows, columns)
// columns are judged. Calling thread only.
void fRequireInstrumentRank_cpp(const arma::mat& Z, const char* routine);

// ---- One instrumented shock ----

struct IVColumnResult {
  arma::vec b1;        // n: sign * shock_sd * (1, r_1, ..., r_{n-1})
  arma::mat B;         // n x n completion of b1 under the sigma argument
  arma::mat sigma_b;   // n x n covariance of the demeaned instrument-sample residuals, divisor T - ntotcoeff
  arma::vec fs_beta;   // 1 + k first-stage coefficients, intercept first
  double fs_F = 0.0;   // first-stage F (NaN where undefined)
  double fs_r2 = 0.0;  // first-stage R-squared
  double shock_sd = 0.0;
  int n_iv = 0;        // rows T of the instrument sample
};

// The shock of the first variable: its residual regressed on [1 | Z_sub], the other residuals on the
// fitted values; the size from the covariance of the instrument sample, the sign from the first
// instrument's coefficient. resid_sub (T x n) and Z_sub (T x k) hold the same rows; both must be
// finite and no instrument column constant. Stops on invalid arguments and when the size normalisation
// is not positive (weak instrument).
IVColumnResult fIVColumn_cpp(const arma::mat& resid_sub, const arma::mat& Z_sub, const arma::mat& sigma,
                             int ntotcoeff);

// ---- Several instrumented shocks ----

struct IVColumnsResult {
  arma::mat B;        // n x k impact columns of the shocks of the first k variables
  arma::mat sigma_b;  // n x n covariance of the centred residuals, divisor T - ntotcoeff
  arma::mat fs_beta;  // (1 + k) x k first-stage coefficients, intercepts in row 0
  arma::vec fs_F;     // k first-stage F statistics over the rows with a non-zero instrument
  arma::vec fs_r2;    // k first-stage R-squared over the same rows
  arma::vec relEig;   // k real parts of the relevance eigenvalues, ascending
  int n_iv = 0;       // rows T of the instrument sample
  bool psd_repaired = false;  // the block covariance was indefinite and had its eigenvalues raised
};

IVColumnsResult fIVColumns_cpp(const arma::mat& resid_sub, const arma::mat& Z_sub, int ntotcoeff);

// Lower Cholesky factor of the symmetric A; when A is not positive definite its negative eigenvalues
// are raised to 1e-10 first and *repaired is set. Stops when even the repaired matrix cannot be
// factorised or A is not finite.
arma::mat fLowerCholPSD_cpp(const arma::mat& A, bool* repaired);

// ---- Structural shock series ----

// Series of the shock with impact vector b, by GLS projection of each residual row on b against sigma:
// r_t = u_t' sigma^-1 b, d = b' sigma^-1 b. norm == "unit": e_t = (r_t * scale) / d (the shock in the
// units of b); any other text: e_t = r_t / sqrt(d) (unit variance). On R's thread a singular sigma
// warns and takes the library's approximate solve, and a failed solve or mismatched shapes stop the
// call; on a worker thread nothing prints or throws: mismatched shapes or a failed solve give NaN.
arma::vec fGetShock_cpp(const arma::mat& residuals, const arma::mat& sigma, const arma::vec& b,
                        double scale, const std::string& norm);

// ---- Instrument-based variance decomposition ----

struct FEVDIVResult {
  arma::vec scaler;              // N: b / |S^-1 b|
  arma::mat ivirf_scaled;        // N x (H + 1): wold slice h times scaler
  arma::rowvec oil_news_unit_var;  // T': scaler' sigma^-1 u_t
  arma::mat check_uv;            // 1 x 1: sum of squares of the series / (nobs - p - N p - 1)
  arma::mat denom;               // N x (H + 1) forecast-error variances
  arma::mat fFEVDIV;             // N x (H + 1) share of the shock
};

// No argument checks beyond sizes: mismatched shapes stop with the library's errors, a wold cube with
// fewer than horizon + 1 slices with "Cube::slice(): index out of bounds" before anything is allocated;
// N = 0 and residuals_t without columns stop with messages of their own.
FEVDIVResult fFEVDIV_cpp(arma::vec b, arma::mat S, arma::cube wold, int N, int horizon, arma::mat sigma,
                         arma::mat residuals_t, int nobs, int p);

// ---- Weak-instrument robust inference ----

// Standard normal quantile by Acklam's rational approximation (relative error below 1.2e-9), no
// refinement step; the tail formula on min(q, 1 - q) outside [0.02425, 0.97575], so only its square is
// meaningful there.
double fAcklamQuantile_cpp(double q);

// G (N^2 x N^2 p x (H + 1)): slice h = d vec(Psi_h) / d vec(A)', A = [A_1 ... A_p] (N x Np) and Psi
// the N x N x (H + 1) Wold responses of A. Slice 0 is zero.
void fMSWIRFGradients_cpp(const arma::mat& A, const arma::cube& Psi, int p, int H, int N, arma::cube& G);

// W: joint covariance of sqrt(m) times the errors of (vec(A), vec(Gamma)), Gamma = Ut Z / m, from the
// window design Xw (m x (d0 + Np), d0 = 1 with an intercept column first), the instrument window Z
// (m x k) and the residual window Ut (N x m), with Bartlett weights over L lags. Throws
// "inv_sympd(): matrix is singular or not positive definite" for a numerically singular design.
void fMSWJointCovariance_cpp(int p, const arma::mat& Xw, const arma::mat& Z, const arma::mat& Ut, int L,
                             arma::mat& W);

struct MSWResult {
  arma::mat IRF;        // N x (H + 1)
  arma::mat IRFstderr;  // delta-method standard errors
  arma::mat Dmlbound;   // delta-method bounds
  arma::mat Dmubound;
  arma::mat MSWlbound;  // weak-instrument robust sets: an interval when Waldstat exceeds the critical
  arma::mat MSWubound;  // value, otherwise the complement of (lower, upper) or the whole line
  double Waldstat = 0.0;
  double Fstat = 0.0;
};

// Responses to the shock that moves variable policy_index (0-based; out of range fails with the
// library's bounds error after the covariance) by shock_size on impact.
MSWResult fMSW_cpp(const arma::mat& A, const arma::mat& Ut, const arma::mat& Xw, const arma::mat& Z, int p,
                   int horizon, arma::uword policy_index, double shock_size, double conf_level, int NWlags);

// ---- R-facing functions ----

Rcpp::List fRecoverBIV_cpp(const arma::mat& resid_sub, const arma::mat& Z_sub, const arma::mat& sigma,
                           int ntotcoeff);
Rcpp::List fRecoverBIVMulti_cpp(const arma::mat& resid_sub, const arma::mat& Z_sub, int ntotcoeff);
arma::vec fGetShock(const arma::mat& residuals, const arma::mat& sigma, const arma::vec& b, double scale,
                    std::string norm);
Rcpp::List fFEVDIV(arma::vec b, arma::mat S, arma::cube wold, int N, int horizon, arma::mat sigma,
                   arma::mat residuals_t, int nobs, int p);
void fSVARSteps();
Rcpp::List fMSW(const Rcpp::List& var_result, const arma::mat& Z, const arma::mat& y,
                const arma::ivec& adjustu, int horizon, int policyvar, double shock_size,
                double conf_level, int NWlags);

#endif
