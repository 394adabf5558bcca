# Time of every parallel routine with nthreads = all cores against one thread, on a small job (where a
# team must not cost more than it brings) and a large one (where it should scale): the bootstraps, the
# sign-restriction driver, the local projections (least squares, IV, state-dependent), the panel LP
# and LP-DiD. Prints per call the one-thread time, the all-cores time and their ratio (all cores / one
# thread: below 1.25 on small jobs; on large jobs 1 / (ratio * cores) is the share of linear scaling).
# Run: Rscript bench/threads.R [--busy] [--small-only | --large-only] [--only=name,name]
#   --busy        starts 4 busy background R processes for the duration (each stops by itself after
#                 at most 10 minutes), as on a machine shared with other work
#   --small-only  skips the large jobs; --large-only skips the small ones
#   --only        times just the named routines (say --only=fBootstrapChol,fLPPanel_cpp)
# The load of the machine while it ran is printed with the table: read the ratios against it.
suppressPackageStartupMessages(library(quorVex))

args <- commandArgs(trailingOnly = TRUE)
busy <- "--busy" %in% args
small_only <- "--small-only" %in% args
large_only <- "--large-only" %in% args
only_arg <- grep("^--only=", args, value = TRUE)
only <- if (length(only_arg)) strsplit(sub("^--only=", "", only_arg[1]), ",")[[1]] else NULL
cores <- parallel::detectCores()

if (busy) {
  # Each spins for at most 600 s of wall-clock and exits; they also stop when this process ends
  # earlier, because they watch their parent's pid.
  spin <- sprintf('t0 <- Sys.time(); while (difftime(Sys.time(), t0, units = "secs") < 600 &&
                    file.exists("/proc/%d")) x <- sum(sqrt(runif(1e5)))', Sys.getpid())
  for (k in 1:4) system2(file.path(R.home("bin"), "Rscript"), c("-e", shQuote(spin)), wait = FALSE)
  Sys.sleep(1)
}

# Time per call of f(1) and f(cores): medians over rounds that alternate the two, so that a change in
# the machine's load touches both alike. Calls run in batches of at least 0.1 s on one thread, so
# that the clock's millisecond steps stay small against the time of the batch on all cores.
time_pair <- function(f) {
  f(1); f(cores)  # warm-up: page in the code, size the per-thread scratch
  # One call's time, from as many calls as the clock needs to see (at least 20 ms).
  calls <- 0L; t0 <- proc.time()[["elapsed"]]
  repeat {
    f(1); calls <- calls + 1L
    spent <- proc.time()[["elapsed"]] - t0
    if (spent >= 0.02) break
  }
  once <- spent / calls
  batch <- max(1L, as.integer(ceiling(0.1 / once)))
  rounds <- if (once >= 2) 1L else if (once >= 0.3) 3L else max(5L, min(31L, as.integer(0.3 / max(once * batch, 1e-4))))
  per_call <- function(th) system.time(for (j in seq_len(batch)) f(th))[["elapsed"]] / batch
  t <- vapply(seq_len(rounds), function(r) c(per_call(1), per_call(cores)), numeric(2))
  c(median(t[1, ]), median(t[2, ]))
}

simulate_var <- function(T, N, seed) {
  set.seed(seed)
  A <- diag(0.5, N); A[lower.tri(A)] <- 0.1
  y <- matrix(0, T, N)
  for (t in 2:T) y[t, ] <- A %*% y[t - 1, ] + rnorm(N)
  y
}

# A job: a closure of the thread count.
var_jobs <- function(label, T, N, p, H, nboot) {
  y <- simulate_var(T, N, 1)
  fit <- fVAR(y, p, 1)
  U <- fit$residuals; n <- nrow(U)
  set.seed(2)
  Z <- matrix(U[, 1] + rnorm(n, sd = 0.5))
  instr <- c(rnorm(p), Z[, 1])
  treated <- runif(n) < 0.35
  Zh <- matrix(ifelse(treated, 2 * U[, 1] + rnorm(n, sd = 0.3), 0))
  b <- fit$sigma[, 1] / sqrt(fit$sigma[1, 1])
  noise <- rnorm(n - 2, sd = 0.3)
  delta <- c(0, 1, rep(0, N - 1), 0.5, rep(0, N - 1), 0.2, rep(0, N - 1))
  # Sign restrictions: on the large job 1,000 slots on a six-variable VAR(12), as in
  # bench/sign_restrictions.R. Its data are simulated here, once, not in the timed calls.
  sr <- if (label == "large") list(y = simulate_var(400, 6, 7), N = 6, p = 12) else list(y = y, N = N, p = p)
  SIGN <- matrix(0, sr$N, sr$N)
  SIGN[, 1] <- c(1, -1, rep(0, sr$N - 2))
  list(
    fBootstrapChol = function(th) fBootstrapChol(y, fit, nboot, H, 90, 68, "residual", NULL, th, FALSE),
    fBootstrapCholCorrected = function(th)
      fBootstrapCholCorrected(y, fit, max(10, nboot %/% 4), nboot, H, 90, 68, "residual", NULL, th, FALSE),
    fBootstrapBQ = function(th) fBootstrapBQ(y, fit, nboot, H, 90, 68, "residual", integer(0), nthreads = th, verbose = FALSE),
    fBootstrapMax = function(th) fBootstrapMax(y, fit, nboot, H, 1, 90, 68, integer(0), nthreads = th, verbose = FALSE),
    fBootstrapIVMBB = function(th)
      fBootstrapIVMBB(y, fit, Z, nboot, 0, c(1, n), c(1, n), 1, H, 90, 68, NULL, th, FALSE),
    fBootstrapHDIV = function(th) fBootstrapHDIV(y, fit, Z, b, nboot, 0, c(1, n), c(1, n), 1, 90, th, FALSE),
    fBootstrapIVInvertible = function(th) fBootstrapIVInvertible(y, instr, fit, nboot, p, 1, H, 1L, 90, 68, th),
    fBootstrapIVRecover = function(th)
      fBootstrapIVRecover(y, instr, fit, noise, delta, nboot, p, 1, 2, H, integer(0), 90, 68, th),
    fBootstrapHetero = function(th)
      fBootstrapHetero(y, fit, Zh, as.integer(treated), c(1, n), nboot, 0, H, 1, 1, 90, 68, th, FALSE),
    fSR_cpp = function(th)
      fSR_cpp(sr$y, sr$p, 1, SIGN, H, max(4, nboot %/% 20), 2, sr_rot = 500, max_post_draws = 20, conf = 68,
              inference = 1, n_mc = 0, narr_draw_resid = FALSE, return_draws = FALSE, nthreads = th,
              seed = 1, verbose = FALSE))
}

