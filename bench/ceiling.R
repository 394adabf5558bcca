# What the machine itself gives when every core is busy: for each large job of bench/threads.R, its
# one-thread time alone, and its time when `cores` separate R processes run it at once (no threads
# shared, nothing to wait for). Where `taskset` exists, the lone run moves from core to core, so that
# the cores' own speeds show. The copies' summed throughput bounds what even a perfectly balanced
# region could reach on this machine; read bench/threads.R against it. On machines whose cores differ
# in speed or slow down under load (shared or virtual cores, power limits) that bound is well below
# linear scaling against the fastest core, and lowest for jobs that stream memory.
# Run: Rscript bench/ceiling.R [--only=name,name]   (about 40 s per routine)
suppressPackageStartupMessages(library(quorVex))
cores <- parallel::detectCores()
args <- commandArgs(trailingOnly = TRUE)
script_dir <- dirname(sub("^--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE)[1]))
jobs_file <- normalizePath(file.path(script_dir, "jobs.R"))
source(jobs_file)

# One copy: builds the large jobs, warms the routine up, waits for the common start, then calls it on
# one thread and prints its time per call: for at least 3 s; or, told to move, for at least 1 s on each
# core in turn (R's thread pinned there), one time per core.
copy <- quote({
  suppressPackageStartupMessages(library(quorVex))
  source(Sys.getenv("QUORVEX_CEILING_JOBS"))
  f <- build_jobs("large")[[Sys.getenv("QUORVEX_CEILING_ROUTINE")]]
  f(1)
  start <- as.numeric(Sys.getenv("QUORVEX_CEILING_START"))
  while (as.numeric(Sys.time()) < start) Sys.sleep(0.01)  # all copies start together
  per_call <- function(seconds) {
    calls <- 0L
    t0 <- proc.time()[["elapsed"]]
    repeat {
      f(1)
      calls <- calls + 1L
      spent <- proc.time()[["elapsed"]] - t0
      if (spent >= seconds && calls >= 3L) break
    }
    spent / calls
  }
  if (nzchar(Sys.getenv("QUORVEX_CEILING_MOVE"))) {
    times <- vapply(seq_len(parallel::detectCores()) - 1L, function(core) {
      system2("taskset", c("-p", "-c", core, Sys.getpid()), stdout = FALSE)
      f(1)
      per_call(1)
    }, numeric(1))
    cat(times, "\n")
  } else {
    cat(per_call(3), "\n")
  }
})
script <- tempfile(fileext = ".R")
writeLines(deparse(copy), script)

run_copies <- function(routine, k, move = FALSE) {
  outs <- replicate(k, tempfile())
  start <- as.numeric(Sys.time()) + 6  # time for every copy to build its jobs
  env <- c(sprintf("QUORVEX_CEILING_START=%.3f", start), sprintf("QUORVEX_CEILING_JOBS=%s", jobs_file),
           sprintf("QUORVEX_CEILING_ROUTINE=%s", routine),
           sprintf("QUORVEX_CEILING_MOVE=%s", if (move) "1" else ""),
           sprintf("R_LIBS=%s", paste(.libPaths(), collapse = ":")))
  for (o in outs) system2(file.path(R.home("bin"), "Rscript"), script, stdout = o, env = env, wait = FALSE)
  while (!all(file.exists(outs) & file.size(outs) > 0)) Sys.sleep(0.2)
  Sys.sleep(0.2)
  unlist(lapply(outs, function(o) scan(o, quiet = TRUE)))
}
can_move <- nzchar(Sys.which("taskset"))

routines <- names(build_jobs("large"))
only <- only_routines(args)
if (!is.null(only)) routines <- intersect(routines, only)
fmt <- function(x) if (x < 0.01) sprintf("%.3f ms", 1e3 * x) else sprintf("%.3f s", x)
cat(sprintf("%d cores; load average at start %s\n", cores, load_avg()))
# The copies' summed throughput gives the best time per call that a perfectly balanced region on all
# cores could reach here: compare the "all cores" column of bench/threads.R with it. Its share of
# linear scaling is shown against the lone run on the fastest and on the slowest core: bench/threads.R
# measures its one-thread time on whichever core R's thread runs.
cat(sprintf("%-24s %18s %26s %10s %21s\n", "routine", "alone (per core)", "copies at once (range)",
            "best, all", "% linear (fast-slow)"))
for (routine in routines) {
  alone <- run_copies(routine, 1, move = can_move)
  together <- run_copies(routine, cores)
  best <- 1 / sum(1 / together)
  share <- 100 * range(alone) / (best * cores)
  cat(sprintf("%-24s %18s %26s %10s %21s\n", routine,
              if (length(alone) > 1) sprintf("%s-%s", fmt(min(alone)), fmt(max(alone))) else fmt(alone),
              sprintf("%s (%s-%s)", fmt(median(together)), fmt(min(together)), fmt(max(together))),
              fmt(best), sprintf("%.0f-%.0f%%", share[1], share[2])))
}
cat(sprintf("load average at end %s\n", load_avg()))
