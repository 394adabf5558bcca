# The jobs of bench/threads.R and bench/ceiling.R: each a closure of the thread count, built once, so
# that R's own work (simulating data, building matrices) is no part of the time of a call. Also the
# two scripts' shared helpers.

# The routines named by an argument --only=name,name, or NULL for every routine.
only_routines <- function(args) {
  only_arg <- grep("^--only=", args, value = TRUE)
  if (length(only_arg)) strsplit(sub("^--only=", "", only_arg[1]), ",")[[1]] else NULL
}

# The machine's load average over the last minute, as printed beside the tables.
load_avg <- function() scan("/proc/loadavg", what = "", n = 1, quiet = TRUE)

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

# The jobs of one size, by routine name.
build_jobs <- function(size) {
  s <- sizes[[size]]
  c(do.call(var_jobs, c(list(label = size), s$var)), do.call(lp_jobs, s$lp), do.call(panel_jobs, s$panel))
}
