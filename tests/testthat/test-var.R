test_that("fVAR matches an independent least-squares solve", {
  cases <- list(
    list(T = 10, N = 2, p = 2, c = 1, n_exog = 0),
    list(T = 60, N = 3, p = 4, c = 0, n_exog = 0),
    list(T = 80, N = 2, p = 1, c = 1, n_exog = 2),
    list(T = 40, N = 1, p = 3, c = 1, n_exog = 0))
  for (k in seq_along(cases)) {
    cs <- cases[[k]]
    set.seed(100 + k)
    y <- matrix(cumsum(rnorm(cs$T * cs$N)) / 10 + rnorm(cs$T * cs$N), cs$T, cs$N)
    exog <- if (cs$n_exog > 0) matrix(rnorm(cs$T * cs$n_exog), cs$T, cs$n_exog) else NULL
    fit <- fVAR(y, cs$p, cs$c, exog)
    d <- var_design_r(y, cs$p, cs$c, exog)
    beta_r <- qr.coef(qr(d$X), d$Y)
    resid_r <- d$Y - d$X %*% beta_r
    dof <- nrow(d$X) - ncol(d$X)
    info <- paste("case", k)
    expect_equal(unname(fit$beta), unname(beta_r), tolerance = 1e-10, info = info)
    expect_equal(unname(fit$residuals), unname(resid_r), tolerance = 1e-10, info = info)
    expect_equal(unname(fit$sigma), unname(crossprod(resid_r) / dof), tolerance = 1e-10, info = info)
    expect_equal(dim(fit$beta), c(cs$c + cs$N * cs$p + cs$n_exog, cs$N), info = info)
    expect_identical(fit$n_exog, as.integer(cs$n_exog), info = info)
  }
})

test_that("the VAR list has six elements in order with integer scalars", {
  fit <- fVAR(matrix(c(1, 2, 3, 5), ncol = 1), 1, 0)
  expect_named(fit, c("beta", "residuals", "sigma", "p", "c", "n_exog"))
  expect_identical(fit$p, 1L)
  expect_identical(fit$c, 0L)
  expect_identical(fit$n_exog, 0L)
  # hand case: sum(y_t y_{t-1}) / sum(y_{t-1}^2) = 23 / 14
  expect_equal(fit$beta[1, 1], 23 / 14, tolerance = 1e-14)
})

test_that("fVAR on T = 10, N = 2, p = 2, c = 1 has the documented shapes", {
  set.seed(3)
  y <- matrix(rnorm(20), 10, 2)
  fit <- fVAR(y, 2, 1)
  expect_equal(dim(fit$beta), c(5, 2))
  expect_equal(dim(fit$residuals), c(8, 2))
  expect_equal(fit$sigma, crossprod(fit$residuals) / 3, tolerance = 1e-12)
})

test_that("fLagMakerMatrix agrees with embed and fails for p = T", {
  y <- matrix(c(1, 2, 3, 4, 5, 10, 20, 30, 40, 50), 5, 2)
  L <- fLagMakerMatrix(y, 2)
  expect_equal(L, lag_matrix_r(y, 2))
  expect_equal(L[1, ], c(y[2, 1], y[2, 2], y[1, 1], y[1, 2]))
  expect_equal(dim(fLagMakerMatrix(y, 0)), c(5, 0))
  expect_error(fLagMakerMatrix(y, 5), "Mat::rows(): indices out of bounds or incorrectly used",
               fixed = TRUE)
  expect_error(fLagMakerMatrix(y, -1), "requested size is too large", fixed = TRUE)
})

test_that("fLagMakerMatrix refuses orders whose sizes overflow an int", {
  # T - p and N p for p = NA (the smallest int) or 1e9 do not fit an int; no size may wrap around
  y <- matrix(rnorm(30), 10, 3)
  size_error <- "Mat::init(): requested size is too large; suggest to enable ARMA_64BIT_WORD"
  for (p in c(NA_integer_, 1000000000L, -.Machine$integer.max)) {
    e <- condition_of(fLagMakerMatrix(y, p))
    expect_s3_class(e, "std::logic_error")
    expect_equal(conditionMessage(e), size_error, info = p)
  }
})

