test_that("fLP matches lm and sandwich::NeweyWest for every horizon and outcome", {
  skip_if_not_installed("sandwich")
  base <- lp_data(T = 80, k = 3, n_y = 3, extra = 4, seed = 11)
  Y3 <- base$Y
  Y3[1:2, 2] <- NA           # leading gap in outcome 2
  Y3[79:84, 3] <- NA         # trailing gap in outcome 3
  cases <- list(
    list(H = 0, cols = 1, nrow_y = 80, long_diff = FALSE, pre = NULL, offset = 0, base = 1, shock = 0),
    list(H = 4, cols = 1:3, nrow_y = 80, long_diff = FALSE, pre = NULL, offset = 0, base = 1, shock = 1),
    list(H = 4, cols = 1:3, nrow_y = 84, long_diff = FALSE, pre = NULL, offset = 2, base = 3, shock = 0),
    list(H = 4, cols = 1:3, nrow_y = 84, long_diff = TRUE, pre = NULL, offset = 0, base = 2, shock = 0),
    list(H = 4, cols = c(1, 3), nrow_y = 80, long_diff = TRUE, pre = c(0.3, -0.2), offset = -5, base = 1,
         shock = 2),
    list(H = 0, cols = 1:3, nrow_y = 84, long_diff = TRUE, pre = c(0.3, NaN, 1), offset = 2, base = 0,
         shock = 0))
  for (k in seq_along(cases)) {
    cs <- cases[[k]]
    Y <- Y3[seq_len(cs$nrow_y), cs$cols, drop = FALSE]
    pre <- if (is.null(cs$pre)) NULL else matrix(cs$pre, 1)
    res <- run_lp(Y, base$X, cs$H, shock_col = cs$shock, conf_level = 0.9, nw_lags_base = cs$base,
                  long_diff = cs$long_diff, lag_offset = cs$offset, Y_pre = pre)
    full <- run_lp(Y, base$X, cs$H, shock_col = cs$shock, nw_lags_base = cs$base, return_coefs = TRUE,
                   long_diff = cs$long_diff, lag_offset = cs$offset, Y_pre = pre)
    expect_named(res, c("irfs", "irfs_upper", "irfs_lower", "irfs_se", "nobs"))
    expect_named(full, c("irfs", "irfs_upper", "irfs_lower", "irfs_se", "nobs", "betas", "ses"))
    expect_equal(dim(res$irfs), c(cs$H + 1, ncol(Y)))
    expect_true(is.integer(res$nobs))
    for (h in 0:cs$H) for (j in seq_len(ncol(Y))) {
      y_pre <- if (is.null(pre)) NA else pre[1, j]
      ref <- lp_fit_r(Y, base$X, h, j, cs$base + cs$offset + h, cs$long_diff, y_pre)
      info <- sprintf("case %d, h %d, outcome %d", k, h, j)
      s <- cs$shock + 2
      expect_equal(res$irfs[h + 1, j], ref$coef[s], tolerance = 1e-10, info = info)
      expect_equal(res$irfs_se[h + 1, j], ref$se[s], tolerance = 1e-10, info = info)
      expect_equal(res$nobs[h + 1, j], length(ref$rows), info = info)
      expect_equal(full$betas[[h + 1]][, j], ref$coef, tolerance = 1e-10, info = info)
      expect_equal(full$ses[[h + 1]][, j], ref$se, tolerance = 1e-10, info = info)
    }
    # the score path gives the same standard errors as the influence-weight path
    expect_equal(full$irfs_se, res$irfs_se, tolerance = 1e-12)
    expect_equal(full$irfs, res$irfs, tolerance = 1e-12)
    z <- qnorm(0.95)
    expect_equal(res$irfs_upper, res$irfs + z * res$irfs_se, tolerance = 1e-14)
    expect_equal(res$irfs_lower, res$irfs - z * res$irfs_se, tolerance = 1e-14)
  }
})

