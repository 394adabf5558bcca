# The moving-block sampler, through fMBBVAR.

test_that("a resample equals the one rebuilt in R from the same seed, and R's stream moves by nblocks", {
  set.seed(2)
  U <- matrix(rnorm(100 * 3), 100, 3)
  Z <- cbind(ifelse(runif(100) < 0.4, 0, rnorm(100, 1)), rnorm(100))
  cases <- list(list(bs = 0, l = 16), list(bs = 7, l = 7), list(bs = 1, l = 1), list(bs = 100, l = 100),
                list(bs = -3, l = 16))
  for (case in cases) {
    for (with_z in c(TRUE, FALSE)) {
      info <- sprintf("blocksize %d, proxy %s", case$bs, with_z)
      zz <- if (with_z) Z
      set.seed(40); got <- fMBBVAR(U, 2, case$bs, zz); after <- runif(1)
      set.seed(40); ref <- mbb_r(U, case$bs, zz); after_ref <- runif(1)
      expect_equal(ref$l, case$l)
      expect_named(got, c("eps_boot", "M_boot"))
      expect_equal(got$eps_boot, ref$eps_boot, tolerance = 1e-13, info = info)
      expect_equal(got$M_boot, ref$M_boot, tolerance = 1e-13, info = info)
      expect_identical(after, after_ref, info = info)
    }
  }
})

test_that("block length T and 1 give their closed forms", {
  set.seed(3)
  U <- matrix(rnorm(60 * 2), 60, 2)
  z <- ifelse(runif(60) < 0.5, 0, rnorm(60, 2))
  Z <- cbind(z, 0)
  # one block, one start: residuals demeaned to exactly zero rows, non-zero proxy at its overall mean
  whole <- fMBBVAR(U, 1, 60, Z)
  expect_equal(whole$eps_boot, matrix(0, 60, 2), tolerance = 1e-13)
  nz <- z != 0
  expect_equal(whole$M_boot[nz, 1], rep(mean(z[nz]), sum(nz)), tolerance = 1e-13)
  expect_true(all(whole$M_boot[!nz, 1] == 0))
  expect_true(all(whole$M_boot[, 2] == 0))  # a column of zeros stays zero
  # iid resampling of demeaned rows; proxy values keep their values
  set.seed(8); one <- fMBBVAR(U, 1, 1, Z)
  set.seed(8); idx <- pmin(59, trunc(runif(60, 0, 32767) * (60 / 32767))) + 1
  expect_equal(one$eps_boot, sweep(U[idx, ], 2, colMeans(U)), tolerance = 1e-13)
  expect_identical(one$M_boot, unname(Z[idx, ]))
})

test_that("p plays no part, and without a proxy M_boot is a 0 x 0 matrix", {
  U <- matrix(rnorm(50 * 2), 50, 2)
  set.seed(1); a <- fMBBVAR(U, 1, 0)
  set.seed(1); b <- fMBBVAR(U, 9, 0)
  expect_identical(a, b)
  expect_identical(dim(a$M_boot), c(0L, 0L))
  expect_equal(mbb_r(U, 0)$l, 13)  # T = 50
})

test_that("a NaN in a proxy column spreads to its non-zero entries and leaves its zeros", {
  set.seed(4)
  U <- matrix(rnorm(40), 40, 1)
  z <- ifelse(runif(40) < 0.5, 0, rnorm(40))
  z[7] <- NaN
  got <- fMBBVAR(U, 1, 5, matrix(z))$M_boot
  expect_true(all(is.nan(got[got != 0 | is.na(got)])))
  expect_true(any(got == 0, na.rm = TRUE))
})

test_that("sizes the sampler cannot use stop the call before anything is sized or drawn", {
  U <- matrix(rnorm(20), 10, 2)
  U29 <- matrix(rnorm(58), 29, 2)
  cases <- list(
    list(quote(fMBBVAR(matrix(0, 10, 0), 1, 2)), "at least one row and one column, got 10 x 0"),
    list(quote(fMBBVAR(matrix(0, 0, 2), 1, 0)), "at least one row and one column, got 0 x 2"),
    list(quote(fMBBVAR(U, 1, 11)), "between 1 and the 10 rows being resampled, got 11"),
    list(quote(fMBBVAR(U, 1, 2147483647L)), "got 2147483647"),
    list(quote(fMBBVAR(U[1:5, ], 1, 0)), "between 1 and the 5 rows being resampled, got 8"),
    list(quote(fMBBVAR(U, 1, 3, matrix(1, 9, 1))), "Mat::rows(): indices out of bounds or incorrectly used"),
    list(quote(fMBBVAR(U29, 1, 4, matrix(0, 29, 0))), "needs a proxy with at least one column (Z = NULL for none), got 29 x 0"))
  for (case in cases) {
    res <- seed_untouched_by_error(eval(case[[1]]))
    expect_s3_class(res$error, "error")
    expect_match(conditionMessage(res$error), case[[2]], fixed = TRUE, info = deparse(case[[1]]))
    expect_true(res$untouched, info = deparse(case[[1]]))
  }
})
