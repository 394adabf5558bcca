# Helpers of the identification and decomposition tests.

# Moving-average matrices by the recursion Psi_h = sum_j A_j Psi_{h-j}, A_j the transposed lag blocks.
wold_recursion_r <- function(beta, c, p, H) {
  N <- ncol(beta)
  A <- lapply(seq_len(p), function(j) t(beta[c + (j - 1) * N + seq_len(N), , drop = FALSE]))
  out <- array(0, c(N, N, H + 1))
  out[, , 1] <- diag(N)
  for (h in seq_len(H)) {
    acc <- matrix(0, N, N)
    for (j in seq_len(min(p, h))) acc <- acc + A[[j]] %*% out[, , h - j + 1]
    out[, , h + 1] <- acc
  }
  out
}

# A fitted three-variable VAR(2) on simulated data, with its Wold responses to horizon H.
fitted_var_fixture <- function(H = 12, seed = 11, T = 200) {
  A1 <- matrix(c(0.5, 0.1, 0.0, -0.2, 0.4, 0.1, 0.1, 0.2, 0.3), 3, 3)
  set.seed(seed)
  y <- matrix(0, T, 3)
  e <- matrix(rnorm(3 * T), T, 3) %*% chol(matrix(c(1, 0.3, 0.2, 0.3, 1, 0.4, 0.2, 0.4, 1), 3))
  for (t in 3:T) y[t, ] <- A1 %*% y[t - 1, ] - 0.1 * y[t - 2, ] + e[t, ]
  fit <- fVAR(y, 2, 1)
  list(y = y, fit = fit, wold = wold_recursion_r(fit$beta, 1, 2, H), P = t(chol(fit$sigma)))
}

# Random unit vectors of length N with first element 0 (orthogonal to the first orthogonalised shock).
random_unit_rotations <- function(n, N, seed) {
  set.seed(seed)
  lapply(seq_len(n), function(i) {
    q <- c(0, rnorm(N - 1))
    q / sqrt(sum(q^2))
  })
}

# Response of variable i to impact vector a at every horizon: wold slices times a, row i.
responses_r <- function(wold, a) sapply(seq_len(dim(wold)[3]), function(h) wold[, , h] %*% a)

# Sum over horizons h of the target's forecast-error variance up to h explained by impact S q.
max_share_objective_r <- function(wold, S, idx, q) {
  r <- responses_r(wold, S %*% q)[idx, ]
  sum(cumsum(r^2))
}

# True when x equals y or -y.
equal_up_to_sign <- function(x, y, tolerance = 1e-10) {
  x <- as.vector(x); y <- as.vector(y)
  min(max(abs(x - y)), max(abs(x + y))) <= tolerance
}

# VAR(p) path from the first p observations with every residual zero: the part of the data that
# initial conditions, intercept and exogenous regressors explain.
deterministic_path_r <- function(y, beta, p, c, exog = NULL) {
  T <- nrow(y); N <- ncol(y)
  out <- matrix(NA_real_, T, N)
  out[1:p, ] <- y[1:p, ]
  for (t in (p + 1):T) {
    x <- c(if (c == 1) 1, as.vector(t(out[t - (1:p), , drop = FALSE])), if (!is.null(exog)) exog[t, ])
    out[t, ] <- drop(x %*% beta)
  }
  out
}

# A simulated VAR(2) with intercept and two exogenous columns, fitted.
exog_var_fixture <- function(T = 120, seed = 21) {
  set.seed(seed)
  exog <- cbind(rnorm(T), as.numeric(seq_len(T) > T / 2))
  y <- matrix(0, T, 3)
  for (t in 3:T) {
    y[t, ] <- 0.4 * y[t - 1, ] - 0.15 * y[t - 2, ] + c(0.5, -0.3, 0.2) * exog[t, 1] +
      c(1, 0, -1) * exog[t, 2] + 0.2 + rnorm(3)
  }
  list(y = y, exog = exog, fit = fVAR(y, 2, 1, exog))
}