test_that("prewhitened standard errors match NeweyWest(prewhite = TRUE) and the capped form", {
  skip_if_not_installed("sandwich")
  d <- lp_data(T = 150, k = 2, n_y = 2, seed = 21)
  res <- run_lp(d$Y, d$X, 3, nw_lags_base = 2, prewhiten = TRUE, return_coefs = TRUE)
  checked <- 0
  for (h in 0:3) for (j in 1:2) {
    ref <- lp_fit_r(d$Y, d$X, h, j, 2 + h)
    if (score_var_radius(ref$fit) > 0.97) next
    pw <- lp_fit_r(d$Y, d$X, h, j, 2 + h, prewhite = TRUE)
    expect_equal(res$irfs_se[h + 1, j], pw$se[2], tolerance = 1e-9)
    expect_equal(res$ses[[h + 1]][, j], pw$se, tolerance = 1e-9)
    checked <- checked + 1
  }
  expect_equal(checked, 8)
  # Very persistent errors and regressor: the score VAR(1) is capped.
  set.seed(23)
  T <- 200
  x <- as.numeric(stats::filter(rnorm(T), 0.995, method = "recursive"))
  y <- 0.5 * x + as.numeric(stats::filter(rnorm(T), 0.995, method = "recursive"))
  res <- run_lp(matrix(y), matrix(x), 0, nw_lags_base = 3, prewhiten = TRUE)
  fit <- lm(y ~ x)
  expect_gt(score_var_radius(fit), 0.97)
  S <- unname(sandwich::estfun(fit))
  bread <- solve(crossprod(cbind(1, x)))
  V <- bread %*% prewhitened_meat_r(S, 3) %*% bread
  expect_equal(res$irfs_se[1, 1], sqrt(V[2, 2]), tolerance = 1e-9)
  expect_false(isTRUE(all.equal(res$irfs_se[1, 1],
    sqrt(sandwich::NeweyWest(fit, lag = 3, prewhite = TRUE, adjust = FALSE)[2, 2]), tolerance = 1e-6)))
})

test_that("sample sizes follow the observed rows, the pre-sample value and the length of Y", {
  set.seed(31)
  T <- 10
  X <- matrix(rnorm(T), T, 1)
  full <- matrix(rnorm(T + 2), T + 2, 1)
  lead_na <- full; lead_na[1:2, 1] <- NA
  trail_na <- full; trail_na[9:12, 1] <- NA
  cases <- list(
    list(Y = full[1:T, , drop = FALSE], ld = FALSE, pre = NULL, nobs = c(10, 9, 8)),
    list(Y = full, ld = FALSE, pre = NULL, nobs = c(10, 10, 10)),
    list(Y = lead_na[1:T, , drop = FALSE], ld = FALSE, pre = NULL, nobs = c(8, 8, 8)),
    list(Y = trail_na[1:T, , drop = FALSE], ld = FALSE, pre = NULL, nobs = c(8, 7, 6)),
    list(Y = full[1:T, , drop = FALSE], ld = TRUE, pre = NULL, nobs = c(9, 8, 7)),
    list(Y = full[1:T, , drop = FALSE], ld = TRUE, pre = matrix(0.5), nobs = c(10, 9, 8)),
    list(Y = full[1:T, , drop = FALSE], ld = TRUE, pre = matrix(NaN), nobs = c(9, 8, 7)),
    list(Y = full, ld = TRUE, pre = matrix(0.5), nobs = c(10, 10, 10)),
    list(Y = lead_na, ld = TRUE, pre = NULL, nobs = c(7, 7, 7)),
    # without long differences a pre-sample row is ignored
    list(Y = full[1:T, , drop = FALSE], ld = FALSE, pre = matrix(0.5), nobs = c(10, 9, 8)))
  for (k in seq_along(cases)) {
    cs <- cases[[k]]
    res <- run_lp(cs$Y, X, 2, long_diff = cs$ld, Y_pre = cs$pre)
    expect_equal(drop(res$nobs), as.integer(cs$nobs), info = paste("case", k))
  }
  # with long differences the dependent variable at t = 1 uses the pre-sample value
  res <- run_lp(full[1:T, , drop = FALSE], X, 0, long_diff = TRUE, Y_pre = matrix(0.5), return_coefs = TRUE)
  dep <- full[1:T, 1] - c(0.5, full[1:(T - 1), 1])
  expect_equal(drop(res$betas[[1]]), unname(coef(lm(dep ~ X))), tolerance = 1e-10)
  # two outcomes with different samples at a horizon are estimated separately
  two <- cbind(full[1:T, 1], lead_na[1:T, 1])
  res2 <- run_lp(two, X, 2)
  expect_equal(res2$irfs[, 2], run_lp(two[, 2, drop = FALSE], X, 2)$irfs[, 1], tolerance = 1e-12)
  expect_equal(res2$irfs[, 1], run_lp(two[, 1, drop = FALSE], X, 2)$irfs[, 1], tolerance = 1e-12)
})

