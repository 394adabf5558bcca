# Time of one fVAR fit on T = 2000, N = 6, p = 8 against base R's least squares on the same design.
# Run: Rscript bench/var.R (with quorVex installed).
suppressPackageStartupMessages(library(quorVex))

set.seed(1)
T <- 2000; N <- 6; p <- 8
y <- matrix(rnorm(T * N), T, N)
for (t in 2:T) y[t, ] <- 0.5 * y[t - 1, ] + y[t, ]

reps <- 200
t_q <- system.time(for (i in seq_len(reps)) fVAR(y, p, 1))[["elapsed"]] / reps
base_fit <- function() {
  X <- cbind(1, embed(y, p + 1)[, -(1:N)])
  qr.coef(qr(X), y[(p + 1):T, ])
}
t_r <- system.time(for (i in seq_len(20)) base_fit())[["elapsed"]] / 20
cat(sprintf("fVAR (T = %d, N = %d, p = %d): %.2f ms per fit\n", T, N, p, 1000 * t_q))
cat(sprintf("base R embed + qr.coef:       %.2f ms per fit (ratio %.1f)\n", 1000 * t_r, t_r / t_q))
