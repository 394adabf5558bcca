# Time of fLPPanel_cpp on 1e6 rows (5,000 units x 200 periods, unit and time effects, one shock,
# p_max = 2, H = 20, unit-clustered CR1), on one thread and on all cores, against fixest::feols run per
# horizon on the same design (when fixest is installed; it is on CRAN), on a mid-sized panel (against
# another build when QUORVEX_BASE_LIB names its library), and on a weakly connected unbalanced panel. Peak memory is read from the process's high-water mark.
# Run: Rscript bench/panel_lp.R (with quorVex installed).
suppressPackageStartupMessages(library(quorVex))

memory_kb <- function(field) {
  line <- grep(paste0("^", field, ":"), readLines("/proc/self/status"), value = TRUE)
  as.numeric(gsub("[^0-9]", "", line))
}

set.seed(1)
G <- 5000; T <- 200; n <- G * T; H <- 20; p_max <- 2
i <- rep(seq_len(G), each = T)
t <- rep(seq_len(T), G)
x <- rnorm(n)
y <- rnorm(G)[i] + rnorm(T)[t] + 0.5 * x + rnorm(n)
for (k in 2:T) {  # an outcome with persistence, row order within units is time order
  rows <- which(t == k)
  y[rows] <- y[rows] + 0.3 * y[rows - 1]
}
Y <- matrix(y); S <- matrix(1, n); X <- matrix(x); W <- matrix(0, n, 0); FE <- cbind(i, t)
data_mb <- (object.size(Y) + object.size(X) + object.size(S) + object.size(FE) + 2 * object.size(i)) / 2^20

run <- function(nthreads) fLPPanel_cpp(Y, S, X, W, FE, i, t, H, p_max, 1, FALSE, 1, nthreads, FALSE)
invisible(gc())
rss_before <- memory_kb("VmRSS")
t1 <- system.time(r1 <- run(1))[["elapsed"]]
peak_mb <- (memory_kb("VmHWM") - rss_before) / 1024
t_all <- system.time(r_all <- run(0))[["elapsed"]]
stopifnot(identical(r1, r_all), all(r1$status == 0L))
cat(sprintf("fLPPanel_cpp, %d rows, H = %d, p_max = %d, unit and time effects:\n", n, H, p_max))
cat(sprintf("  one thread:  %6.2f s (%.3f s per horizon)\n", t1, t1 / (H + 1)))
cat(sprintf("  all cores:   %6.2f s (%d threads)\n", t_all, max(1L, parallel::detectCores() - 1L)))
cat(sprintf("  peak memory above the data: %.0f MB on one thread (data %.0f MB)\n", peak_mb, data_mb))

if (requireNamespace("fixest", quietly = TRUE)) {
  fixest::setFixest_nthreads(1)
  shift <- function(v, k) {  # within units by time code; rows are sorted by unit and time
    out <- rep(NA_real_, n)
    src <- seq_len(n) + k
    ok <- t + k >= 1 & t + k <= T
    out[ok] <- v[src[ok]]
    out
  }
  d <- data.frame(i, t, x, yl1 = shift(y, -1), xl1 = shift(x, -1), yl2 = shift(y, -2), xl2 = shift(x, -2))
  horizons <- c(0, 5, 10, 15, 20)
  t_fixest <- 0
  for (h in horizons) {
    d$lead <- shift(y, h)
    f <- switch(as.character(min(h, p_max)), "0" = lead ~ x | i + t, "1" = lead ~ x + yl1 + xl1 | i + t,
                lead ~ x + yl1 + xl1 + yl2 + xl2 | i + t)
    t_fixest <- t_fixest + system.time(fit <- fixest::feols(f, d, cluster = ~i, notes = FALSE))[["elapsed"]]
    stopifnot(abs(coef(fit)[["x"]] - r1$estimate[h + 1, 1]) < 1e-6,
              abs(fixest::se(fit)[["x"]] / r1$SE[h + 1, 1] - 1) < 1e-4)
  }
  per_h <- t_fixest / length(horizons)
  cat(sprintf("fixest::feols per horizon (one thread, horizons %s): %.3f s\n",
              paste(horizons, collapse = ", "), per_h))
  cat(sprintf("  ratio fLPPanel_cpp / feols per horizon, one thread: %.2f\n", (t1 / (H + 1)) / per_h))
} else {
  cat("fixest is not installed (it is on CRAN): the comparison with fixest::feols is skipped.\n")
}

