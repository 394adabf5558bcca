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
    tot <- matrix(rowSums(acc), N, N)
    out[, , h] <- ifelse(tot > 1e-15, acc / tot, 1 / N)
  }
  out
}

# Data for the driver: a simulated three-variable VAR(1) with correlated innovations.
sr_data <- function(T = 120, seed = 4) {
  A <- matrix(c(0.5, 0.2, 0, -0.1, 0.4, 0.1, 0.1, 0, 0.3), 3)
  set.seed(seed)
  y <- matrix(0, T, 3)
  L <- t(chol(matrix(c(1, 0.4, 0.2, 0.4, 1, 0.3, 0.2, 0.3, 1), 3)))
  for (t in 2:T) y[t, ] <- A %*% y[t - 1, ] + L %*% rnorm(3)
  y
}

# fSR_cpp with every argument named; `...` overrides the defaults.
sr_run <- function(...) {
  args <- list(y = sr_data(), p = 1, c = 1, SIGN = cbind(c(1, 1, 0), c(0, -1, 1), 0), nsteps = 6,
               ndraws = 20, sr_hor = 2, sr_rot = 200, max_post_draws = 20, conf = 68, inference = 1,
               Bfix = NULL, narr_sign_shock = NULL, narr_sign_period = NULL, narr_sign_sign = NULL,
               narr_dom_shock = NULL, narr_dom_period = NULL, narr_dom_var = NULL, n_mc = 0,
               narr_draw_resid = FALSE, return_draws = TRUE, exog = NULL, nthreads = 2, seed = 1,
               verbose = FALSE, bands_conf = NULL, fitted_var = NULL)
  over <- list(...)
  args[names(over)] <- over
  do.call(fSR_cpp, args)
}

# Slot seed of the driver as an R integer (valid while it fits): seed * 1000003 + 7919 s + 1.
slot_seed <- function(seed, s) as.integer(seed * 1000003 + 7919 * s + 1)
