# Reference local projections built from lm and sandwich, one regression per horizon and outcome.

# Dependent variable of horizon h for outcome column j at regressor rows 1..T (NA where unavailable):
# y[t + h], or y[t + h] - y[t - 1] with y[0] = y_pre.
lp_dependent_r <- function(Y, T, h, j, long_diff = FALSE, y_pre = NA) {
  lead <- rep(NA_real_, T)
  idx <- (1:T) + h
  ok <- idx <= nrow(Y)
  lead[ok] <- Y[idx[ok], j]
  if (!long_diff) return(lead)
  lag <- c(y_pre, Y[seq_len(T - 1), j])
  lead - lag
}

# Bartlett long-run sum of a series, written out with base R.
lrv_r <- function(u, L) {
  n <- length(u)
  s <- sum(u^2)
  for (j in seq_len(min(L, n - 1))) s <- s + 2 * (L - j + 1) / (L + 1) * sum(u[(j + 1):n] * u[1:(n - j)])
  s
}

# lm fit of one (horizon, outcome) on the complete rows of the dependent variable, with the
# Newey-West lag of the estimator and sandwich's covariance (no small-sample adjustment).
lp_fit_r <- function(Y, X, h, j, lag_total, long_diff = FALSE, y_pre = NA, prewhite = FALSE) {
  T <- nrow(X)
  dep <- lp_dependent_r(Y, T, h, j, long_diff, y_pre)
  rows <- which(!is.na(dep))
  y <- dep[rows]
  Xr <- X[rows, , drop = FALSE]
  fit <- lm(y ~ Xr)
  L <- min(length(rows) - 1, max(0, lag_total))
  V <- sandwich::NeweyWest(fit, lag = L, prewhite = prewhite, adjust = FALSE)
  list(fit = fit, rows = rows, L = L, coef = unname(coef(fit)), se = unname(sqrt(diag(V))), V = unname(V))
}

# Spectral radius of the least-squares VAR(1) of the scores of a fit.
score_var_radius <- function(fit) {
  S <- unname(sandwich::estfun(fit))
  n <- nrow(S)
  A <- t(qr.solve(S[-n, , drop = FALSE], S[-1, , drop = FALSE]))
  max(Mod(eigen(A, only.values = TRUE)$values))
}

# Prewhitened Bartlett meat, written with base R: the VAR(1) of the scores fitted in an orthonormal basis
# Q of their columns (S = Q R), its singular values capped at 0.97 there when its spectral radius exceeds
# 0.97, and the result mapped back by R. Any orthonormal basis gives the same cap, so the meat follows
# neither the units nor the levels of the regressors; uncapped it is the raw scores' prewhitened meat.
prewhitened_meat_r <- function(S, L) {
  q <- qr(S)
  stopifnot(identical(q$pivot, seq_len(ncol(S))))
  Q <- qr.Q(q)
  R <- qr.R(q)
  n <- nrow(Q)
  A <- t(qr.solve(Q[-n, , drop = FALSE], Q[-1, , drop = FALSE]))
  if (max(Mod(eigen(A, only.values = TRUE)$values)) > 0.97) {
    sv <- svd(A)
    A <- sv$u %*% diag(pmin(sv$d, 0.97), nrow = length(sv$d)) %*% t(sv$v)
  }
  E <- Q[-1, , drop = FALSE] - Q[-n, , drop = FALSE] %*% t(A)
  M <- crossprod(E)
  m <- nrow(E)
  for (j in seq_len(min(L, m - 1))) {
    G <- crossprod(E[(j + 1):m, , drop = FALSE], E[1:(m - j), , drop = FALSE])
    M <- M + (L - j + 1) / (L + 1) * (G + t(G))
  }
  D <- solve(diag(ncol(S)) - A)
  t(R) %*% D %*% M %*% t(D) %*% R
}

# Simulated local-projection data: T rows of k regressors (shock first) and outcomes driven by the
# shock with persistent errors; Y has T + extra rows.
lp_data <- function(T, k, n_y, extra = 0, seed = 1, rho = 0.5) {
  set.seed(seed)
  X <- matrix(rnorm(T * k), T, k)
  n <- T + extra
  shock <- c(X[, 1], rnorm(extra))
  Y <- sapply(seq_len(n_y), function(j) {
    e <- as.numeric(stats::filter(rnorm(n), rho, method = "recursive"))
    as.numeric(stats::filter(shock, 0.6^(0:5) * j, sides = 1)) + e
  })
  Y[is.na(Y)] <- rnorm(sum(is.na(Y)))
  list(X = X, Y = matrix(Y, n, n_y))
}

# Calls with the routines' arguments by name and everyday defaults.
run_lp <- function(Y, X, H, shock_col = 0, conf_level = 0.9, nw_lags_base = 1, return_coefs = FALSE,
                   long_diff = FALSE, nthreads = 2, lag_offset = 0, verbose = FALSE, Y_pre = NULL,
                   prewhiten = FALSE) {
  fLP_cpp(Y, X, H, shock_col, conf_level, nw_lags_base, return_coefs, long_diff, nthreads, lag_offset,
          verbose, Y_pre, prewhiten)
}

run_lpiv <- function(Y, D, Z, C, H, conf_level = 0.9, nw_lags_iv = 0, long_diff = FALSE, nthreads = 2,
                     verbose = FALSE, Y_pre = NULL, prewhiten = FALSE) {
  fLPIV_cpp(Y, D, Z, C, H, conf_level, nw_lags_iv, long_diff, nthreads, verbose, Y_pre, prewhiten)
}

run_nllp <- function(Y, X, H, shock_col = 0, design = 0, state = numeric(0),
                     common_cols = integer(0), nw_lags_base = 1, return_coefs = FALSE, long_diff = FALSE,
                     balanced = FALSE, nthreads = 2, lag_offset = 0, verbose = FALSE, Y_pre = NULL,
                     prewhiten = FALSE) {
  fNLLP_cpp(Y, X, H, shock_col, design, state, common_cols, nw_lags_base, return_coefs, long_diff,
            balanced, nthreads, lag_offset, verbose, Y_pre, prewhiten)
}

# The warning of a time-series projection whose regressors fit n (horizon, outcome) cells exactly.
no_variation_warning <- function(name, n) {
  sprintf(paste("%s: %d (horizon, outcome) cell(s) had no residual variation: the regressors fit the outcome",
                "exactly; their estimates, standard errors and bands are set to NaN."), name, n)
}
