# Helpers of the estimation-core tests.

# Companion matrix of the lag blocks of beta (after `c` leading rows), built with base R.
companion_r <- function(beta, c, p) {
  N <- ncol(beta)
  lags <- beta[c + seq_len(N * p), , drop = FALSE]
  F <- matrix(0, N * p, N * p)
  F[seq_len(N), ] <- t(lags)
  if (p > 1) F[(N + 1):(N * p), 1:(N * (p - 1))] <- diag(N * (p - 1))
  F
}

# Moving-average matrices Psi_h = J F^h J' from powers of the companion matrix.
wold_by_powers_r <- function(beta, c, p, H) {
  N <- ncol(beta)
  F <- companion_r(beta, c, p)
  J <- cbind(diag(N), matrix(0, N, N * (p - 1)))
  out <- array(0, c(N, N, H + 1))
  Fh <- diag(N * p)
  for (h in 0:H) {
    out[, , h + 1] <- J %*% Fh %*% t(J)
    Fh <- Fh %*% F
  }
  out
}

# A stable coefficient matrix with non-symmetric lag blocks, an intercept row when c = 1 and
# `n_exog` trailing rows (filled with values that must never be read).
random_var_beta <- function(N, p, c, n_exog = 0, seed = 1, scale = 0.4) {
  set.seed(seed)
  lags <- matrix(rnorm(N * p * N), N * p, N) * scale / (N * p)
  rbind(if (c == 1) matrix(5, 1, N), lags, if (n_exog > 0) matrix(-7, n_exog, N))
}