test_that("an interior gap stops with the 1-based column and row", {
  set.seed(32)
  X <- matrix(rnorm(20), 20, 1)
  Y <- matrix(rnorm(40), 20, 2)
  Y[7, 2] <- NA
  Y[9, 2] <- NA
  msg <- function(prefix, col, row) sprintf(paste0(
    "%s: outcome column %d is missing at row %d, inside the rows where it is observed. Each horizon ",
    "sample must be a block of consecutive dates; fill the gap or subset the data to a contiguous span."),
    prefix, col, row)
  expect_error(run_lp(Y, X, 1), msg("fLP", 2, 7), fixed = TRUE)
  # with an observed pre-sample value a leading NA is a gap
  Y2 <- Y[, 1, drop = FALSE]; Y2[1, 1] <- NA
  expect_error(run_lp(Y2, X, 1, long_diff = TRUE, Y_pre = matrix(1)), msg("fLP", 1, 1), fixed = TRUE)
  expect_silent(run_lp(Y2, X, 1, long_diff = TRUE))
})

test_that("fLP argument errors come in the documented order", {
  set.seed(33)
  X <- matrix(rnorm(40), 20, 2)
  Y <- matrix(rnorm(20), 20, 1)
  X_na <- X; X_na[3, 1] <- NA
  Y_inf <- Y; Y_inf[4, 1] <- Inf
  cases <- list(
    list(quote(run_lp(Y[1:19, , drop = FALSE], X, 1)), "fLP_cpp: Y must have at least as many rows as X."),
    list(quote(run_lp(matrix(0, 19, 0), X, 1)), "fLP_cpp: Y must have at least as many rows as X."),
    list(quote(run_lp(matrix(0, 20, 0), X, 1)), "fLP_cpp: Y must have at least one column."),
    list(quote(run_lp(Y, matrix(0, 20, 0), 1)), "fLP_cpp: X must have at least one column."),
    list(quote(run_lp(Y, X, -1)), "fLP_cpp: H must be non-negative."),
    list(quote(run_lp(Y, X, 1, conf_level = 1)), "fLP_cpp: conf_level must be in (0, 1)."),
    list(quote(run_lp(Y, X, 1, conf_level = 0)), "fLP_cpp: conf_level must be in (0, 1)."),
    list(quote(run_lp(Y, X, 1, conf_level = NaN)), "fLP_cpp: conf_level must be in (0, 1)."),
    list(quote(run_lp(Y, X, 1, nw_lags_base = -1)), "fLP_cpp: nw_lags_base must be non-negative."),
    list(quote(run_lp(Y, X_na, 1)), "fLP_cpp: X must be finite (no NA/NaN/Inf)."),
    list(quote(run_lp(Y_inf, X, 1)), "fLP_cpp: Y must not contain Inf (NA marks a missing outcome)."),
    list(quote(run_lp(Y, X, 1, Y_pre = matrix(-Inf))), "fLP_cpp: Y_pre must not contain Inf."),
    list(quote(run_lp(Y, X, 1, long_diff = TRUE, Y_pre = matrix(1, 1, 2))),
         "fLP: Y_pre must be a 1 x ncol(Y) matrix, or empty."),
    list(quote(run_lp(Y, X, 1, long_diff = TRUE, Y_pre = matrix(1, 2, 1))),
         "fLP: Y_pre must be a 1 x ncol(Y) matrix, or empty."),
    list(quote(run_lp(Y, X, 1, shock_col = 2)), "fLP: shock_col must index a column of X."),
    list(quote(run_lp(Y, X, 1, shock_col = -1)), "fLP: shock_col must index a column of X."),
    list(quote(run_lp(Y, X, 17)),
         "fLP: not enough observations for outcome column 1 at horizon 17 (3 rows for 3 regressors including the intercept)."),
    list(quote(run_lp(Y, X, .Machine$integer.max)),
         "fLP: not enough observations for outcome column 1 at horizon 17 (3 rows for 3 regressors including the intercept)."))
  for (case in cases) {
    e <- condition_of(eval(case[[1]]))
    expect_false(is.null(e), info = deparse(case[[1]]))
    expect_s3_class(e, "Rcpp::exception")
    expect_equal(conditionMessage(e), case[[2]], info = deparse(case[[1]]))
  }
  # without long differences a malformed Y_pre is ignored
  expect_silent(run_lp(Y, X, 1, Y_pre = matrix(1, 3, 3)))
  # four rows for three regressors pass
  expect_silent(run_lp(Y, X, 16))
})

