# Time of a recursive (Cholesky) bootstrap, T = 200, N = 3, p = 4, horizon 20, 2,000 draws, on one
# thread and on all cores, against the same bootstrap written the way an R user would otherwise run it
# (a plain R loop: simulate, re-fit with lm, chol, moving-average recursion; the vars package is not
# installed here). Then a large case (T = 1,000, N = 8, p = 12, horizon 40, 5,000 draws) in a fresh R
# process, reporting its peak memory against the size of the returned arrays.
# Run: Rscript bench/bootstrap_chol.R (with quorVex installed).
#      Rscript bench/bootstrap_chol.R --against=<library> times only the one-thread bootstrap of the
#      installed quorVex against the quorVex installed in <library> (an older build), alternating fresh
#      processes, and checks that both give identical results.
suppressPackageStartupMessages(library(quorVex))

sample_setup <- '
set.seed(1)
T <- 200; N <- 3; p <- 4; H <- 20; nboot <- 2000
A <- matrix(c(0.5, 0.1, 0, 0.2, 0.4, 0.1, 0, 0.1, 0.3), N, N)
y <- matrix(0, T, N)
for (t in 2:T) y[t, ] <- A %*% y[t - 1, ] + rnorm(N)
fit <- fVAR(y, p, 1)
'

against <- sub("^--against=", "", grep("^--against=", commandArgs(TRUE), value = TRUE))
if (length(against) == 1) {
  one_thread <- paste0('
    args <- commandArgs(TRUE)
    suppressPackageStartupMessages(library(quorVex, lib.loc = if (nzchar(args[1])) args[1] else NULL))
    ', sample_setup, '
    run <- function() { set.seed(2); fBootstrapChol(y, fit, nboot, H, 90, 68, "residual", NULL, 1, FALSE) }
    r <- run()
    el <- min(vapply(1:5, function(i) system.time(run())[["elapsed"]], 0))
    saveRDS(r, args[2])
    cat(el, "\n")')
  f <- tempfile(fileext = ".R")
  writeLines(one_thread, f)
  rscript <- file.path(R.home("bin"), "Rscript")
  libs <- c(installed = "", against = against)
  times <- matrix(NA_real_, 5, 2, dimnames = list(NULL, names(libs)))
  out <- c(installed = tempfile(), against = tempfile())
  for (round in 1:5)
    for (k in names(libs))
      times[round, k] <- as.numeric(system2(rscript, c(f, shQuote(libs[[k]]), out[[k]]), stdout = TRUE))
  same <- identical(readRDS(out[["installed"]]), readRDS(out[["against"]]))
  cat(sprintf("fBootstrapChol, T = 200, N = 3, p = 4, horizon 20, 2,000 draws, 1 thread (best of 5, median of 5 processes)\n"))
  cat(sprintf("  installed: %.3f s; %s: %.3f s; installed / other = %.2f; identical results: %s\n",
              median(times[, "installed"]), against, median(times[, "against"]),
              median(times[, "installed"]) / median(times[, "against"]), same))
  quit(save = "no")
}

best_of_3 <- function(f) min(vapply(1:3, function(i) system.time(f())[["elapsed"]], 0))
cores <- parallel::detectCores()

eval(parse(text = sample_setup))

run <- function(threads) fBootstrapChol(y, fit, nboot, H, 90, 68, "residual", NULL, threads, FALSE)
t1 <- best_of_3(function() run(1))
tn <- best_of_3(function() run(cores))

# The plain R loop, timed on fewer draws and scaled per draw.
plain_r <- function(n) {
  out <- array(0, c(N, N, H + 1, n))
  U <- fit$residuals
  for (b in seq_len(n)) {
    Us <- U[sample.int(nrow(U), T - p, replace = TRUE), , drop = FALSE]
    ys <- y
    for (t in (p + 1):T) {
      x <- c(1, as.vector(t(ys[(t - 1):(t - p), ])))
      ys[t, ] <- drop(x %*% fit$beta) + Us[t - p, ]
    }
    X <- embed(ys, p + 1)[, -(1:N)]
    m <- lm(ys[(p + 1):T, ] ~ X)
    B <- coef(m)
    S <- crossprod(residuals(m)) / (T - p - nrow(B))
    P <- t(chol(S))
    Al <- lapply(seq_len(p), function(l) t(B[1 + (l - 1) * N + seq_len(N), ]))
    W <- vector("list", H + 1)
    W[[1]] <- diag(N)
    for (h in seq_len(H)) {
      acc <- matrix(0, N, N)
      for (l in seq_len(min(p, h))) acc <- acc + W[[h - l + 1]] %*% Al[[l]]
      W[[h + 1]] <- acc
    }
    for (h in 0:H) out[, , h + 1, b] <- W[[h + 1]] %*% P
  }
  out
}
# The plan's uniforms come from R's generator on the calling thread before the parallel draws: a serial
# part that bounds the speed-up (Amdahl).
t_plan <- best_of_3(function() runif((T - p) * nboot))

n_r <- 200
t_r <- system.time(plain_r(n_r))[["elapsed"]] * nboot / n_r

cat(sprintf("fBootstrapChol, T = %d, N = %d, p = %d, horizon %d, %d draws\n", T, N, p, H, nboot))
cat(sprintf("  quorVex, 1 thread:      %8.3f s\n", t1))
cat(sprintf("  quorVex, %2d threads:    %8.3f s   (speed-up %.2f, %.0f%% of linear)\n", cores, tn, t1 / tn,
            100 * t1 / tn / cores))
cat(sprintf("  of which the plan's %d uniforms (serial, R's generator): about %.3f s; speed-up bound %.1f\n",
            (T - p) * nboot, t_plan, t1 / (t_plan + (t1 - t_plan) / cores)))
cat(sprintf("  plain R lm loop:        %8.3f s   (scaled from %d draws)\n", t_r, n_r))
cat(sprintf("  ratio plain R / quorVex 1 thread: %.0f\n", t_r / t1))
cat(sprintf("  ratio plain R / quorVex %d threads: %.0f\n", cores, t_r / tn))

# Large case in a fresh process: peak resident memory over the baseline against the returned arrays.
large <- '
suppressPackageStartupMessages(library(quorVex))
hwm <- function() as.numeric(sub("kB", "", grep("VmHWM", readLines("/proc/self/status"), value = TRUE)
                                       |> sub(pattern = "VmHWM:", replacement = ""))) * 1024
set.seed(2)
T <- 1000; N <- 8; p <- 12; H <- 40; nboot <- 5000
y <- matrix(0, T, N)
for (t in 2:T) y[t, ] <- 0.5 * y[t - 1, ] + rnorm(N)
fit <- fVAR(y, p, 1)
gc(); base <- hwm()
el <- system.time(res <- fBootstrapChol(y, fit, nboot, H, 90, 68, "residual", NULL, 0, FALSE))[["elapsed"]]
peak <- hwm() - base
size <- sum(vapply(res, function(x) as.numeric(object.size(x)), 0))
cat(sprintf("Large case T = %d, N = %d, p = %d, horizon %d, %d draws: %.1f s\n", T, N, p, H, nboot, el))
cat(sprintf("  returned arrays %.0f MB, peak memory above baseline %.0f MB, ratio %.2f (goal <= 1.5)\n",
            size / 2^20, peak / 2^20, peak / size))
'
f <- tempfile(fileext = ".R")
writeLines(large, f)
system2(file.path(R.home("bin"), "Rscript"), f)
