# Time of the moving-block proxy bootstrap (fBootstrapIVMBB) and the recoverability bootstrap
# (fBootstrapIVRecover), T = 300, N = 4, p = 4, horizon 24, 2,000 draws, on one thread and on all
# cores, against the moving-block bootstrap written as a plain R loop (block resample, lm re-fit,
# impact from the covariance ratio, moving-average recursion), timed on fewer draws and scaled. Then
# the peak memory of each bootstrap in a fresh R process against its draw storage (the draws are not
# returned, only N x (horizon + 1) bands).
# Run: Rscript bench/proxy_bootstrap.R (with quorVex installed).
suppressPackageStartupMessages(library(quorVex))

best_of_3 <- function(f) min(vapply(1:3, function(i) system.time(f())[["elapsed"]], 0))
cores <- parallel::detectCores()

setup <- '
set.seed(1)
T <- 300; N <- 4; p <- 4; H <- 24; nboot <- 2000
A <- diag(0.5, N); A[lower.tri(A)] <- 0.1
y <- matrix(0, T, N)
for (t in 2:T) y[t, ] <- A %*% y[t - 1, ] + rnorm(N)
fit <- fVAR(y, p, 1)
U <- fit$residuals; n <- nrow(U)
Z <- matrix(U[, 1] + rnorm(n, sd = 0.5))
instr <- c(rnorm(p), Z[, 1])
r <- 2
noise <- rnorm(n - r, sd = 0.3)
delta <- c(0, 1, rep(0, N - 1), 0.5, rep(0, N - 1), 0.2, rep(0, N - 1))
mbb <- function(th) fBootstrapIVMBB(y, fit, Z, nboot, 0, c(1, n), c(1, n), 1, H, 90, 68, NULL, th, FALSE)
rec <- function(th) fBootstrapIVRecover(y, instr, fit, noise, delta, nboot, p, 1, r, H, integer(0), 90, 68, th)
'
eval(parse(text = setup))

t_mbb1 <- best_of_3(function() mbb(1))
t_mbbn <- best_of_3(function() mbb(cores))
t_rec1 <- best_of_3(function() rec(1))
t_recn <- best_of_3(function() rec(cores))

# The plain R loop of the moving-block bootstrap.
plain_r <- function(ndraws) {
  l <- round(5.03 * n^0.25); nstarts <- n - l + 1
  centre <- t(sapply(seq_len(l), function(j) colMeans(U[j:(j + nstarts - 1), ])))
  zc <- sapply(seq_len(l), function(j) mean(Z[j:(j + nstarts - 1), 1])) - mean(Z[, 1])
  out <- array(0, c(N, H + 1, ndraws))
  for (b in seq_len(ndraws)) {
    starts <- sample.int(nstarts, ceiling(n / l), replace = TRUE)
    rows <- as.vector(outer(seq_len(l) - 1, starts, "+"))[seq_len(n)]
    pos <- (seq_len(n) - 1) %% l + 1
    eps <- U[rows, ] - centre[pos, ]
    zb <- Z[rows, 1] - zc[pos]
    ys <- y
    for (t in (p + 1):T) {
      x <- c(1, as.vector(t(ys[(t - 1):(t - p), ])))
      ys[t, ] <- drop(x %*% fit$beta) + eps[t - p, ]
    }
    X <- embed(ys, p + 1)[, -(1:N)]
    m <- lm(ys[(p + 1):T, ] ~ X)
    B <- coef(m)
    E <- residuals(m)
    bvec <- drop(cov(E, zb)) / drop(cov(E[, 1], zb))
    Al <- lapply(seq_len(p), function(k) t(B[1 + (k - 1) * N + seq_len(N), ]))
    W <- vector("list", H + 1)
    W[[1]] <- diag(N)
    for (h in seq_len(H)) {
      acc <- matrix(0, N, N)
      for (k in seq_len(min(p, h))) acc <- acc + W[[h - k + 1]] %*% Al[[k]]
      W[[h + 1]] <- acc
    }
    for (h in 0:H) out[, h + 1, b] <- W[[h + 1]] %*% bvec
  }
  out
}
n_r <- 100
t_r <- system.time(plain_r(n_r))[["elapsed"]] * nboot / n_r

report <- function(name, t1, tn) {
  cat(sprintf("%s\n  1 thread:    %7.3f s\n  %2d threads:  %7.3f s   (speed-up %.2f, %.0f%% of linear)\n",
              name, t1, cores, tn, t1 / tn, 100 * t1 / tn / cores))
}
cat(sprintf("T = 300, N = 4, p = 4, horizon 24, %d draws\n", nboot))
report("fBootstrapIVMBB", t_mbb1, t_mbbn)
report("fBootstrapIVRecover", t_rec1, t_recn)
cat(sprintf("plain R moving-block loop: %.2f s (scaled from %d draws)\n", t_r, n_r))
cat(sprintf("  ratio plain R / fBootstrapIVMBB 1 thread: %.0f; %d threads: %.0f\n", t_r / t_mbb1, cores,
            t_r / t_mbbn))

# Peak memory in a fresh process: resident high-water mark above the baseline against the draw storage.
memory <- paste0('
suppressPackageStartupMessages(library(quorVex))
hwm <- function() as.numeric(gsub("[^0-9]", "", grep("VmHWM", readLines("/proc/self/status"), value = TRUE))) * 1024
', setup, '
which <- commandArgs(TRUE)[1]
invisible(gc()); base <- hwm()
res <- if (which == "mbb") mbb(0) else rec(0)
peak <- hwm() - base
storage <- 8 * N * (H + 1) * nboot
returned <- sum(vapply(res, function(x) as.numeric(object.size(x)), 0))
cat(sprintf("%s: draw storage %.2f MB, returned %.3f MB, peak above baseline %.2f MB (%.2f x the draw storage)\n",
            which, storage / 2^20, returned / 2^20, peak / 2^20, peak / storage))
')
f <- tempfile(fileext = ".R")
writeLines(memory, f)
for (which in c("mbb", "rec")) system2(file.path(R.home("bin"), "Rscript"), c(f, which))