test_that("argument errors come in the documented order", {
  y <- matrix(rnorm(20), 10, 2)
  y_na <- y; y_na[3, 1] <- NA
  y_inf <- y; y_inf[2, 2] <- Inf
  e10 <- matrix(rnorm(10), 10, 1)
  e_bad <- e10; e_bad[4] <- NaN
  y10x3 <- matrix(rnorm(30), 10, 3)
  cases <- list(
    list(quote(fVAR(matrix(numeric(0), 0, 2), 1, 1)), "fVAR: 'y' must be a non-empty T x N matrix."),
    list(quote(fVAR(y, 0, 2)), "fVAR: 'p' must be at least 1, got 0."),
    list(quote(fVAR(y, -3, 1)), "fVAR: 'p' must be at least 1, got -3."),
    list(quote(fVAR(y, 2, 2)), "fVAR: 'c' must be 0 (no intercept) or 1 (intercept), got 2."),
    list(quote(fVAR(y, 2, -1)), "fVAR: 'c' must be 0 (no intercept) or 1 (intercept), got -1."),
    list(quote(fVAR(y_na, 1, 1)), "fVAR: 'y' contains NA, NaN or Inf values."),
    list(quote(fVAR(y_inf, 1, 1)), "fVAR: 'y' contains NA, NaN or Inf values."),
    list(quote(fVAR(y, 10, 1)), "fVAR: 'y' has 10 rows, which is not more than p = 10."),
    list(quote(fVAR(y, 1, 1, matrix(1, 9, 1))), "fVAR: 'exog' has 9 rows but 'y' has 10; they must match."),
    list(quote(fVAR(y, 1, 1, e_bad)), "fVAR: 'exog' contains NA, NaN or Inf values."),
    list(quote(fVAR(y10x3, 3, 1)),
         "fVAR: 7 usable observations for 10 regressors (c + N*p + n_exog); no residual degrees of freedom left. Reduce 'p' or use a longer sample."),
    # T - p - K = 0 stops too
    list(quote(fVAR(y10x3[1:8, 1:2], 2, 1, matrix(rnorm(8), 8, 1))),
         "fVAR: 6 usable observations for 6 regressors (c + N*p + n_exog); no residual degrees of freedom left. Reduce 'p' or use a longer sample."),
    list(quote(fVAR(y, 1, 1, exog = 1:10)), "Not a matrix."))
  for (case in cases) {
    e <- condition_of(eval(case[[1]]))
    expect_false(is.null(e), info = deparse(case[[1]]))
    expect_equal(conditionMessage(e), case[[2]], info = deparse(case[[1]]))
  }
  # T - p - K = 1 estimates
  expect_silent(fVAR(y10x3[1:9, 1:2], 2, 1, matrix(rnorm(9), 9, 1)))
})

test_that("rank deficiency stops fVAR every time and well-conditioned data pass", {
  msg <- "fVAR: the regressor matrix is rank deficient (collinear variables, or a constant series with c = 1)."
  for (seed in 1:20) {
    set.seed(seed)
    z <- rnorm(60)
    expect_error(fVAR(cbind(z, rnorm(60), 1), 2, 1), msg, fixed = TRUE)
    expect_error(fVAR(cbind(z, z), 1, 1), msg, fixed = TRUE)
    expect_error(fVAR(cbind(z, 3 * z + 1), 1, 1), msg, fixed = TRUE)
  }
  # persistent macro-like series in levels with 12 lags and very different scales
  set.seed(42)
  T <- 400
  y <- cbind(100 + cumsum(rnorm(T, 0.2, 0.5)), 5 + 0.01 * cumsum(rnorm(T)), 1e4 * exp(cumsum(rnorm(T, 0.002, 0.01))))
  fit <- fVAR(y, 12, 1)
  d <- var_design_r(y, 12, 1)
  expect_equal(unname(fit$beta), unname(qr.coef(qr(d$X), d$Y)), tolerance = 1e-6)
})
