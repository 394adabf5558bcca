# Sign-restriction driver on a six-variable VAR(12) with a monetary-policy style pure sign pattern on
# five restricted horizons (prices, commodity prices and reserves down, policy rate up): 1000 accepted
# draws from the posterior on one thread and on all cores, against the same rotation search written in
# plain R. Then the team of a long rotation search on R's Seatbelts data (three variables, every slot
# trying up to 100 posterior draws of 2000 rotations each) on one thread and on all cores.
# Run: Rscript bench/sign_restrictions.R [--team-only] (with quorVex installed); --team-only runs the
# last part alone.
suppressPackageStartupMessages(library(quorVex))

cores <- max(1L, parallel::detectCores())

# The Seatbelts search: no posterior draw satisfies the pattern on all 24 horizons, so every slot
# spends all its draws and rotations and the call ends in its error; the verbose line gives the team.
seatbelts_team <- function() {
  y <- log(unclass(Seatbelts[, c("front", "rear", "kms")]))
  S <- cbind(c(1, -1, 1), c(1, 1, -1), c(-1, 1, 1))
  run <- function(nthreads) {
    out <- character(0)
    t <- system.time(out <- capture.output(tryCatch(
      fSR_cpp(y, 2, 1, S, 12, 200, 24, 2000, 100, 68, 1, n_mc = 0, narr_draw_resid = FALSE,
              return_draws = FALSE, nthreads = nthreads, seed = 1, verbose = TRUE),
      error = function(e) NULL)))[["elapsed"]]
    used <- as.integer(sub("^Using ([0-9]+) thread.*", "\\1", grep("^Using", out, value = TRUE)[1]))
    c(used = used, time = t)
  }
  one <- run(1)
  all <- run(cores)
  cat(sprintf("Seatbelts, 200 slots of up to 100 x 2000 rotations: nthreads = 1 uses %d thread(s), %.2f s;\n",
              one[["used"]], one[["time"]]))
  cat(sprintf("  nthreads = %d uses %d thread(s), %.2f s (speed-up %.2f; load average %s)\n", cores,
              all[["used"]], all[["time"]], one[["time"]] / all[["time"]],
              scan("/proc/loadavg", what = "", n = 1, quiet = TRUE)))
}
if ("--team-only" %in% commandArgs(trailingOnly = TRUE)) {
  seatbelts_team()
  quit(save = "no")
}

set.seed(7)
T <- 400; N <- 6; p <- 12
A <- 0.6 * diag(N) + matrix(rnorm(N * N, sd = 0.05), N)
L <- t(chol(0.5 * diag(N) + 0.5))
y <- matrix(0, T, N)
for (t in 2:T) y[t, ] <- A %*% y[t - 1, ] + L %*% rnorm(N)

SIGN <- matrix(0, N, N)
SIGN[, 1] <- c(0, 0, -1, -1, 1, -1)
sr_hor <- 5; nsteps <- 24; ndraws <- 1000

peak_kb <- function() as.numeric(gsub("[^0-9]", "", grep("^VmHWM", readLines("/proc/self/status"), value = TRUE)))
invisible(fVAR(y, p, 1))  # load everything the call needs before the memory baseline
peak_before <- peak_kb()

run <- function(nthreads) {
  t <- system.time(r <- fSR_cpp(y, p, 1, SIGN, nsteps, ndraws, sr_hor, sr_rot = 5000,
                                max_post_draws = 50, conf = 68, inference = 1, n_mc = 0,
                                narr_draw_resid = FALSE, return_draws = TRUE, nthreads = nthreads,
                                seed = 1, verbose = FALSE))
  list(time = t[["elapsed"]], cpu = t[["user.self"]] + t[["sys.self"]], r = r)
}
one <- run(1)
peak_after <- peak_kb()
all <- run(cores)
stopifnot(identical(one$r, all$r))
r <- one$r
n_acc <- dim(r$Ball)[3]
cat(sprintf("N = %d, p = %d, %d restricted horizons, %d slots: %d accepted, acceptance %.4f, %.0f rotations\n",
            N, p, sr_hor, ndraws, n_acc, r$accept_rate, r$ndraws_tried))
for (x in list(list("1 thread", one$time), list(sprintf("%d threads", cores), all$time)))
  cat(sprintf("%-10s %7.3f s: %8.0f accepted draws/s, %10.0f rotations/s (%.2f us per rotation and thread)\n",
              x[[1]], x[[2]], n_acc / x[[2]], r$ndraws_tried / x[[2]],
              1e6 * x[[2]] * (if (x[[1]] == "1 thread") 1 else cores) / r$ndraws_tried))
cat(sprintf("speed-up on %d cores: %.2f (%.0f%% of linear); CPU time %.2f s vs %.2f s (%.0f%% efficiency,\n",
            cores, one$time / all$time, 100 * one$time / all$time / cores, one$cpu, all$cpu,
            100 * one$cpu / all$cpu))
cat("  the wall-clock figure is meaningful only on an otherwise idle machine)\n")

# The same rotation search in plain R for one covariance: QR of normals, sign fix, responses on five
# horizons, sign check (what a user would otherwise write).
fit <- fVAR(y, p, 1)
wold <- fWoldIRF(fit, sr_hor - 1)
P <- t(chol(fit$sigma))
restricted <- which(SIGN[, 1] != 0)
plain_r_tries <- function(n) {
  found <- 0
  for (i in seq_len(n)) {
    q <- qr(matrix(rnorm(N * N), N))
    Q <- qr.Q(q) %*% diag(sign(diag(qr.R(q))))
    B <- P %*% Q
    for (j in seq_len(N)) {
      ok <- TRUE
      s <- sign(B[restricted[1], j] * SIGN[restricted[1], 1])
      for (h in seq_len(sr_hor)) {
        resp <- wold[, , h] %*% B[, j] * s
        if (any(resp[restricted] * SIGN[restricted, 1] <= 0)) { ok <- FALSE; break }
      }
      if (ok) { found <- found + 1; break }
    }
  }
  found
}
n_r <- 20000
t_r <- system.time(plain_r_tries(n_r))[["elapsed"]]
cat(sprintf("plain R rotation search: %.0f rotations/s; quorVex on 1 thread is %.0f times faster\n",
            n_r / t_r, (r$ndraws_tried / one$time) / (n_r / t_r)))

# Memory: growth of the peak resident size during the first call against the per-draw stores
# (responses and shares, impact matrices and coefficients of every slot).
K <- 1 + N * p
stores_mb <- 8 * ndraws * (2 * N^2 * nsteps + N^2 + K * N) / 2^20
cat(sprintf("per-draw stores: %.1f MB; peak resident size grew by %.1f MB during the call\n",
            stores_mb, (peak_after - peak_before) / 1024))

seatbelts_team()
