# Sign restrictions on one covariance: the first accepted impact matrix and all accepted rotations.

rotation_fixture <- function() {
  beta <- random_var_beta(3, 2, 1, seed = 21, scale = 1.2)
  list(beta = beta, sigma = sign_sigma_r(3, 5), wold = wold_recursion_r(beta, 1, 2, 5))
}

test_that("accepted impact matrices reproduce sigma and satisfy the pattern on every restricted horizon", {
  f <- rotation_fixture()
  SIGN <- cbind(c(1, -1, 0), c(0, 1, 1))
  n_found <- 0
  for (seed in 1:40) {
    r <- fSignRestrictions_cpp(f$sigma, SIGN, 2, 200, beta = f$beta, p = 2, c = 1, seed = seed)
    if (!r$found) next
    n_found <- n_found + 1
    expect_lt(max(abs(r$B %*% t(r$B) - f$sigma)), 1e-10)
    expect_true(signs_hold_r(structural_r(f$wold, r$B), SIGN, 2, strict = FALSE), info = seed)
    expect_true(r$n_tried >= 1 && r$n_tried <= 200)
  }
  expect_gt(n_found, 30)
})

test_that("results depend on the seed only", {
  f <- rotation_fixture()
  SIGN <- cbind(c(1, -1, 0), c(0, 1, 1), 0)
  set.seed(1)
  a <- fSignRestrictions_cpp(f$sigma, SIGN, 2, 100, NULL, f$beta, 2, 1, seed = -4)
  b_all <- fSignRestrictionsAll_cpp(f$sigma, SIGN, 2, 300, NULL, f$beta, 2, 1, seed = -4)
  runif(10)
  expect_identical(fSignRestrictions_cpp(f$sigma, SIGN, 2, 100, NULL, f$beta, 2, 1, seed = -4), a)
  expect_identical(fSignRestrictionsAll_cpp(f$sigma, SIGN, 2, 300, NULL, f$beta, 2, 1, seed = -4), b_all)
  expect_false(identical(fSignRestrictions_cpp(f$sigma, SIGN, 2, 100, NULL, f$beta, 2, 1, seed = 5)$B,
                         a$B))
})

test_that("one variable: the positive square root on the first try", {
  r <- fSignRestrictions_cpp(matrix(4), matrix(1), 1, 5, p = 1, c = 0, seed = 9)
  expect_identical(r, list(B = matrix(2), n_tried = 1L, found = TRUE))
})

test_that("unmatched columns follow in ascending order with sign +1", {
  # Without restrictions, and with an all-zero SIGN column, B is the Cholesky factor times the first
  # rotation draw. A restriction on variables 1 and 2 with equal signs takes the first column whose two
  # impact responses share a sign, flipped to make them positive; the others follow in order.
  sigma <- sign_sigma_r(3, 8)
  checked <- 0
  for (seed in 1:30) {
    B0 <- fSignRestrictions_cpp(sigma, matrix(0, 3, 0), 1, 1, p = 1, c = 0, seed = seed)$B
    expect_identical(fSignRestrictions_cpp(sigma, matrix(0, 3, 1), 1, 1, p = 1, c = 0, seed = seed)$B, B0)
    expect_lt(max(abs(crossprod(solve(t(chol(sigma)), B0)) - diag(3))), 1e-12)
    r <- fSignRestrictions_cpp(sigma, matrix(c(1, 1, 0), 3), 1, 1, p = 1, c = 0, seed = seed)
    fits <- which(sign(B0[1, ]) == sign(B0[2, ]))
    expect_identical(r$found, length(fits) > 0)
    if (!r$found) next
    checked <- checked + 1
    j <- fits[1]
    expected <- cbind(sign(B0[1, j]) * B0[, j], B0[, -j])
    expect_identical(r$B, expected)
  }
  expect_gt(checked, 10)
})