test_that("rank deficiency stops after the loop naming the first failing horizon", {
  set.seed(34)
  T <- 40
  x <- rnorm(T)
  Y <- matrix(rnorm(T), T, 1)
  msg <- function(h) sprintf(paste0(
    "fLP_cpp: the regressor matrix [1, X] is rank deficient at horizon %d. The shock coefficient is not ",
    "identified and its HAC standard error has no interpretation. Drop collinear columns from X (check ",
    "for duplicated lags, a constant column, or a dummy set that sums to 1)."), h)
  expect_error(run_lp(Y, cbind(x, x), 3), msg(0), fixed = TRUE)
  expect_error(run_lp(Y, cbind(x, 1), 3), msg(0), fixed = TRUE)
  # a dummy for the last date vanishes from the sample from horizon 1 on
  dummy <- c(rep(0, T - 1), 1)
  expect_error(run_lp(Y, cbind(x, dummy), 3), msg(1), fixed = TRUE)
  expect_silent(run_lp(Y, cbind(x, dummy), 0))
})

test_that("results do not depend on the thread count and verbose prints the count", {
  d <- lp_data(T = 120, k = 4, n_y = 3, seed = 41)
  Y <- d$Y; Y[1:3, 2] <- NA; Y[118:120, 3] <- NA
  for (pw in c(FALSE, TRUE)) {
    r1 <- run_lp(Y, d$X, 8, nthreads = 1, prewhiten = pw, return_coefs = TRUE)
    r8 <- run_lp(Y, d$X, 8, nthreads = 8, prewhiten = pw, return_coefs = TRUE)
    expect_identical(r1, r8)
  }
  # Work this small runs on the calling thread.
  out <- capture.output(invisible(run_lp(Y, d$X, 2, nthreads = 3, verbose = TRUE)))
  expect_identical(out, "fLP: using 1 thread(s) for parallel horizon loop...")
  expect_silent(run_lp(Y, d$X, 2, nthreads = 1e5))
  # Work that pays for a team gets one thread per horizon at most.
  big <- lp_data(T = 2e5, k = 4, n_y = 1, seed = 42)
  out <- capture.output(r <- run_lp(big$Y, big$X, 1, nthreads = 1e5, verbose = TRUE))
  expect_identical(out, "fLP: using 2 thread(s) for parallel horizon loop...")
  expect_identical(r, run_lp(big$Y, big$X, 1, nthreads = 1))
})

