# Helpers of the sign-restriction tests.

# Structural responses: slice h = Wold slice h times the impact matrix B.
structural_r <- function(wold, B) {
  out <- wold
  for (h in seq_len(dim(wold)[3])) out[, , h] <- wold[, , h] %*% B
  out
}

# Whether the responses irf (N x N x H) satisfy SIGN (N x m, column j for shock k + j) at horizons
# 1..sr_hor: every restricted response has its sign (strictly when `strict`, otherwise zero allowed).
signs_hold_r <- function(irf, SIGN, sr_hor, k = 0, strict = TRUE) {
  for (j in seq_len(ncol(SIGN))) for (h in seq_len(sr_hor)) {
    s <- SIGN[, j] * irf[, k + j, h]
    r <- SIGN[, j] != 0
    if (strict && any(s[r] <= 0)) return(FALSE)
    if (!strict && any(s[r] < 0)) return(FALSE)
  }
  TRUE
}

# A covariance with correlated variables, positive definite.
sign_sigma_r <- function(N, seed = 3) {
  set.seed(seed)
  A <- matrix(rnorm(N * N), N, N)
  crossprod(A) / N + diag(N) * 0.5
}

# Forecast-error variance shares of structural responses irf (N x N x H), in base R: cumulated squares
# over horizons, divided by their row sums (equal shares when a row sum is at most 1e-15).
fevd_r <- function(irf) {
  N <- dim(irf)[1]
  acc <- matrix(0, N, N)
  out <- irf
  for (h in seq_len(dim(irf)[3])) {
    acc <- acc + irf[, , h]^2
    tot <- rowSums(acc)
    out[, , h] <- ifelse(tot > 1e-15, acc / tot, 1 / N)
  }
  out
}
