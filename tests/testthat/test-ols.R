# Wald F of all tested coefficients from a coefficient vector and its covariance.
wald_f_r <- function(b, V) drop(t(b) %*% solve(V, b)) / length(b)

test_that("fOLS hand case: F, White and Newey-West robust F", {
  y <- matrix(c(1, 2, 3, 5))
  x <- matrix(c(0, 1, 2, 3))
  white <- fOLS(y, x, 1, 0)
  expect_named(white, c("beta", "fitted", "err", "r2", "r2adj", "F", "Frobust", "fitted_partial"))
  expect_equal(white$F, 56.33333333, tolerance = 1e-9)
  expect_equal(white$Frobust, 63.05970149, tolerance = 1e-9)
  expect_equal(fOLS(y, x, 1, 1)$Frobust, 96.02272727, tolerance = 1e-9)
  expect_equal(fOLS(y, x, 1, -2)$Frobust, white$Frobust)
  expect_equal(dim(white$beta), c(2L, 1L))
  expect_equal(dim(white$fitted_partial), c(4L, 1L))
  expect_equal(drop(white$fitted_partial), 1.3 * c(0, 1, 2, 3), tolerance = 1e-12)
})

test_that("fOLS agrees with lm, summary(lm) and lmtest::waldtest with sandwich covariances", {
  skip_if_not_installed("sandwich")
  skip_if_not_installed("lmtest")
  cases <- list(list(T = 60, p = 1, L = 0), list(T = 120, p = 3, L = 4), list(T = 250, p = 5, L = 12))
  for (k in seq_along(cases)) {
    cs <- cases[[k]]
    set.seed(200 + k)
    X <- matrix(rnorm(cs$T * cs$p), cs$T, cs$p)
    e <- as.numeric(stats::filter(rnorm(cs$T) * (1 + abs(X[, 1])), 0.4, method = "recursive"))
    y <- drop(1 + X %*% seq(0.3, 0, length.out = cs$p)) + e
    fit <- lm(y ~ X)
    res <- fOLS(matrix(y), X, 1, cs$L)
    info <- paste("case", k)
    expect_equal(drop(res$beta), unname(coef(fit)), tolerance = 1e-10, info = info)
    expect_equal(drop(res$fitted), unname(fitted(fit)), tolerance = 1e-10, info = info)
    expect_equal(drop(res$err), unname(residuals(fit)), tolerance = 1e-10, info = info)
    expect_equal(res$r2, summary(fit)$r.squared, tolerance = 1e-10, info = info)
    expect_equal(res$r2adj, summary(fit)$adj.r.squared, tolerance = 1e-10, info = info)
    expect_equal(res$F, unname(summary(fit)$fstatistic["value"]), tolerance = 1e-10, info = info)
    vc <- if (cs$L >= 1) sandwich::NeweyWest(fit, lag = cs$L, prewhite = FALSE, adjust = TRUE)
          else sandwich::vcovHC(fit, type = "HC1")
    wt <- lmtest::waldtest(fit, vcov = vc, test = "F")
    expect_equal(res$Frobust, wt$F[2], tolerance = 1e-9, info = info)
    expect_equal(drop(res$fitted_partial), drop(X %*% coef(fit)[-1]), tolerance = 1e-10, info = info)
  }
})

