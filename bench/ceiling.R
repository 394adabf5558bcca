# What the machine itself gives when every core is busy: one-thread time of a job alone, and its time
# when `cores` separate R processes run it at once (no threads shared, nothing to wait for). The copies'
# throughput is the share of linear scaling that even a perfectly balanced region could reach on this
# machine; read the "% linear" column of bench/threads.R against it. On machines whose cores differ in
# speed or slow down under load (shared or virtual cores, power limits) it is well below 100%.
# Run: Rscript bench/ceiling.R
suppressPackageStartupMessages(library(quorVex))
cores <- parallel::detectCores()

job <- quote({
  suppressPackageStartupMessages(library(quorVex))
  set.seed(1)
  N <- 3; T <- 200
  A <- diag(0.5, N); A[lower.tri(A)] <- 0.1
  y <- matrix(0, T, N)
  for (t in 2:T) y[t, ] <- A %*% y[t - 1, ] + rnorm(N)
  fit <- fVAR(y, 4, 1)
  f <- function() fBootstrapChol(y, fit, 5000, 20, 90, 68, "residual", NULL, 1, FALSE)
  f()
  start <- as.numeric(Sys.getenv("QUORVEX_CEILING_START", "0"))
  while (as.numeric(Sys.time()) < start) Sys.sleep(0.01)  # all copies start together
  times <- vapply(1:5, function(i) system.time(f())[["elapsed"]], numeric(1))
  cat(median(times), "\n")
})

run_copies <- function(k) {
  script <- tempfile(fileext = ".R")
  writeLines(deparse(job), script)
  outs <- replicate(k, tempfile())
  start <- as.numeric(Sys.time()) + 3
  env <- c(sprintf("QUORVEX_CEILING_START=%.3f", start), sprintf("R_LIBS=%s", paste(.libPaths(), collapse = ":")))
  for (o in outs) system2(file.path(R.home("bin"), "Rscript"), script, stdout = o, env = env, wait = FALSE)
  while (!all(file.exists(outs) & file.size(outs) > 0)) Sys.sleep(0.2)
  Sys.sleep(0.2)
  vapply(outs, function(o) as.numeric(readLines(o)[1]), numeric(1))
}

alone <- run_copies(1)
together <- run_copies(cores)
cat(sprintf("recursive bootstrap, 5,000 draws, one thread: alone %.3f s; %d copies at once %.3f s each (median, range %.3f-%.3f)\n",
            alone, cores, median(together), min(together), max(together)))
# The copies' throughput against `cores` copies of the fastest one: what a perfectly balanced region
# reaches against a one-thread time measured on the fastest core, and against the lone run.
cat(sprintf("machine ceiling: %.0f%% of linear scaling against the fastest core's time, %.0f%% against the lone run's\n",
            100 * mean(min(together) / together), 100 * mean(alone / together)))
