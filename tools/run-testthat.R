# Runs the testthat suite against the installed package and writes "passed failed" to the file named
# by the first argument.
args <- commandArgs(TRUE)
suppressPackageStartupMessages({
  library(testthat)
  library(quorVex)
})
res <- test_dir("tests/testthat", reporter = ProgressReporter$new(show_praise = FALSE),
                stop_on_failure = FALSE, load_package = "none")
df <- as.data.frame(res)
passed <- sum(df$passed)
failed <- sum(df$failed) + sum(df$error)
cat(sprintf("testthat: %d passed, %d failed, %d skipped\n", passed, failed, sum(df$skipped)))
writeLines(sprintf("%d %d", passed, failed), args[1])
