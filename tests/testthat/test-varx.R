# VARX design from embed(): [1 | y lags 1..p | x current | x lags 1..p].
varx_design_r <- function(y, x, p, c) {
  T <- nrow(y)
  X <- if (p > 0) embed(y, p + 1)[, -seq_len(ncol(y)), drop = FALSE] else matrix(0, T, 0)
  X <- cbind(X, embed(x[seq_len(T), , drop = FALSE], p + 1))
  if (c == 1) X <- cbind(1, X)
  list(X = X, Y = y[(p + 1):T, , drop = FALSE])
}

test_that("fVARX matches qr.coef on the lagged design", {
  for (p in 0:2) for (c in 0:1) for (k in 1:2) {
    set.seed(10 * p + 3 * c + k)
    T <- 50
    y <- matrix(rnorm(T * 2), T, 2)
    x <- matrix(rnorm(T * k), T, k)
    fit <- fVARX(y, x, p, c)
    d <- varx_design_r(y, x, p, c)
    beta <- qr.coef(qr(d$X), d$Y)
    info <- sprintf("p = %d, c = %d, k = %d", p, c, k)
    expect_named(fit, c("beta", "residuals"))
    expect_equal(dim(fit$beta), c(c + 2 * p + k * (p + 1), 2), info = info)
    expect_equal(unname(fit$beta), unname(beta), tolerance = 1e-10, info = info)
    expect_equal(unname(fit$residuals), unname(d$Y - d$X %*% beta), tolerance = 1e-10, info = info)
  }
})

test_that("fVARX layout: p = 2, N = 3, k = 1, c = 1 gives ten rows in design order", {
  set.seed(11)
  T <- 200
  x <- matrix(rnorm(T), T, 1)
  y <- matrix(rnorm(3 * T), T, 3)
  A1 <- diag(c(0.5, 0.3, 0.2)); A2 <- diag(c(0.1, 0, -0.2)); b <- c(1, -2, 0.5)
  for (t in 3:T) {
    y[t, ] <- 0.1 + A1 %*% y[t - 1, ] + A2 %*% y[t - 2, ] + b * x[t] + 0.5 * b * x[t - 1]
  }
  beta <- fVARX(y, x, 2, 1)$beta
  expected <- rbind(rep(0.1, 3), t(A1), t(A2), b, 0.5 * b, 0)
  # noiseless data from random starting values: the coefficients are recovered exactly
  expect_equal(unname(beta), unname(expected), tolerance = 1e-8)
})

test_that("fVARX with p = 0 ignores extra rows of x; c other than 1 adds no intercept", {
  set.seed(12)
  y <- matrix(rnorm(40), 20, 2)
  x <- matrix(rnorm(44), 22, 2)
  fit <- fVARX(y, x, 0, 1)
  expect_equal(unname(fit$beta), unname(qr.coef(qr(cbind(1, x[1:20, ])), y)), tolerance = 1e-10)
  expect_equal(dim(fit$residuals), c(20, 2))
  expect_identical(fVARX(y, x[1:20, ], 1, 2), fVARX(y, x[1:20, ], 1, 0))
  expect_equal(dim(fVARX(y, x[1:20, ], 0, 0)$beta), c(2, 2))
})

test_that("collinear columns give the minimum-norm least-squares solution with a warning", {
  set.seed(13)
  y <- matrix(rnorm(60), 30, 2)
  x <- matrix(1, 30, 1)  # duplicates the intercept
  msg <- capture.output(fit <- fVARX(y, x, 1, 1), type = "message")
  expect_true(any(grepl("warning: solve(): system is singular; attempting approx solution", msg,
                        fixed = TRUE)))
  d <- varx_design_r(y, x, 1, 1)
  s <- svd(d$X)
  keep <- s$d > 1e-10 * s$d[1]
  min_norm <- s$v[, keep] %*% (t(s$u[, keep]) %*% d$Y / s$d[keep])
  expect_equal(unname(fit$beta), unname(min_norm), tolerance = 1e-8)
  expect_equal(unname(fit$residuals), unname(lm.fit(d$X, d$Y)$residuals), tolerance = 1e-10)
})

test_that("fVARX errors are the matrix library's", {
  set.seed(14)
  y <- matrix(rnorm(40), 20, 2)
  x <- matrix(rnorm(20), 20, 1)
  rows <- "Mat::rows(): indices out of bounds or incorrectly used"
  expect_error(fVARX(y, x, 20, 1), rows, fixed = TRUE)
  expect_error(fVARX(y, x, -1, 1), rows, fixed = TRUE)
  expect_error(fVARX(y[0, , drop = FALSE], x, 0, 1), rows, fixed = TRUE)
  expect_error(fVARX(y, x[1:19, , drop = FALSE], 1, 1), rows, fixed = TRUE)
  expect_error(fVARX(y, rbind(x, 0), 1, 1), "join_rows() / join_horiz(): number of rows must be the same",
               fixed = TRUE)
})