test_that("pre-determined columns come back normalised in the metric of sigma", {
  sigma <- sign_sigma_r(4, 2)
  P <- t(chol(sigma))
  SIGN <- cbind(c(0, 1, 1, 0), c(1, 0, -1, 0))
  # a column with Bfix' sigma^-1 Bfix = 1 comes back unchanged
  v <- c(0.6, 0, 0.8, 0)
  Bfix <- P %*% v
  r <- fSignRestrictions_cpp(sigma, SIGN, 1, 500, Bfix, p = 1, c = 0, seed = 3)
  expect_true(r$found)
  expect_lt(max(abs(r$B[, 1] - Bfix)), 1e-12)
  expect_lt(max(abs(r$B %*% t(r$B) - sigma)), 1e-10)
  # two general columns: P times the orthonormal factor of P^-1 Bfix (QR with positive diagonal)
  set.seed(7)
  Bfix2 <- matrix(rnorm(8), 4, 2)
  r2 <- fSignRestrictions_cpp(sigma, SIGN[, 1, drop = FALSE], 1, 500, Bfix2, p = 1, c = 0, seed = 3)
  expect_true(r2$found)
  q <- qr(solve(P, Bfix2))
  Q <- qr.Q(q) %*% diag(sign(diag(qr.R(q))))
  expect_lt(max(abs(r2$B[, 1:2] - P %*% Q)), 1e-10)
  expect_lt(max(abs(r2$B %*% t(r2$B) - sigma)), 1e-10)
  expect_true(signs_hold_r(array(r2$B, c(4, 4, 1)), SIGN[, 1, drop = FALSE], 1, k = 2, strict = FALSE))
  # collinear columns
  e <- condition_of(fSignRestrictions_cpp(sigma, SIGN[, 1, drop = FALSE], 1, 5, cbind(Bfix, 2 * Bfix),
                                          p = 1, c = 0, seed = 1))
  expect_identical(conditionMessage(e), "Pre-determined impact columns are collinear.")
  # the collinearity test follows the columns' own size: fixed columns of any size give the same
  # factor, the data x s (sigma x s^2) the factor x s, and collinear columns are refused at every scale
  for (s in c(1e-30, 1e30)) {
    sized <- fSignRestrictions_cpp(sigma, SIGN[, 1, drop = FALSE], 1, 500, Bfix2 * s, p = 1, c = 0, seed = 3)
    expect_equal(sized$B, r2$B, tolerance = 1e-12)
    scaled <- fSignRestrictions_cpp(sigma * s^2, SIGN[, 1, drop = FALSE], 1, 500, Bfix2, p = 1, c = 0, seed = 3)
    expect_equal(scaled$B / s, r2$B, tolerance = 1e-12)
    e <- condition_of(fSignRestrictions_cpp(sigma * s^2, SIGN[, 1, drop = FALSE], 1, 5, cbind(Bfix, 2 * Bfix),
                                            p = 1, c = 0, seed = 1))
    expect_identical(conditionMessage(e), "Pre-determined impact columns are collinear.")
  }
  # zero columns are accepted whatever their row count
  expect_true(fSignRestrictions_cpp(sigma, SIGN, 1, 500, matrix(0, 7, 0), p = 1, c = 0, seed = 3)$found)
})

test_that("a fixed column of variables in very different units gives d times the unscaled impact", {
  # The Cholesky factor of D sigma D is D P, so P^-1 Bfix and every rotation are those of the unscaled
  # problem: the result is D B. With units 1e8 apart the factor looks singular before equilibration.
  y <- sr_data(200, 4)
  d <- c(1, 1e8, 1e-8)
  v <- fVAR(y, 2, 1)
  vd <- fVAR(sweep(y, 2, d, `*`), 2, 1)
  b <- c(1, 0.3, -0.2)
  one <- matrix(c(0, 1, 1), 3, 1)
  r0 <- fSignRestrictions_cpp(v$sigma, one, 1, 100, as.matrix(b), NULL, 2, 1, 5L)
  r <- fSignRestrictions_cpp(v$sigma * outer(d, d), one, 1, 100, as.matrix(d * b), NULL, 2, 1, 5L)
  expect_true(r0$found)
  expect_identical(r$n_tried, r0$n_tried)
  expect_equal(r$B / d, r0$B, tolerance = 1e-10)
  two <- cbind(c(0, 1, 1), c(0, 1, -1))
  for (sr_hor in 1:2) {
    a0 <- fSignRestrictionsAll_cpp(v$sigma, two, sr_hor, 100, as.matrix(b), v$beta, 2, 1, 5L)
    a <- fSignRestrictionsAll_cpp(vd$sigma, two, sr_hor, 100, as.matrix(d * b), vd$beta, 2, 1, 5L)
    expect_gt(a0$n_found, 10)
    expect_identical(a$n_found, a0$n_found)
    expect_equal(a$Ball / d, a0$Ball, tolerance = 1e-8)
  }
})

