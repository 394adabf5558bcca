# Source-level rules for parallel code: every region states its thread count, and nothing changes the
# OpenMP runtime's global thread setting (which would persist in the R session).
src_dir <- function() {
  candidates <- c(test_path("..", "..", "src"),
                  file.path(test_path("..", "..", ".."), "00_pkg_src", "quorVex", "src"))
  hit <- candidates[dir.exists(candidates)]
  if (length(hit) == 0) NULL else hit[1]
}

test_that("every parallel region carries num_threads and no code sets the global count", {
  dir <- src_dir()
  skip_if(is.null(dir), "package sources not available")
  files <- list.files(dir, pattern = "\\.(cpp|h)$", recursive = TRUE, full.names = TRUE)
  expect_gt(length(files), 0)
  for (f in files) {
    text <- paste(readLines(f, warn = FALSE), collapse = "\n")
    text <- gsub("\\\\\n", " ", text)  # join continued pragma lines
    lines <- strsplit(text, "\n", fixed = TRUE)[[1]]
    regions <- grep("#\\s*pragma\\s+omp\\s+parallel", lines, value = TRUE)
    expect_true(all(grepl("num_threads\\(", regions)), info = f)
    expect_false(any(grepl("omp_set_num_threads", lines)), info = f)
  }
})