test_that("without an added intercept the F statistics test every coefficient", {
  skip_if_not_installed("sandwich")
  set.seed(5)
  X <- cbind(1, rnorm(50), rnorm(50))
  y <- drop(X %*% c(0.2, 0.5, -0.3)) + rnorm(50)
  fit <- lm(y ~ 0 + X)
  res0 <- fOLS(matrix(y), X, 0, 0)
  b <- coef(fit)
  expect_equal(res0$F, wald_f_r(b, vcov(fit)), tolerance = 1e-10)
  expect_equal(res0$Frobust, wald_f_r(b, sandwich::vcovHC(fit, type = "HC1")), tolerance = 1e-10)
  expect_equal(res0$fitted_partial, res0$fitted)
  # Any c other than 1 adds no intercept, and then no coefficient is left out of the test.
  res2 <- fOLS(matrix(y), X, 2, 0)
  expect_equal(res2$F, res0$F)
  expect_equal(res2$Frobust, res0$Frobust)
  expect_equal(dim(res2$beta), c(3L, 1L))
  # One regressor with an intercept: F is the squared classical t statistic of the slope.
  fit1 <- lm(y ~ X[, 2])
  expect_equal(fOLS(matrix(y), X[, 2, drop = FALSE], 1, 0)$F,
               unname(summary(fit1)$coefficients[2, "t value"]^2), tolerance = 1e-10)
})

test_that("two response columns: pooled R-squared, no F", {
  set.seed(6)
  X <- matrix(rnorm(80), 40, 2)
  Y <- cbind(X[, 1] + rnorm(40), 3 - X[, 2] + rnorm(40))
  res <- fOLS(Y, X, 1, 0)
  expect_equal(unname(res$beta), unname(qr.coef(qr(cbind(1, X)), Y)), tolerance = 1e-10)
  expect_equal(res$r2, 1 - sum(res$err^2) / sum((Y - mean(Y))^2), tolerance = 1e-12)
  expect_equal(res$r2adj, 1 - sum(res$err^2) / sum((Y - mean(Y))^2) * 39 / 37, tolerance = 1e-12)
  expect_identical(c(res$F, res$Frobust), c(0, 0))
})

test_that("a constant response without an intercept has R-squared -Inf and no error", {
  x <- matrix(c(1, 2, 4, 3))
  res <- fOLS(matrix(1, 4, 1), x, 0, 0)
  expect_equal(res$r2, -Inf)
  expect_false(is.finite(res$r2adj))
})

test_that("singular designs fail every time with the inverse message", {
  msg <- "inv_sympd(): matrix is singular or not positive definite"
  for (seed in 1:25) {
    set.seed(seed)
    x <- rnorm(30); z <- rnorm(30); y <- matrix(rnorm(30))
    cases <- list(
      list(X = cbind(x, z, 2 * x - 0.3 * z), c = 1),  # collinear columns
      list(X = cbind(1, x), c = 1),                   # a duplicated intercept
      list(X = cbind(x, x * (1 + 1e-17)), c = 0),     # equal up to rounding
      list(X = cbind(1, x, 5 + 0 * z), c = 0))        # two constant columns
    for (cs in cases) {
      e <- condition_of(fOLS(y, cs$X, cs$c, 0))
      expect_s3_class(e, "std::runtime_error")
      expect_equal(conditionMessage(e), msg)
    }
  }
  expect_error(fOLS(matrix(1:3 + 0), matrix(rnorm(9), 3, 3), 1, 0), msg, fixed = TRUE)  # T < K
})

test_that("shape errors come with the matrix library's texts", {
  set.seed(7)
  X <- matrix(rnorm(8), 4, 2)
  e <- condition_of(fOLS(matrix(rnorm(5)), X, 1, 0))
  expect_s3_class(e, "std::logic_error")
  expect_equal(conditionMessage(e), "matrix multiplication: incompatible matrix dimensions: 3x4 and 5x1")
  expect_error(fOLS(matrix(rnorm(4)), matrix(0, 4, 0), 1, 0),
               "Mat::rows(): indices out of bounds or incorrectly used", fixed = TRUE)
  # an exact fit leaves a zero covariance, whose linear solve meets a zero pivot
  expect_error(fOLS(matrix(3, 4, 1), matrix(1, 4, 1), 0, 0),
               "matrix multiplication: problem with matrix inverse; suggest to use solve() instead",
               fixed = TRUE)
})

