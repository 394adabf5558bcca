# Time of the per-draw structural steps against plain R on the same inputs: recursive responses and
# their variance decomposition (N = 6, 48 horizons), the maximal-share rotation, and the product of
# two response polynomials. Run: Rscript bench/decomposition.R (with quorVex installed).
suppressPackageStartupMessages(library(quorVex))

set.seed(1)
T <- 400; N <- 6; p <- 4; H <- 48
y <- matrix(rnorm(T * N), T, N)
for (t in 2:T) y[t, ] <- 0.5 * y[t - 1, ] + y[t, ]
fit <- fVAR(y, p, 1)
wold <- fWoldIRF(fit, H)
P <- t(chol(fit$sigma))

per_call <- function(f, reps) system.time(for (i in seq_len(reps)) f())[["elapsed"]] / reps

chol_r <- function() {
  irf <- array(0, dim(wold))
  for (h in seq_len(H + 1)) irf[, , h] <- wold[, , h] %*% P
  irf
}
fevd_r <- function(irf) {
  cum <- apply(irf^2, c(1, 2), cumsum)  # horizon x variable x shock
  aperm(cum / array(apply(cum, c(1, 2), sum), dim(cum)), c(2, 3, 1))
}
irf <- fCholeskyIRF(wold, P)
stopifnot(isTRUE(all.equal(fFEVDChol(irf, 0)$fevd, fevd_r(irf))))

share_r <- function() {
  V <- t(sapply(seq_len(H + 1), function(h) wold[2, , h] %*% P))
  M <- crossprod(V * sqrt((H + 1):1))
  c(0, eigen(M[-1, -1], symmetric = TRUE)$vectors[, 1])
}
poly_b <- array(rnorm(N * N * 5), c(N, N, 5))
convolve_r <- function() {
  out <- array(0, c(N, N, H + 1))
  for (i in 0:H) for (j in 0:min(4, H - i)) {
    out[, , i + j + 1] <- out[, , i + j + 1] + wold[, , i + 1] %*% poly_b[, , j + 1]
  }
  out
}

rows <- list(
  c("recursive responses", per_call(function() fCholeskyIRF(wold, P), 2000), per_call(chol_r, 200)),
  c("variance decomposition", per_call(function() fFEVDChol(irf, 0), 2000),
    per_call(function() fevd_r(irf), 200)),
  c("maximal-share rotation", per_call(function() fUhligMaxShare(wold, P, 2), 2000),
    per_call(share_r, 200)),
  c("polynomial product", per_call(function() fPolyConvolve(wold, poly_b, H + 1), 2000),
    per_call(convolve_r, 50)))
cat(sprintf("N = %d, horizons 0..%d\n", N, H))
for (r in rows) {
  q <- as.numeric(r[2]); b <- as.numeric(r[3])
  cat(sprintf("%-24s quorVex %8.1f us   plain R %8.1f us   ratio %6.1f\n", r[1], 1e6 * q, 1e6 * b, b / q))
}