lp_jobs <- function(T, H) {
  set.seed(3)
  n <- T + H
  shock <- rnorm(n)
  ctrl <- matrix(rnorm(n * 4), n, 4)
  Y <- sapply(1:2, function(j) as.numeric(stats::filter(shock, 0.7^(0:10), sides = 1)) + rnorm(n))
  Y[is.na(Y)] <- 0
  X <- cbind(shock[1:T], ctrl[1:T, ])
  Yh <- Y[1:(T + H), , drop = FALSE]
  Z <- matrix(shock[1:T] + rnorm(T))
  state <- as.numeric(runif(T) < 0.5)
  endogenous <- X[, 1, drop = FALSE]; exogenous <- X[, -1, drop = FALSE]
  list(
    fLP_cpp = function(th) fLP_cpp(Yh, X, H, 0, 0.9, 1, FALSE, FALSE, th, 0, FALSE, NULL, FALSE),
    fLPIV_cpp = function(th)
      fLPIV_cpp(Yh, endogenous, Z, exogenous, H, 0.9, 0, FALSE, th, FALSE, NULL, FALSE),
    fNLLP_cpp = function(th)
      fNLLP_cpp(Yh, X, H, 0, 0, state, integer(0), 1, FALSE, FALSE, FALSE, th, 0, FALSE, NULL, FALSE))
}

panel_jobs <- function(G, T, H) {
  set.seed(4)
  n <- G * T
  i <- rep(seq_len(G), each = T); t <- rep(seq_len(T), G)
  x <- rnorm(n)
  y <- rnorm(G)[i] + rnorm(T)[t] + 0.5 * x + rnorm(n)
  adopt <- sample(c(seq(3, T - 2), rep(T + 10, T)), G, replace = TRUE)
  treat <- as.numeric(t >= adopt[i])
  yd <- y + treat
  # The inputs are built once: R's copies of them are no part of the routines' time.
  y_mat <- matrix(y); state <- matrix(1, n); x_mat <- matrix(x); none <- matrix(0, n, 0); FE <- cbind(i, t)
  list(
    fLPPanel_cpp = function(th)
      fLPPanel_cpp(y_mat, state, x_mat, none, FE, i, t, H, 2, 1, FALSE, 1, th, FALSE),
    fLPDID_cpp = function(th)
      fLPDID_cpp(yd, treat, none, i, t, i, min(3, T %/% 4), H, FALSE, 0, 0, FALSE, FALSE, th, FALSE))
}

sizes <- list(
  small = list(var = list(T = 84, N = 4, p = 2, H = 10, nboot = 100), lp = list(T = 200, H = 2),
               panel = list(G = 30, T = 20, H = 2)),
  large = list(var = list(T = 200, N = 3, p = 4, H = 20, nboot = 20000), lp = list(T = 5000, H = 40),
               panel = list(G = 2000, T = 100, H = 20)))
if (small_only) sizes$large <- NULL
if (large_only) sizes$small <- NULL

load_avg <- function() scan("/proc/loadavg", what = "", n = 1, quiet = TRUE)
cat(sprintf("%d cores; %s; load average at start %s\n", cores,
            if (busy) "4 busy background R processes" else "no added load", load_avg()))
cat(sprintf("%-6s %-24s %11s %11s %7s %9s\n", "job", "routine", "1 thread", "all cores", "ratio",
            "% linear"))
for (size in names(sizes)) {
  s <- sizes[[size]]
  jobs <- c(do.call(var_jobs, c(list(label = size), s$var)), do.call(lp_jobs, s$lp),
            do.call(panel_jobs, s$panel))
  if (!is.null(only)) jobs <- jobs[intersect(names(jobs), only)]
  for (name in names(jobs)) {
    f <- jobs[[name]]
    t <- time_pair(f)
    t1 <- t[1]; tn <- t[2]
    fmt <- function(x) if (x < 0.01) sprintf("%8.3f ms", 1e3 * x) else sprintf("%8.3f s ", x)
    cat(sprintf("%-6s %-24s %11s %11s %7.2f %8.0f%%\n", size, name, fmt(t1), fmt(tn), tn / t1,
                100 * t1 / tn / cores))
  }
}
cat(sprintf("load average at end %s\n", load_avg()))
