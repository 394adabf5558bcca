test_that("fWoldIRF equals powers of the companion matrix", {
  cases <- list(c(N = 2, p = 1, H = 5), c(N = 2, p = 2, H = 8), c(N = 3, p = 4, H = 12))
  for (k in seq_along(cases)) {
    cs <- cases[[k]]
    beta <- random_var_beta(cs[["N"]], cs[["p"]], c = 1, seed = 10 + k, scale = 1.2)
    A1 <- t(beta[2:(cs[["N"]] + 1), ])
    expect_false(isSymmetric(A1))
    fit <- list(beta = beta, residuals = matrix(0, 3, cs[["N"]]), sigma = diag(cs[["N"]]),
                p = cs[["p"]], c = 1L, n_exog = 0L)
    wold <- fWoldIRF(fit, cs[["H"]])
    expect_equal(dim(wold), c(cs[["N"]], cs[["N"]], cs[["H"]] + 1), info = paste("case", k))
    expect_equal(wold, wold_by_powers_r(beta, 1, cs[["p"]], cs[["H"]]), tolerance = 1e-12,
                 info = paste("case", k))
    # slice 1 is A_1 (row = variable), not the lag block as stored in beta
    expect_equal(wold[, , 2], A1, info = paste("case", k))
  }
})

test_that("a univariate AR(2) gives the psi weights of ARMAtoMA", {
  fit <- fVAR(matrix(as.numeric(lh), ncol = 1), 2, 1)
  wold <- fWoldIRF(fit, 15)
  ar <- fit$beta[2:3, 1]
  expect_equal(as.vector(wold), c(1, ARMAtoMA(ar = ar, lag.max = 15)), tolerance = 1e-13)
})

test_that("horizon 0 is the identity and intercept and exogenous rows are ignored", {
  beta_x <- random_var_beta(3, 2, c = 1, n_exog = 2, seed = 4)
  base <- list(residuals = matrix(0, 2, 3), sigma = diag(3), p = 2L)
  w0 <- fWoldIRF(c(list(beta = beta_x, c = 1L, n_exog = 2L), base), 0)
  expect_identical(w0, array(diag(3), c(3, 3, 1)))
  w_x <- fWoldIRF(c(list(beta = beta_x, c = 1L, n_exog = 2L), base), 6)
  w_plain <- fWoldIRF(c(list(beta = beta_x[2:7, ], c = 0L, n_exog = 0L), base), 6)
  expect_identical(w_x, w_plain)
})

test_that("the intercept flag is honoured: c = 1 skips a non-zero first row", {
  beta <- random_var_beta(2, 2, c = 1, seed = 5)
  beta[1, ] <- c(0.9, -0.6)
  fit <- list(beta = beta, residuals = matrix(0, 2, 2), sigma = diag(2), p = 2L, c = 1L,
              n_exog = 0L)
  expect_equal(fWoldIRF(fit, 4), wold_by_powers_r(beta, 1, 2, 4), tolerance = 1e-13)
  # reading the intercept as the first lag row would give different responses
  expect_false(isTRUE(all.equal(fWoldIRF(fit, 4), wold_by_powers_r(beta, 0, 2, 4))))
})

test_that("fWoldIRF requires all six list elements and reports the library's errors", {
  fit <- fVAR(simulate_var1(40, diag(c(0.5, 0.2)), seed = 6), 1, 1)
  for (drop in c("beta", "residuals", "sigma", "p", "c", "n_exog")) {
    expect_error(fWoldIRF(fit[setdiff(names(fit), drop)], 3),
                 sprintf("Index out of bounds: [index='%s'].", drop), fixed = TRUE)
  }
  short <- fit
  short$p <- 3L
  expect_error(fWoldIRF(short, 3), "Mat::rows(): indices out of bounds or incorrectly used",
               fixed = TRUE)
  expect_error(fWoldIRF(fit, -1), "Cube::slice(): index out of bounds", fixed = TRUE)
})

test_that("negative horizons and lag orders are refused before any allocation", {
  # horizon -5 on one variable once asked for a cube of 2^32 - 4 slices (34 GB)
  fit1 <- fVAR(matrix(rnorm(50), 50, 1), 1, 1)
  cube_error <- "Cube::init(): requested size is too large; suggest to enable ARMA_64BIT_WORD"
  for (h in c(-5L, -.Machine$integer.max, NA_integer_)) {
    e <- condition_of(fWoldIRF(fit1, h))
    expect_s3_class(e, "std::logic_error")
    expect_equal(conditionMessage(e), cube_error, info = h)
  }
  for (p in c(-1L, NA_integer_)) {
    bad <- fit1
    bad$p <- p
    expect_error(fWoldIRF(bad, 3), "Mat::init(): requested size is too large; suggest to enable ARMA_64BIT_WORD",
                 fixed = TRUE)
  }
  # a huge order with a short beta fails on its rows, not on a gigabyte work matrix
  huge <- fit1
  huge$p <- 1000000000L
  expect_error(fWoldIRF(huge, 3), "Mat::rows(): indices out of bounds or incorrectly used", fixed = TRUE)
})