test_that("certified impact infeasibility stops both routines at once", {
  # One free column proportional to (1, -1): responses of variables 1 and 2 can never share a sign.
  sigma <- diag(2)
  Bfix <- matrix(c(1, 1) / sqrt(2), 2)
  SIGN <- matrix(c(1, 1), 2)
  r <- fSignRestrictions_cpp(sigma, SIGN, 1, 50, Bfix, p = 1, c = 0, seed = 1)
  expect_identical(r, list(B = matrix(0, 0, 0), n_tried = 0L, found = FALSE))
  a <- fSignRestrictionsAll_cpp(sigma, SIGN, 1, 50, Bfix, p = 1, c = 0, seed = 1)
  expect_identical(a, list(Ball = array(0, c(2, 2, 0)), n_found = 0L, n_tried = 0L, n_ruled_out = 50L,
                           infeasible = TRUE, found = FALSE))
  # Two free columns orthogonal to (1, 1, 1): the three signed impact rows sum to zero.
  Bfix3 <- matrix(1 / sqrt(3), 3)
  r3 <- fSignRestrictions_cpp(diag(3), matrix(1, 3, 1), 1, 50, Bfix3, p = 1, c = 0, seed = 2)
  expect_identical(r3$n_tried, 0L)
  a3 <- fSignRestrictionsAll_cpp(diag(3), cbind(1, c(1, 0, 0)), 1, 50, Bfix3, p = 1, c = 0, seed = 2)
  expect_true(a3$infeasible)
  # feasible but rare patterns are not certified: they simply fail
  r4 <- fSignRestrictions_cpp(diag(3), matrix(c(1, 1, -1), 3, 1), 1, 1, Bfix3, p = 1, c = 0, seed = 2)
  expect_identical(r4$n_tried, 1L)
})

test_that("all accepted rotations satisfy the pattern strictly at every restricted horizon", {
  f <- rotation_fixture()
  SIGN <- cbind(c(1, 0, 0), c(0, 1, 0), c(0, 0, 1))
  a <- fSignRestrictionsAll_cpp(f$sigma, SIGN, 2, 2000, NULL, f$beta, 2, 1, seed = 17)
  expect_false(a$infeasible)
  expect_identical(a$n_tried, 2000L)
  expect_identical(a$n_ruled_out, 0L)
  expect_identical(dim(a$Ball), c(3L, 3L, a$n_found))
  expect_gt(a$n_found, 20)
  expect_identical(a$found, TRUE)
  for (d in seq_len(a$n_found)) {
    B <- a$Ball[, , d]
    expect_lt(max(abs(B %*% t(B) - f$sigma)), 1e-10)
    expect_true(signs_hold_r(structural_r(f$wold, B), SIGN, 2, strict = TRUE))
  }
  # impact-only restrictions accept at least as often as restrictions on two horizons
  a1 <- fSignRestrictionsAll_cpp(f$sigma, SIGN, 1, 2000, NULL, f$beta, 2, 1, seed = 17)
  expect_gte(a1$n_found, a$n_found)
  # with a pre-determined column
  Bfix <- t(chol(f$sigma))[, 1, drop = FALSE]
  a2 <- fSignRestrictionsAll_cpp(f$sigma, SIGN[, 2:3], 2, 500, Bfix, f$beta, 2, 1, seed = 1)
  expect_gt(a2$n_found, 0)
  for (d in seq_len(a2$n_found)) {
    expect_lt(max(abs(a2$Ball[, 1, d] - Bfix)), 1e-12)
    expect_true(signs_hold_r(structural_r(f$wold, a2$Ball[, , d]), SIGN[, 2:3], 2, k = 1))
  }
})

test_that("beta is needed and read only beyond impact", {
  sigma <- sign_sigma_r(2, 1)
  SIGN <- diag(2)
  expect_true(fSignRestrictions_cpp(sigma, SIGN, 1, 100, NULL, NULL, 1, 0, seed = 1)$found)
  expect_true(fSignRestrictionsAll_cpp(sigma, SIGN, 1, 100, NULL, NULL, 1, 0, seed = 1)$found)
  # rows beyond c + N p are not used
  beta <- random_var_beta(2, 1, 1, seed = 2)
  r1 <- fSignRestrictions_cpp(sigma, SIGN, 3, 100, NULL, beta, 1, 1, seed = 1)
  r2 <- fSignRestrictions_cpp(sigma, SIGN, 3, 100, NULL, rbind(beta, 99), 1, 1, seed = 1)
  expect_identical(r1, r2)
})