test_that("Newey-West lags are cut to the sample and computed without overflow", {
  set.seed(42)
  T <- 30
  X <- matrix(rnorm(T), T, 1)
  Y <- matrix(cumsum(rnorm(T)), T, 1)
  huge <- .Machine$integer.max
  a <- run_lp(Y, X, 2, nw_lags_base = huge, lag_offset = huge)
  b <- run_lp(Y, X, 2, nw_lags_base = 0, lag_offset = T)  # cut to n - 1 everywhere
  expect_equal(a$irfs_se, b$irfs_se)
  c0 <- run_lp(Y, X, 2, nw_lags_base = 0, lag_offset = -huge)
  expect_equal(c0$irfs_se, run_lp(Y, X, 2, nw_lags_base = 0, lag_offset = -2)$irfs_se)
  # lag_offset = -5 at h = 2 with base 1 gives no lags
  for (h in 0:2) {
    ref <- lp_fit_r(Y, X, h, 1, 0)
    expect_equal(c0$irfs_se[h + 1, 1], ref$se[2], tolerance = 1e-10)
  }
})

test_that("a variance that overflows gives a NaN standard error, not zero", {
  set.seed(3)
  T <- 60
  X <- matrix(rnorm(T), T, 1)
  Y <- matrix(1e200 * (-1)^(1:T) * (1 + 0.1 * rnorm(T)), T, 1)
  expect_warning(res <- run_lp(Y, X, 1, nw_lags_base = 2),
                 "fLP_cpp: 2 (horizon, outcome) cell(s) had no computable standard error", fixed = TRUE)
  expect_true(all(is.nan(res$irfs_se)))
  expect_true(all(is.finite(res$irfs)))
  expect_true(all(is.nan(res$irfs_upper)))
})

test_that("collinear designs are refused whatever the scale and order of their columns", {
  msg <- "fLP_cpp: the regressor matrix [1, X] is rank deficient at horizon 0."
  refused <- function(Y, X) {
    e <- condition_of(run_lp(Y, X, 0))
    !is.null(e) && startsWith(conditionMessage(e), msg)
  }
  set.seed(1); T <- 60; s <- rnorm(T); gdp <- 100 + cumsum(rnorm(T)); y <- matrix(rnorm(T), T, 1)
  fixtures <- list(cbind(s, 1e9 * s), cbind(1e9 * s, s), cbind(s, gdp, 1e9 * gdp), cbind(1e9 * gdp, s, gdp),
                   cbind(s, 0 * s), cbind(s, rep(1e-9, T)))
  for (X in fixtures) expect_true(refused(y, X))
  # Random designs: a rescaled copy, a combination of columns at scales far apart, or a constant
  # beside the intercept, at a random position among columns of scales from 1e-9 to 1e9.
  set.seed(42)
  for (i in 1:300) {
    T <- sample(30:120, 1); k <- sample(1:4, 1)
    B <- matrix(rnorm(T * k), T, k) * rep(10^runif(k, -9, 9), each = T)
    extra <- switch(i %% 3 + 1,
                    10^runif(1, -9, 9) * B[, sample(k, 1)],
                    10^runif(1, -9, 9) * drop(B %*% (rnorm(k) * 10^runif(k, -3, 3) / apply(abs(B), 2, max))),
                    rep(10^runif(1, -9, 9), T))
    X <- cbind(B, extra)[, sample(k + 1), drop = FALSE]
    expect_true(refused(matrix(rnorm(T)), X), info = i)
  }
})

