# Shared helpers for the test files.

# Every routine of the package with its argument count, in registration order.
routine_table <- c(
  fAICBIC = 4, fBQIRF = 3, fBootstrapBQ = 12, fBootstrapChol = 10, fBootstrapCholCorrected = 11,
  fBootstrapIVInvertible = 11, fBootstrapIVMBB = 14, fBootstrapIVRecover = 14, fBootstrapMax = 12,
  fBootstrapMaxCorrected = 13, fBootstrapUhlig = 11, fBootstrapUhligCorrected = 12,
  fBootstrapVAR = 3, fCheckNarrative_cpp = 10, fCheckRestrictions = 4, fCheckStability = 1,
  fCholeskyIRF = 2, fCompanionMatrix = 3, fFEVDChol = 2, fFEVDIV = 9, fGenerateQ = 1,
  fGenerateVARData = 5, fGetBands = 2, fGetShock = 5, fHDIV = 6, fBootstrapHDIV = 12,
  fHDShock_cpp = 6, fHeteroIRF = 7, fBootstrapHetero = 14, fHistDec = 4, fLP_cpp = 13,
  fLPDID_cpp = 15, fLPIV_cpp = 12, fLPPanel_cpp = 14, fLagMakerMatrix = 2, fMBBVAR = 4, fMSW = 9,
  fMaxIRF = 3, fNLLP_cpp = 16, fOLS = 4, fPolyConvolve = 3, fRecoverBIV_cpp = 4,
  fRecoverBIVMulti_cpp = 3, fSR_cpp = 27, fSVARSteps = 0, fSignRestrictions_cpp = 9,
  fSignRestrictionsAll_cpp = 9, fSpectralFEVD = 5, fUhligIRF = 3, fUhligMaxShare = 3, fVAR = 4,
  fVARPosterior_cpp = 6, fVARX = 4, fWoldIRF = 2)

# Lag matrix built independently with embed(): row t = [y_{t+p-1}, ..., y_t].
lag_matrix_r <- function(y, p) embed(y, p + 1)[, -seq_len(ncol(y)), drop = FALSE]

# VAR design [1, lags, exog] and dependent block, built with base R.
var_design_r <- function(y, p, c, exog = NULL) {
  T <- nrow(y)
  X <- lag_matrix_r(y, p)
  if (c == 1) X <- cbind(1, X)
  if (!is.null(exog)) X <- cbind(X, exog[(p + 1):T, , drop = FALSE])
  list(X = X, Y = y[(p + 1):T, , drop = FALSE])
}

# Simulates a stable VAR(1) y_t = A y_{t-1} + e_t.
simulate_var1 <- function(T, A, seed, sd = 1) {
  set.seed(seed)
  N <- nrow(A)
  y <- matrix(0, T, N)
  for (t in 2:T) y[t, ] <- A %*% y[t - 1, ] + rnorm(N, sd = sd)
  y
}

# The condition an expression raises (NULL when it raises none).
condition_of <- function(expr) tryCatch({ expr; NULL }, error = function(e) e)
