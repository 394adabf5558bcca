# Time of fLP_cpp (T = 1000, three outcomes, a shock and 12 lags of four controls, H = 20, one thread)
# against what a user would otherwise run: lm plus sandwich::NeweyWest for every horizon and outcome.
# Run: Rscript bench/lp.R (with quorVex and sandwich installed).
suppressPackageStartupMessages({
  library(quorVex)
  library(sandwich)
})

set.seed(1)
T <- 1000; H <- 20; n_y <- 3; n_controls <- 4; n_lags <- 12
n <- T + n_lags + H
controls <- matrix(0, n, n_controls)
for (t in 2:n) controls[t, ] <- 0.6 * controls[t - 1, ] + rnorm(n_controls)
shock_all <- rnorm(n)
Y_all <- sapply(seq_len(n_y), function(j)
  as.numeric(stats::filter(shock_all, 0.7^(0:10) * j, sides = 1)) + controls[, j] + rnorm(n))
Y_all[is.na(Y_all)] <- 0
rows <- (n_lags + 1):(n_lags + T)
lags <- do.call(cbind, lapply(1:n_lags, function(l) controls[rows - l, ]))
X <- cbind(shock_all[rows], lags)
Y <- Y_all[(n_lags + 1):n, ]  # T + H rows: every horizon uses all T regressor rows

run_quorvex <- function() fLP_cpp(Y, X, H, 0, 0.9, 0, FALSE, FALSE, 1, 0, FALSE, NULL, FALSE)
run_lm_sandwich <- function() {
  irf <- se <- matrix(0, H + 1, n_y)
  for (h in 0:H) for (j in seq_len(n_y)) {
    fit <- lm(Y[(1:T) + h, j] ~ X)
    irf[h + 1, j] <- coef(fit)[2]
    se[h + 1, j] <- sqrt(NeweyWest(fit, lag = h, prewhite = FALSE, adjust = FALSE)[2, 2])
  }
  list(irfs = irf, irfs_se = se)
}

q <- run_quorvex()
r <- run_lm_sandwich()
stopifnot(isTRUE(all.equal(q$irfs, r$irfs, tolerance = 1e-8)),
          isTRUE(all.equal(q$irfs_se, r$irfs_se, tolerance = 1e-8)))

reps_q <- 20
t_q <- system.time(for (i in seq_len(reps_q)) run_quorvex())[["elapsed"]] / reps_q
t_r <- system.time(run_lm_sandwich())[["elapsed"]]
cat(sprintf("fLP_cpp, 1 thread (T = %d, %d outcomes, k = %d, H = %d): %.1f ms\n",
            T, n_y, ncol(X), H, 1000 * t_q))
cat(sprintf("lm + sandwich::NeweyWest per horizon and outcome:        %.1f ms\n", 1000 * t_r))
cat(sprintf("ratio: %.1f times faster\n", t_r / t_q))

# A short projection, where the per-horizon work beside the fit (the exact-fit verdict among it) weighs
# most: T = 300, one outcome, 17 regressors, H = 20; 20 calls, best of 5.
set.seed(2)
T_s <- 300; k_s <- 17; H_s <- 20
X_s <- matrix(rnorm(T_s * k_s), T_s, k_s)
Y_s <- matrix(cumsum(rnorm(T_s + H_s)) * 0.1 + rnorm(T_s + H_s))
t_s <- min(replicate(5, system.time(for (i in 1:20)
  fLP_cpp(Y_s, X_s, H_s, 0, 0.9, 0, FALSE, FALSE, 1, 0, FALSE, NULL, FALSE))[["elapsed"]]))
cat(sprintf("fLP_cpp, 1 thread (T = %d, one outcome, k = %d, H = %d), 20 calls: %.3f s\n", T_s, k_s, H_s, t_s))