test_that("full-rank designs with columns at very different scales match lm on unit-scale columns", {
  skip_if_not_installed("sandwich")
  set.seed(8)
  T <- 80
  B <- matrix(rnorm(T * 4), T, 4)
  Y <- matrix(cumsum(rnorm(T + 2)) + c(B[, 1], 0, 0), T + 2, 1)
  scales <- list(c(1e-9, 1e9, 1, 1), c(1e9, 1e-9, 1e3, 1e-5), c(1, 1, 1e9, 1e-9), c(1e-9, 1e-9, 1e9, 1e9))
  for (sc in scales) {
    res <- run_lp(Y, B * rep(sc, each = T), 2, nw_lags_base = 1)
    for (h in 0:2) {
      ref <- lp_fit_r(Y, B, h, 1, 1 + h)
      expect_equal(res$irfs[h + 1, 1], ref$coef[2] / sc[1], tolerance = 1e-8, info = paste(sc, h))
      expect_equal(res$irfs_se[h + 1, 1], ref$se[2] / sc[1], tolerance = 1e-8, info = paste(sc, h))
    }
  }
})

test_that("an outcome the regressors fit exactly is NaN, with one warning counting the cells", {
  skip_if_not_installed("sandwich")
  text <- function(n) no_variation_warning("fLP_cpp", n)
  set.seed(3)
  T <- 60
  X <- matrix(rnorm(2 * T), T, 2)
  noisy <- cumsum(rnorm(T))
  # A constant outcome beside the intercept; a linear trend, whose long difference y[t + h] - y[t - 1]
  # is the constant h + 1; an exact combination of the regressors at horizon 0 only.
  cases <- list(
    list(Y = cbind(5.1, noisy), H = 3, long_diff = FALSE, cells = 4, nan = cbind(TRUE, rep(FALSE, 4))),
    list(Y = cbind(noisy, 1e-7 * (1:T)), H = 2, long_diff = TRUE, cells = 3, nan = cbind(rep(FALSE, 3), TRUE)),
    list(Y = cbind(0.3 - 2 * X[, 1] + 7 * X[, 2], noisy), H = 1, long_diff = FALSE, cells = 1,
         nan = cbind(c(TRUE, FALSE), FALSE)))
  for (cs in cases) {
    expect_warning(res <- run_lp(cs$Y, X, cs$H, long_diff = cs$long_diff), text(cs$cells), fixed = TRUE)
    for (m in c("irfs", "irfs_se", "irfs_upper", "irfs_lower"))
      expect_identical(is.nan(res[[m]]), cs$nan, info = m)
    # the other cells are those of lm and NeweyWest
    for (h in 0:cs$H) for (j in 1:2) if (!cs$nan[h + 1, j]) {
      ref <- lp_fit_r(cs$Y, X, h, j, 1 + h, cs$long_diff)
      expect_equal(res$irfs[h + 1, j], ref$coef[2], tolerance = 1e-10)
      expect_equal(res$irfs_se[h + 1, j], ref$se[2], tolerance = 1e-10)
    }
  }
  # coefficients and their standard errors of such a cell are NaN too; the same with prewhitening
  for (pw in c(FALSE, TRUE)) {
    expect_warning(res <- run_lp(cbind(5.1, noisy), X, 1, return_coefs = TRUE, prewhiten = pw), text(2), fixed = TRUE)
    for (h in 1:2) {
      expect_true(all(is.nan(res$betas[[h]][, 1])) && all(is.nan(res$ses[[h]][, 1])))
      expect_true(all(is.finite(res$betas[[h]][, 2])) && all(res$ses[[h]][, 2] > 0))
    }
  }
  # an outcome near the largest double is not an exact fit; the long-run variance of its scores
  # overflows, which the routine says rather than report a standard error
  big <- cbind(1e300 * noisy / max(abs(noisy)))
  for (pw in c(FALSE, TRUE)) {
    expect_warning(res <- run_lp(big, X, 1, prewhiten = pw),
                   "fLP_cpp: 2 (horizon, outcome) cell(s) had no computable standard error", fixed = TRUE)
    expect_true(all(is.finite(res$irfs)))
    expect_true(all(is.nan(res$irfs_se)) && all(is.nan(res$irfs_upper)))
  }
  expect_warning(res <- run_nllp(big, X, 1, prewhiten = TRUE),
                 "fNLLP_cpp: 2 (horizon, outcome) cell(s) had no computable standard error", fixed = TRUE)
  expect_true(all(is.nan(res$irfs_se)))
  expect_warning(res <- run_lpiv(big, X[, 1], cbind(X[, 1] + noisy), X[, 2, drop = FALSE], 1, prewhiten = TRUE),
                 "fLPIV_cpp: 2 (horizon, outcome) cell(s) had no computable standard error", fixed = TRUE)
  expect_true(all(is.nan(res$irfs_se)))
  # the warning goes through R's condition system
  old <- options(warn = 2)
  on.exit(options(old))
  expect_error(run_lp(cbind(5.1, noisy), X, 1), "no residual variation")
})

