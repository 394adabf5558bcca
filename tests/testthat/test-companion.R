test_that("companion layout for N = 2, p = 2, c = 1 skips the intercept row", {
  beta <- rbind(c(9, -9), matrix(c(0.5, 0.1, 0.2, 0.3, -0.2, 0.4, 0.05, 0.1), 4, 2, byrow = TRUE))
  res <- fCompanionMatrix(beta, 1, 2)
  expect_named(res, c("comp", "N"))
  expect_identical(res$N, 2L)
  expected <- rbind(t(beta[2:5, ]), c(1, 0, 0, 0), c(0, 1, 0, 0))
  expect_identical(res$comp, expected)
  expect_equal(res$comp, companion_r(beta, 1, 2))
  # exogenous rows after the lag blocks change nothing
  expect_identical(fCompanionMatrix(rbind(beta, c(4, 4), c(-3, 8)), 1, 2)$comp, expected)
  # c = 0 reads the first row as the first lag row
  expect_identical(fCompanionMatrix(beta[1:4, ], 0, 2)$comp,
                   rbind(t(beta[1:4, ]), c(1, 0, 0, 0), c(0, 1, 0, 0)))
})

test_that("the stability report gives the largest modulus of the companion eigenvalues", {
  cases <- list(list(N = 2, p = 2, seed = 1, scale = 1.5), list(N = 3, p = 3, seed = 2, scale = 2.5),
                list(N = 1, p = 4, seed = 3, scale = 3), list(N = 4, p = 1, seed = 4, scale = 6))
  for (cs in cases) {
    beta <- random_var_beta(cs$N, cs$p, c = 1, n_exog = 1, seed = cs$seed, scale = cs$scale)
    modulus <- max(Mod(eigen(companion_r(beta, 1, cs$p), only.values = TRUE)$values))
    out <- capture.output(fCheckStability(list(beta = beta, p = cs$p, c = 1L)))
    expect_equal(out[1], paste0("Maximum eigenvalue (modulus): ", format(modulus, digits = 6)))
    verdict <- if (modulus < 1) "The VAR is stable (all |lambda_i| < 1)." else
      "The VAR is unstable (at least one |lambda_i| >= 1)."
    expect_equal(out[2], verdict)
  }
})

test_that("the printed lines: six significant digits, and a modulus of 1 counts as unstable", {
  report <- function(b, c = 0L) {
    capture.output(fCheckStability(list(beta = matrix(b, ncol = 1), p = 1L, c = c)))
  }
  stable <- "The VAR is stable (all |lambda_i| < 1)."
  unstable <- "The VAR is unstable (at least one |lambda_i| >= 1)."
  expect_equal(report(0.5), c("Maximum eigenvalue (modulus): 0.5", stable))
  expect_equal(report(c(7, 0.8765432), 1L), c("Maximum eigenvalue (modulus): 0.876543", stable))
  expect_equal(report(1), c("Maximum eigenvalue (modulus): 1", unstable))
  expect_equal(report(-1.2), c("Maximum eigenvalue (modulus): 1.2", unstable))
  # a rotation by 0.6 rad scaled by 0.9: the complex pair has modulus 0.9 exactly
  A <- 0.9 * matrix(c(cos(0.6), sin(0.6), -sin(0.6), cos(0.6)), 2, 2)
  out <- capture.output(fCheckStability(list(beta = t(A), p = 1L, c = 0L)))
  expect_equal(out, c("Maximum eigenvalue (modulus): 0.9", stable))
  capture.output(value <- fCheckStability(list(beta = matrix(0.5), p = 1L, c = 0L)))
  expect_null(value)
})

test_that("the intercept flag comes before the lag order", {
  # y_t = 5 + 0.5 y_{t-1} + 0.3 y_{t-2}: roots of z^2 - 0.5 z - 0.3
  beta <- matrix(c(5, 0.5, 0.3), ncol = 1)
  modulus <- max(Mod(polyroot(c(-0.3, -0.5, 1))))
  out <- capture.output(fCheckStability(list(beta = beta, p = 2L, c = 1L)))
  expect_equal(out[1], paste0("Maximum eigenvalue (modulus): ", format(modulus, digits = 6)))
  expect_equal(dim(fCompanionMatrix(beta, 1, 2)$comp), c(2, 2))
  expect_equal(fCompanionMatrix(beta, 1, 2)$comp, rbind(c(0.5, 0.3), c(1, 0)))
})

test_that("fCheckStability reads only beta, p and c; malformed input gives library errors", {
  fit <- fVAR(simulate_var1(50, diag(c(0.5, 0.2)), seed = 8), 1, 1)
  expect_silent(capture.output(fCheckStability(fit[c("beta", "p", "c")])))
  expect_error(fCheckStability(fit[c("beta", "p")]), "Index out of bounds: [index='c'].", fixed = TRUE)
  rows_error <- "Mat::rows(): indices out of bounds or incorrectly used"
  expect_error(fCompanionMatrix(fit$beta, 1, 2), rows_error, fixed = TRUE)
  expect_error(fCompanionMatrix(matrix(0.5), 1, 1), rows_error, fixed = TRUE)
  expect_error(fCompanionMatrix(fit$beta, 1, 0), rows_error, fixed = TRUE)
  bad <- fit
  bad$beta[2, 1] <- NaN
  out <- NULL
  expect_error(out <- capture.output(fCheckStability(bad)), "eig_gen(): decomposition failed",
               fixed = TRUE)
  expect_null(out)
})