# A mid-sized call (1,000 units x 60 periods, unit and time effects, H = 8, p_max = 2, unit-clustered
# CR1, one thread): the median of 40 timed calls. With QUORVEX_BASE_LIB naming the library of another
# build, both builds are timed in fresh processes, taking turns three times, and the fastest median of
# each is shown.
mid_call <- quote({
  set.seed(3)
  G <- 1000; T <- 60; n <- G * T
  i <- rep(seq_len(G), each = T); t <- rep(seq_len(T), G)
  x <- rnorm(n); y <- rnorm(G)[i] + rnorm(T)[t] + 0.5 * x + rnorm(n)
  Y <- matrix(y); S <- matrix(1, n); X <- matrix(x); W <- matrix(0, n, 0); FE <- cbind(i, t)
  call <- function() fLPPanel_cpp(Y, S, X, W, FE, i, t, 8, 2, 1, FALSE, 1, 1, FALSE)
  for (k in 1:5) call()
  median(replicate(40, system.time(call())[["elapsed"]]))
})
mid_label <- "fLPPanel_cpp, 1,000 units x 60 periods, H = 8, p_max = 2, CR1 by unit, one thread"
base_lib <- Sys.getenv("QUORVEX_BASE_LIB")
if (nzchar(base_lib)) {
  time_in <- function(lib) {
    script <- tempfile(fileext = ".R")
    writeLines(c(sprintf("suppressPackageStartupMessages(library(quorVex, lib.loc = %s))", deparse(lib)),
                 sprintf("cat(%s)", paste(deparse(mid_call), collapse = "\n"))), script)
    as.numeric(system2(file.path(R.home("bin"), "Rscript"), script, stdout = TRUE))
  }
  this_lib <- dirname(find.package("quorVex"))
  rounds <- replicate(3, c(this = time_in(this_lib), base = time_in(base_lib)))
  best <- apply(rounds, 1, min)
  cat(sprintf("%s: %.3f s (median; fastest of 3 processes)\n", mid_label, best[["this"]]))
  cat(sprintf("  the build in %s: %.3f s (ratio %.2f)\n", base_lib, best[["base"]], best[["this"]] / best[["base"]]))
} else {
  cat(sprintf("%s: %.3f s (median)\n", mid_label, eval(mid_call)))
}

# Weakly connected unbalanced panel: 20,000 units observed over windows of 8 to 14 periods whose starts
# drift over 1,000 periods, so unit and time effects are linked only through short overlaps.
set.seed(2)
G2 <- 20000
start <- sort(sample.int(990, G2, replace = TRUE))
len <- sample(8:14, G2, replace = TRUE)
i2 <- rep(seq_len(G2), len)
t2 <- unlist(lapply(seq_len(G2), function(g) start[g] + seq_len(len[g]) - 1L))
n2 <- length(i2)
x2 <- 1e-3 * rnorm(n2)
y2 <- 1e4 * (rnorm(G2)[i2] + rnorm(1100)[t2] + 500 * x2 + rnorm(n2))
t_weak <- system.time(r2 <- fLPPanel_cpp(matrix(y2), matrix(1, n2), matrix(x2), matrix(0, n2, 0),
                                         cbind(i2, t2), i2, t2, 10, 1, 1, FALSE, 1, 1, FALSE))[["elapsed"]]
cat(sprintf("weakly connected panel, %d rows, %d units, H = 10, one thread: %.2f s; converged at %d of 11 horizons\n",
            n2, G2, t_weak, sum(r2$converged)))
if (requireNamespace("fixest", quietly = TRUE)) {
  dw <- data.frame(y2, x2, i2, t2)
  # fixest's default demeaning tolerance (1e-6) leaves about 3e-5 here; 1e-10 is needed to compare.
  fit <- fixest::feols(y2 ~ x2 | i2 + t2, dw, cluster = ~i2, notes = FALSE, fixef.tol = 1e-10,
                       fixef.iter = 100000)
  cat(sprintf("  horizon 0 against feols (fixef.tol = 1e-10): relative difference %.1e (estimate), %.1e (standard error)\n",
              abs(r2$estimate[1, 1] / coef(fit)[["x2"]] - 1), abs(r2$SE[1, 1] / fixest::se(fit)[["x2"]] - 1)))
}