test_that("the exact-fit verdict follows the fit's own rounding, not the outcome's level or the rows", {
  skip_if_not_installed("sandwich")
  text <- no_variation_warning("fLP_cpp", 1)
  lp0 <- function(y, X) fLP_cpp(as.matrix(y), X, 0, 0, .9, 0, FALSE, FALSE, 1, 0, FALSE, NULL, FALSE)
  # Noise far above the rounding of a large level, as lm and NeweyWest estimate it, and as the same
  # routine estimates the outcome without its level: equal up to the rounding of the stored level,
  # a few hundredths of a standard error.
  set.seed(1); n <- 200; x <- rnorm(n); w <- rnorm(n)
  y_mean <- 1e6 + x + 1e-7 * rnorm(n)
  set.seed(2); x2 <- rnorm(300); y_level <- 1e13 + 0.5 * x2 + rnorm(300)
  cases <- list(list(y = y_mean, X = cbind(x, w), level = 1e6), list(y = y_level, X = cbind(x2), level = 1e13))
  for (cs in cases) {
    expect_silent(res <- lp0(cs$y, cs$X))
    ref <- lp_fit_r(as.matrix(cs$y), cs$X, 0, 1, 0)
    expect_lt(abs(res$irfs[1, 1] - ref$coef[2]), 0.1 * ref$se[2])
    expect_equal(res$irfs_se[1, 1], ref$se[2], tolerance = 1e-2)
    centred <- lp0(cs$y - cs$level, cs$X)
    expect_lt(abs(res$irfs[1, 1] - centred$irfs[1, 1]), 0.1 * ref$se[2])
    expect_equal(res$irfs_se[1, 1], centred$irfs_se[1, 1], tolerance = 1e-2)
  }
  # The difference of two regressors with a large common level holds exactly in the stored doubles:
  # NaN whatever the sample size, while noise just above the regressors' rounding is estimated as lm
  # and NeweyWest estimate it.
  for (n in c(30, 200, 2000)) for (seed in 1:4) {
    set.seed(seed); x1 <- 1e8 + rnorm(n); x2 <- 1e8 + rnorm(n)
    expect_warning(res <- lp0(x1 - x2, cbind(x1, x2)), text, fixed = TRUE)
    expect_true(is.nan(res$irfs[1, 1]) && is.nan(res$irfs_se[1, 1]))
    y <- x1 - x2 + 1e-4 * rnorm(n)
    expect_silent(res <- lp0(y, cbind(x1, x2)))
    ref <- lp_fit_r(as.matrix(y), cbind(x1 - 1e8, x2 - 1e8), 0, 1, 0)  # exact shifts lm can estimate
    expect_lt(abs(res$irfs[1, 1] - ref$coef[2]), 1e-2 * ref$se[2])
    expect_equal(res$irfs_se[1, 1], ref$se[2], tolerance = 1e-3, info = paste(n, seed))
  }
  # Exact fits whose rounding grows with the rows: a constant outcome and a dummy with its intercept.
  set.seed(4); n <- 30000; d <- rbinom(n, 1, 0.5); z <- rnorm(n)
  for (y in list(rep(1 / 3, n), 5.1 + 2 * d)) {
    expect_warning(res <- lp0(y, cbind(d, z)), text, fixed = TRUE)
    expect_true(is.nan(res$irfs[1, 1]))
  }
})