test_that("argument errors of the first accepted impact matrix", {
  sigma <- sign_sigma_r(2, 1)
  SIGN <- diag(2)
  beta <- random_var_beta(2, 1, 1, seed = 2)
  f <- function(...) fSignRestrictions_cpp(...)
  cases <- list(
    list(quote(f(sigma, SIGN, 0, 10, NULL, beta, 1, 1, 1)), "sr_hor must be at least 1."),
    list(quote(f(sigma, SIGN, 1, 0, NULL, beta, 1, 1, 1)), "sr_rot must be at least 1."),
    list(quote(f(sigma, SIGN, 1, 10, 1:2, beta, 1, 1, 1)), "Not a matrix."),
    list(quote(f(sigma[, 1, drop = FALSE], SIGN, 1, 10, NULL, beta, 1, 1, 1)),
         "Invalid covariance or sign matrix dimensions/values."),
    list(quote(f(sigma, SIGN[1, , drop = FALSE], 1, 10, NULL, beta, 1, 1, 1)),
         "Invalid covariance or sign matrix dimensions/values."),
    list(quote(f(replace(sigma, 2, NaN), SIGN, 1, 10, NULL, beta, 1, 1, 1)),
         "Invalid covariance or sign matrix dimensions/values."),
    list(quote(f(sigma, replace(SIGN, 2, Inf), 1, 10, NULL, beta, 1, 1, 1)),
         "Invalid covariance or sign matrix dimensions/values."),
    list(quote(f(matrix(0, 0, 0), matrix(0, 0, 0), 1, 10, NULL, beta, 1, 1, 1)),
         "Invalid covariance or sign matrix dimensions/values."),
    list(quote(f(sigma, SIGN, 1, 10, matrix(1, 2, 2), beta, 1, 1, 1)),
         "Invalid fixed-column dimensions/values."),
    list(quote(f(sigma, SIGN, 1, 10, matrix(1, 3, 1), beta, 1, 1, 1)),
         "Invalid fixed-column dimensions/values."),
    list(quote(f(sigma, SIGN, 1, 10, matrix(NA_real_, 2, 1), beta, 1, 1, 1)),
         "Invalid fixed-column dimensions/values."),
    list(quote(f(sigma, SIGN, 1, 10, matrix(1, 2, 1), beta, 1, 1, 1)),
         "Too many restricted and fixed columns."),
    list(quote(f(sigma, SIGN, 1, 10, NULL, beta, 0, 1, 1)), "Invalid lag order or intercept."),
    list(quote(f(sigma, SIGN, 1, 10, NULL, NULL, 1, 2, 1)), "Invalid lag order or intercept."),
    list(quote(f(sigma, SIGN, 2, 10, NULL, NULL, 1, 1, 1)), "beta is required when sr_hor > 1."),
    list(quote(f(sigma, SIGN, 2, 10, NULL, beta[, 1, drop = FALSE], 1, 1, 1)),
         "Invalid beta dimensions/values for the requested VAR."),
    list(quote(f(sigma, SIGN, 2, 10, NULL, beta[1:2, ], 1, 1, 1)),
         "Invalid beta dimensions/values for the requested VAR."),
    list(quote(f(sigma, SIGN, 2, 10, NULL, replace(beta, 3, NaN), 1, 1, 1)),
         "Invalid beta dimensions/values for the requested VAR."),
    list(quote(f(sigma, cbind(c(2, 0), c(0, 1)), 1, 10, NULL, beta, 1, 1, 1)),
         "Invalid sign restrictions."),
    list(quote(f(sigma, cbind(c(0.5, 0), c(0, 1)), 1, 10, NULL, beta, 1, 1, 1)),
         "Invalid sign restrictions."),
    list(quote(f(matrix(c(1, 2, 2, 1), 2), SIGN, 1, 10, NULL, beta, 1, 1, 1)),
         "The reduced-form covariance matrix is not positive definite."))
  for (case in cases) {
    e <- condition_of(eval(case[[1]]))
    expect_false(is.null(e), info = deparse(case[[1]]))
    expect_identical(conditionMessage(e), case[[2]], info = deparse(case[[1]]))
  }
})

