# Percentile bands of draw cubes.

test_that("fGetBands equals quantile(type = 7) for every element", {
  set.seed(21)
  for (n in c(1, 2, 10, 11, 501)) {
    draws <- array(rnorm(3 * 2 * n), c(3, 2, n))
    for (conf in c(0.5, 68, 90, 100)) {
      b <- fGetBands(draws, conf)
      expect_named(b, c("upper", "lower", "median"))
      q <- function(pr) apply(draws, 1:2, quantile, probs = pr, type = 7, names = FALSE)
      info <- sprintf("n = %d, conf = %g", n, conf)
      expect_equal(b$upper, q(0.5 + conf / 200), tolerance = 1e-12, info = info)
      expect_equal(b$lower, q(0.5 - conf / 200), tolerance = 1e-12, info = info)
      expect_equal(b$median, q(0.5), tolerance = 1e-12, info = info)
    }
  }
})

test_that("the hand-computed percentile cases hold", {
  v <- array(c(4, 1, 3, 2), c(1, 1, 4))
  expect_equal(fGetBands(v, 100)$upper, matrix(4))
  expect_equal(fGetBands(v, 100)$lower, matrix(1))
  expect_equal(fGetBands(v, 50)$median, matrix(2.5))
  ten <- array(c(10, 9, 8, 7, 6, 5, 4, 3, 2, 1), c(1, 1, 10))
  expect_equal(fGetBands(ten, 90)$upper, matrix(9 * 0.45 + 10 * 0.55), tolerance = 1e-12)
})

test_that("fGetBands refuses levels outside (0, 100] and cubes without slices", {
  draws <- array(rnorm(8), c(2, 2, 2))
  for (conf in list(0, -5, 100.5, NaN, NA_real_)) {
    expect_error(fGetBands(draws, conf), "fGetBands: 'conf' must be in (0, 100].", fixed = TRUE)
  }
  expect_error(fGetBands(array(0, c(2, 2, 0)), 90), "fGetBands: 'draw_cube' has no slices (no draws).",
               fixed = TRUE)
})

test_that("non-finite draws are ordered after every number and never break the selection", {
  set.seed(5)
  draws <- array(rnorm(4 * 1000), c(2, 2, 1000))
  draws[1, 1, seq(1, 1000, by = 3)] <- NaN
  draws[2, 1, 1:10] <- Inf
  draws[1, 2, 1:10] <- -Inf
  draws[2, 2, ] <- NA
  b <- fGetBands(draws, 100)
  finite_11 <- draws[1, 1, !is.nan(draws[1, 1, ])]
  expect_equal(b$lower[1, 1], min(finite_11))
  expect_true(is.nan(b$upper[1, 1]))
  expect_equal(b$upper[2, 1], Inf)
  expect_equal(b$lower[1, 2], -Inf)
  expect_true(all(is.na(c(b$upper[2, 2], b$lower[2, 2], b$median[2, 2]))))
})

test_that("neighbouring rows keep their own numbers and NaNs when read together", {
  # 35 rows: the band loop reads several neighbouring rows per pass over the draws, with a partial
  # last group; the NaNs of one row must not leak into the order statistics of another.
  set.seed(8)
  draws <- array(rnorm(7 * 5 * 301), c(7, 5, 301))
  draws[1, 1, seq(1, 301, by = 2)] <- NaN
  draws[3, 1, ] <- NaN
  draws[2, 2, 7] <- NaN
  draws[7, 5, 1:300] <- NaN
  nan_last <- function(x, pr) {
    s <- sort(x, na.last = TRUE)
    h <- (length(s) - 1) * pr + 1
    lo <- floor(h)
    if (h == lo) s[lo] else s[lo] + (h - lo) * (s[lo + 1] - s[lo])
  }
  for (conf in c(68, 90)) {
    b <- fGetBands(draws, conf)
    for (pr in c(0.5 + conf / 200, 0.5 - conf / 200, 0.5)) {
      expected <- apply(draws, 1:2, nan_last, pr = pr)
      got <- switch(as.character(pr), `0.5` = b$median, if (pr > 0.5) b$upper else b$lower)
      expect_equal(got, expected, tolerance = 1e-12, info = sprintf("conf %g, level %g", conf, pr))
    }
  }
})