test_that("non-finite input prints nothing: an error for X, NaN statistics for y", {
  set.seed(8)
  X <- matrix(rnorm(60), 30, 2)
  y <- matrix(rnorm(30))
  X[4, 2] <- NaN
  err <- capture.output(e <- condition_of(fOLS(y, X, 1, 2)), type = "message")
  expect_identical(err, character(0))
  expect_equal(conditionMessage(e), "inv_sympd(): matrix is singular or not positive definite")
  X[4, 2] <- 0.1
  y[9] <- NA
  err <- capture.output(res <- fOLS(y, X, 1, 2), type = "message")
  expect_identical(err, character(0))
  expect_true(is.nan(res$F) || is.na(res$F))
  expect_true(is.na(res$Frobust))
})

test_that("a large level of the response leaves the statistics of lm; an exact fit stops whatever the rows", {
  set.seed(1); n <- 200; x <- rnorm(n); w <- rnorm(n)
  set.seed(2); x2 <- rnorm(300)
  cases <- list(list(y = 1e6 + 2 * x + 1e-7 * rnorm(n), X = cbind(x, w)),
                list(y = 1e13 + 0.5 * x2 + rnorm(300), X = cbind(x2)))
  for (cs in cases) {
    res <- fOLS(matrix(cs$y), cs$X, 1, 0)
    fit <- lm(cs$y ~ cs$X)
    se <- sqrt(diag(vcov(fit)))
    # equal up to the rounding of the stored level, a few hundredths of a standard error
    expect_true(all(abs(res$beta[-1] - coef(fit)[-1]) < 0.1 * se[-1]))
    expect_equal(res$r2, summary(fit)$r.squared, tolerance = 1e-3)
    expect_equal(res$F, unname(summary(fit)$fstatistic[1]), tolerance = 1e-2)
  }
  msg <- "matrix multiplication: problem with matrix inverse; suggest to use solve() instead"
  set.seed(4); n <- 30000; d <- rbinom(n, 1, 0.5); z <- rnorm(n)
  for (y in list(rep(1 / 3, n), 5.1 + 2 * d)) expect_error(fOLS(matrix(y), cbind(d, z), 1, 0), msg, fixed = TRUE)
})

test_that("an exact fit has a zero residual sum and a constant outcome a zero total sum", {
  msg <- "matrix multiplication: problem with matrix inverse; suggest to use solve() instead"
  set.seed(5)
  X <- matrix(rnorm(60), 30, 2)
  # residual sums that are rounding at the outcome's scale: F is 0/0 and the inverse fails
  cases <- list(list(y = matrix(0.1, 30, 1), c = 1),
                list(y = matrix(3 + 2 * X[, 1] - 0.7 * X[, 2]), c = 1),
                list(y = matrix(1e-8 * (X[, 1] - X[, 2])), c = 0),
                list(y = matrix(4e12 * X[, 2]), c = 0))
  for (cs in cases) {
    e <- condition_of(fOLS(cs$y, X, cs$c, 0))
    expect_s3_class(e, "std::runtime_error")
    expect_equal(conditionMessage(e), msg)
  }
  # a constant outcome whose mean rounds: TSS is 0, so R-squared is -Inf beside any residual
  x <- matrix(c(1, 2, 4, 3, 5))
  res <- fOLS(matrix(0.1, 5, 1), x, 0, 0)
  expect_true(sum(res$err^2) > 0)
  expect_equal(res$r2, -Inf)
  expect_false(is.finite(res$r2adj))
  # two outcomes (no F), each constant beside an intercept: R-squared pools them, so it is 1 - 0/TSS
  # for two different constants and 1 - 0/0 for equal ones
  res <- fOLS(matrix(c(0.1, 0.7), 30, 2, byrow = TRUE), X, 1, 0)
  expect_identical(c(res$F, res$Frobust, res$r2), c(0, 0, 1))
  expect_true(is.nan(fOLS(matrix(0.1, 30, 2), X, 1, 0)$r2))
})
