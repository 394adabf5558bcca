# Independent R versions of the bootstrap's building blocks, for the bootstrap tests.

# Residual-row indices of one plan (0-based), column b = draw b, from R's uniforms.
plan_index_r <- function(rows, n_resid, nboot) {
  u <- matrix(runif(rows * nboot, 0, 32767), rows, nboot)
  if (n_resid == 32768) return(trunc(u))
  u[] <- pmin(n_resid - 1, trunc((n_resid / 32767) * u))
  u
}

# Wild signs of one plan: n_resid x nboot.
plan_sign_r <- function(n_resid, nboot) matrix(sign(runif(n_resid * nboot) - 0.5), n_resid, nboot)

# VAR recursion from y's first p rows with residual rows U (row j drives row p + j).
simulate_var_r <- function(y, beta, p, c, U, exog = NULL) {
  T <- nrow(y); N <- ncol(y)
  out <- y
  m <- if (c == 1) beta[1, ] else rep(0, N)
  A <- beta[c + seq_len(N * p), , drop = FALSE]
  G <- if (!is.null(exog)) beta[c + N * p + seq_len(ncol(exog)), , drop = FALSE]
  if (T > p) for (t in (p + 1):T) {
    x <- as.vector(t(out[(t - 1):(t - p), , drop = FALSE]))
    row <- m + drop(x %*% A) + U[t - p, ]
    if (!is.null(exog)) row <- row + drop(exog[t, , drop = FALSE] %*% G)
    out[t, ] <- row
  }
  out
}

# The same recursion summed one term at a time, equation by equation, in stacked order: the intercept
# (c = 1), lag 1's variables in column order, then lag 2's, ..., then the residual. With coefficients that
# are powers of two every product is exact, so a simulation that keeps this order of additions gives
# these doubles bit for bit, with or without fused multiply-adds.
simulate_var_stacked_r <- function(y, beta, p, c, U) {
  T <- nrow(y); N <- ncol(y)
  out <- y
  if (T > p) for (t in (p + 1):T) for (k in seq_len(N)) {
    acc <- if (c == 1) beta[1, k] else 0
    for (l in seq_len(p)) for (i in seq_len(N)) acc <- acc + out[t - l, i] * beta[c + (l - 1) * N + i, k]
    out[t, k] <- acc + U[t - p, k]
  }
  out
}

# Least-squares VAR re-fit with qr.solve: transposed coefficients and residual covariance.
refit_var_r <- function(y, p, c, exog = NULL) {
  d <- var_design_r(y, p, c, exog)
  B <- qr.solve(d$X, d$Y)
  U <- d$Y - d$X %*% B
  list(beta = B, sigma = crossprod(U) / (nrow(d$X) - ncol(d$X)))
}

# Wold moving-average matrices of a VAR: N x N x (H + 1).
wold_r <- function(beta, p, c, N, H) {
  A <- lapply(seq_len(p), function(l) t(beta[c + (l - 1) * N + seq_len(N), , drop = FALSE]))
  W <- array(0, c(N, N, H + 1))
  W[, , 1] <- diag(N)
  if (H > 0) for (h in 1:H) {
    acc <- matrix(0, N, N)
    for (l in seq_len(min(p, h))) acc <- acc + W[, , h - l + 1] %*% A[[l]]
    W[, , h + 1] <- acc
  }
  W
}

# A small stable VAR(2) fixture with intercept.
boot_fixture <- function(T = 80, N = 3, seed = 11) {
  set.seed(seed)
  A <- diag(0.5, N)
  A[lower.tri(A)] <- 0.1
  y <- simulate_var1(T, A, seed)
  y <- y + 1
  list(y = y, fit = fVAR(y, 2, 1))
}

# Recursive responses of one replicate rebuilt in R: simulate, re-fit with qr.solve, chol, Wold.
chol_draw_r <- function(y, fit, U_star, H) {
  p <- fit$p; c <- fit$c; N <- ncol(y)
  ystar <- simulate_var_r(y, fit$beta, p, c, U_star)
  rf <- refit_var_r(ystar, p, c)
  P <- t(chol(rf$sigma))
  W <- wold_r(rf$beta, p, c, N, H)
  ir <- array(0, c(N, N, H + 1))
  for (h in 0:H) ir[, , h + 1] <- W[, , h + 1] %*% P
  list(ir = ir, beta = t(rf$beta))
}

# Running sums over horizons of the listed variables, for every shock of a response cube
# (variable x shock x horizon) or the single shock of a matrix (variable x horizon).
cumulate_r <- function(x, vars) {
  for (v in vars) {
    if (length(dim(x)) == 3) for (j in seq_len(dim(x)[2])) x[v, j, ] <- cumsum(x[v, j, ])
    else x[v, ] <- cumsum(x[v, ])
  }
  x
}

# A hand-made univariate VAR(1) list whose replicates fail (all-zero lags) with probability about 0.42
# under the residual scheme, and y with its first value 0.
failing_fixture <- function(all_fail = FALSE) {
  res <- if (all_fail) matrix(0, 4, 1) else matrix(c(0, 0, 0, 1), 4, 1)
  list(y = matrix(c(0, 1, 2, 3, 4), 5, 1),
       fit = list(beta = matrix(0.5), residuals = res, sigma = matrix(1), p = 1L, c = 0L, n_exog = 0L))
}