test_that("argument errors of all accepted rotations", {
  sigma <- sign_sigma_r(2, 1)
  SIGN <- diag(2)
  beta <- random_var_beta(2, 1, 1, seed = 2)
  f <- function(...) fSignRestrictionsAll_cpp(...)
  cases <- list(
    list(quote(f(sigma, SIGN, 0, 10, NULL, beta, 1, 1, 1)), "sr_hor must be at least 1."),
    list(quote(f(sigma, SIGN, 1, -1, NULL, beta, 1, 1, 1)), "sr_rot must be at least 1."),
    list(quote(f(sigma[, 1, drop = FALSE], SIGN, 1, 10, NULL, beta, 1, 1, 1)), "sigma must be square."),
    list(quote(f(sigma, SIGN[1, , drop = FALSE], 1, 10, NULL, beta, 1, 1, 1)),
         "SIGN must have one row per variable."),
    list(quote(f(sigma, SIGN[, 1, drop = FALSE], 1, 10, matrix(1, 3, 1), beta, 1, 1, 1)),
         "Bfix must have one row per variable."),
    list(quote(f(sigma, SIGN[, 1, drop = FALSE], 1, 10, NULL, beta, 1, 1, 1)),
         "SIGN must have N - ncol(Bfix) columns."),
    list(quote(f(sigma, SIGN, 1, 10, matrix(1, 2, 1), beta, 1, 1, 1)),
         "SIGN must have N - ncol(Bfix) columns."),
    list(quote(f(matrix(0, 0, 0), matrix(0, 0, 0), 1, 10, NULL, beta, 1, 1, 1)),
         "Invalid covariance or sign matrix dimensions/values."),
    list(quote(f(replace(sigma, 1, Inf), SIGN, 1, 10, NULL, beta, 1, 1, 1)),
         "Invalid covariance or sign matrix dimensions/values."),
    list(quote(f(sigma, SIGN[, 1, drop = FALSE], 1, 10, matrix(NaN, 2, 1), beta, 1, 1, 1)),
         "Invalid fixed-column dimensions/values."),
    list(quote(f(sigma, matrix(0, 2, 0), 1, 10, diag(2), beta, 1, 1, 1)),
         "Invalid fixed-column dimensions/values."),
    list(quote(f(sigma, SIGN, 1, 10, NULL, beta, 1, -1, 1)), "Invalid lag order or intercept."),
    list(quote(f(sigma, SIGN, 3, 10, NULL, NULL, 1, 1, 1)), "beta is required when sr_hor > 1."),
    list(quote(f(sigma, SIGN, 3, 10, NULL, beta, 2, 1, 1)),
         "Invalid beta dimensions/values for the requested VAR."),
    list(quote(f(sigma, cbind(c(1, -2), c(0, 1)), 1, 10, NULL, beta, 1, 1, 1)),
         "Invalid sign restrictions."))
  for (case in cases) {
    e <- condition_of(eval(case[[1]]))
    expect_false(is.null(e), info = deparse(case[[1]]))
    expect_identical(conditionMessage(e), case[[2]], info = deparse(case[[1]]))
  }
})

test_that("a non-symmetric sigma is refused; an asymmetry at rounding level is not", {
  S <- diag(4) + 0.2
  S[2, 3] <- 0.9  # the Cholesky factor would read one triangle only: B B' could never equal S
  for (f in list(fSignRestrictions_cpp, fSignRestrictionsAll_cpp)) {
    expect_error(f(S, diag(4), 1, 2000, NULL, NULL, 1, 0, 1), "sigma must be symmetric.", fixed = TRUE)
    # just beyond the leeway of 10000 eps (2.2e-12 for entries below 1)
    Sb <- diag(4) + 0.2
    Sb[1, 2] <- 0.2 + 3e-12
    expect_error(f(Sb, diag(4), 1, 2000, NULL, NULL, 1, 0, 1), "sigma must be symmetric.", fixed = TRUE)
  }
  # an asymmetry within 10000 eps passes, and the accepted factor reproduces sigma to rounding
  Sr <- diag(4) + 0.2
  Sr[1, 2] <- 0.2 * (1 + 1e-13)
  res <- fSignRestrictions_cpp(Sr, diag(4), 1, 2000, NULL, NULL, 1, 0, 1)
  expect_true(res$found)
  expect_lt(max(abs(res$B %*% t(res$B) - (Sr + t(Sr)) / 2)), 1e-12)
  all <- fSignRestrictionsAll_cpp(Sr, diag(4), 1, 200, NULL, NULL, 1, 0, 1)
  expect_gt(all$n_found, 0L)
})
