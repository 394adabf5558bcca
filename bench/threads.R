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
# The load of the machine while it ran is printed with the table: read the ratios against it, and
# the large jobs' "% linear" against what the machine allows them (Rscript bench/ceiling.R).
suppressPackageStartupMessages(library(quorVex))

args <- commandArgs(trailingOnly = TRUE)
busy <- "--busy" %in% args
small_only <- "--small-only" %in% args
large_only <- "--large-only" %in% args
cores <- parallel::detectCores()
# The jobs live beside this script.
script_dir <- dirname(sub("^--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE)[1]))
source(file.path(script_dir, "jobs.R"))
only <- only_routines(args)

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

if (small_only) sizes$large <- NULL
if (large_only) sizes$small <- NULL

cat(sprintf("%d cores; %s; load average at start %s\n", cores,
            if (busy) "4 busy background R processes" else "no added load", load_avg()))
cat(sprintf("%-6s %-24s %11s %11s %7s %9s\n", "job", "routine", "1 thread", "all cores", "ratio",
            "% linear"))
for (size in names(sizes)) {
  jobs <- build_jobs(size)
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
