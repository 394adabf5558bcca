# Time of one fVAR fit on T = 2000, N = 6, p = 8 against base R's least squares on the same design,
# and of the VAR simulation against the fit.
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

# The VAR simulation against the fit on the same data, T = 2000, N = 6, p = 4, and 500 simulations of
# T = 300, N = 4, p = 2 (the size of a bootstrap's replicates). Best of 15 runs each, as the machine may
# be shared. Each call returns a T x N matrix, a vector R allocates afresh; with the C library's default
# settings the allocator hands such memory back to the system and takes it again, and on some virtual
# machines the page faults of fresh memory cost more than the simulation itself. The timing therefore
# runs in a child process whose allocator keeps freed memory (glibc's settings; ignored elsewhere), for
# both routines alike; the second line times the fixed part alone (fGenerateVARData with p = T copies y
# and simulates nothing).
simulation <- '
suppressPackageStartupMessages(library(quorVex))
best_of <- function(f, reps, rounds = 15)
  min(vapply(seq_len(rounds), function(i) system.time(for (r in seq_len(reps)) f())[["elapsed"]], 0)) / reps
set.seed(1)
T <- 2000; N <- 6; p <- 4
y <- matrix(rnorm(T * N), T, N)
for (t in 2:T) y[t, ] <- 0.5 * y[t - 1, ] + y[t, ]
fit <- fVAR(y, p, 1)
t_fit <- best_of(function() fVAR(y, p, 1), 200)
t_sim <- best_of(function() fGenerateVARData(y, p, 1, fit$beta, fit$residuals), 500)
t_return <- best_of(function() fGenerateVARData(y, T, 1, fit$beta, fit$residuals), 500)
y4 <- y[1:300, 1:4]
fit4 <- fVAR(y4, 2, 1)
t_500 <- best_of(function() for (i in 1:500) fGenerateVARData(y4, 2, 1, fit4$beta, fit4$residuals), 10)
cat(sprintf("fGenerateVARData / fVAR (T = %d, N = %d, p = %d): %.2f (%.3f ms against %.3f ms)\n",
            T, N, p, t_sim / t_fit, 1000 * t_sim, 1000 * t_fit))
cat(sprintf("  of which returning the %d x %d path: %.3f ms\n", T, N, 1000 * t_return))
cat(sprintf("fGenerateVARData x 500 (T = 300, N = 4, p = 2): %.1f ms\n", 1000 * t_500))
'
f <- tempfile(fileext = ".R")
writeLines(simulation, f)
system2(file.path(R.home("bin"), "Rscript"), f,
        env = c(paste0("R_LIBS=", shQuote(paste(.libPaths(), collapse = .Platform$path.sep))),
                "MALLOC_TRIM_THRESHOLD_=268435456", "MALLOC_MMAP_THRESHOLD_=33554432"))
