# Coverage study of the recursive bootstrap's percentile bands (not part of the test suite):
# N = 2, A = [[0.5, 0.1], [0.2, 0.4]], Sigma = [[1, 0.3], [0.3, 1]], T = 200, VAR(1) with intercept,
# 499 residual-bootstrap draws, 90% bands, 300 replications. Reports how often the bands cover the
# true recursive responses Psi_h P (P the lower Cholesky factor of Sigma) at horizons 0, 2 and 8.
# Run: Rscript bench/coverage_chol.R (with quorVex installed).
suppressPackageStartupMessages(library(quorVex))

A <- matrix(c(0.5, 0.2, 0.1, 0.4), 2, 2)
Sigma <- matrix(c(1, 0.3, 0.3, 1), 2, 2)
P <- t(chol(Sigma))
T <- 200; nboot <- 499; reps <- 300; horizons <- c(0, 2, 8)
truth <- lapply(horizons, function(h) {
  Ah <- diag(2)
  for (i in seq_len(h)) Ah <- Ah %*% A
  Ah %*% P
})

set.seed(2024)
hits <- array(0, c(2, 2, length(horizons)))
for (r in seq_len(reps)) {
  e <- matrix(rnorm(2 * (T + 100)), ncol = 2) %*% t(P)
  y <- matrix(0, T + 100, 2)
  for (t in 2:(T + 100)) y[t, ] <- A %*% y[t - 1, ] + e[t, ]
  y <- y[-(1:100), ]
  fit <- fVAR(y, 1, 1)
  b <- fBootstrapChol(y, fit, nboot, max(horizons), 90, 68, "residual", NULL, 0, FALSE)
  for (k in seq_along(horizons)) {
    h <- horizons[k] + 1
    hits[, , k] <- hits[, , k] + (b$lower[, , h] <= truth[[k]] & truth[[k]] <= b$upper[, , h])
  }
}
cover <- hits / reps
cat(sprintf("Coverage of 90%% recursive bootstrap bands over %d replications (T = %d, %d draws)\n",
            reps, T, nboot))
for (k in seq_along(horizons)) {
  cat(sprintf("  h = %d: response of y1 to shock 1 %.3f, y2 to shock 1 %.3f, y1 to shock 2 %.3f, y2 to shock 2 %.3f\n",
              horizons[k], cover[1, 1, k], cover[2, 1, k], cover[1, 2, k], cover[2, 2, k]))
}
free <- cover
free[1, 2, 1] <- NA  # the impact response of y1 to shock 2 is zero by construction
cat(sprintf("  range over the non-trivial responses: [%.3f, %.3f]; mean %.3f (target band [0.82, 0.96])\n",
            min(free, na.rm = TRUE), max(free, na.rm = TRUE), mean(free, na.rm = TRUE)))
