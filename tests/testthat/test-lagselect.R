# Criteria computed independently: each order fitted with qr on its own sample, S = U'U / T,
# k = n_exog + N + N^2 h parameters, ln det S from base R's log-modulus of the determinant.
criteria_r <- function(y, p_max, c, exog = NULL) {
  T <- nrow(y); N <- ncol(y); k_exog <- if (is.null(exog)) 0 else ncol(exog)
  t(sapply(seq_len(p_max), function(h) {
    d <- var_design_r(y, h, c, exog)
    U <- qr.resid(qr(d$X), d$Y)
    ld <- determinant(crossprod(U) / T, logarithm = TRUE)
    L <- if (ld$sign > 0) as.numeric(ld$modulus) else NaN
    k <- k_exog + N + N^2 * h
    c(aic = L + 2 * k / T, bic = L + k * log(T) / T, hq = L + 2 * k * log(log(T)) / T)
  }))
}

# The orders each criterion selects from criteria_r over orders 1 .. p_max.
selection_r <- function(y, p_max, c, exog = NULL) {
  crit <- criteria_r(y, p_max, c, exog)
  lapply(list(aic = crit[, "aic"], bic = crit[, "bic"], hq = crit[, "hq"]),
         function(v) as.integer(which.min(v)))
}

ar2_data <- function(T, N, a1, a2, seed) {
  set.seed(seed)
  y <- matrix(0, T + 100, N)
  for (t in 3:(T + 100)) y[t, ] <- a1 * y[t - 1, ] + a2 * y[t - 2, ] + rnorm(N)
  y[-(1:100), , drop = FALSE]
}

test_that("selections agree with criteria computed from independent fits", {
  cases <- list(list(N = 2, T = 60, c = 1, k = 0, seed = 1), list(N = 3, T = 50, c = 0, k = 0, seed = 2),
                list(N = 2, T = 45, c = 1, k = 2, seed = 3), list(N = 1, T = 30, c = 1, k = 1, seed = 4))
  for (cs in cases) {
    y <- ar2_data(cs$T, cs$N, 0.3, 0.25, cs$seed)
    exog <- if (cs$k > 0) matrix(rnorm(cs$T * cs$k), cs$T, cs$k) else NULL
    crit <- criteria_r(y, 5, cs$c, exog)
    sel <- fAICBIC(y, 5, cs$c, exog)
    expect_named(sel, c("aic", "bic", "hq"))
    expect_identical(sel, list(aic = unname(which.min(crit[, "aic"])),
                               bic = unname(which.min(crit[, "bic"])),
                               hq = unname(which.min(crit[, "hq"]))), info = cs$seed)
  }
})

test_that("a strong second lag is found by BIC, and p_max = 1 selects 1 everywhere", {
  y1 <- ar2_data(400, 1, 0, 0.6, seed = 5)
  expect_identical(fAICBIC(y1, 6, 1)$bic, 2L)
  y2 <- ar2_data(400, 2, 0, 0.6, seed = 6)
  expect_identical(fAICBIC(y2, 6, 1)$bic, 2L)
  expect_identical(fAICBIC(y2, 1, 0), list(aic = 1L, bic = 1L, hq = 1L))
})

test_that("selections do not depend on the units or the order of the variables", {
  set.seed(7)
  y <- ar2_data(120, 3, 0.4, 0.2, seed = 7)
  exog <- matrix(rnorm(120), 120, 1)
  ref <- fAICBIC(y, 6, 1, exog)
  expect_identical(fAICBIC(y * 1e3, 6, 1, exog), ref)
  expect_identical(fAICBIC(y * 1e-3, 6, 1, exog), ref)
  expect_identical(fAICBIC(y[, c(3, 1, 2)], 6, 1, exog), ref)
})

test_that("the log determinant stays in range when det(S) would underflow or overflow", {
  # det(S) scales as s^(2N): with 40 variables it leaves the double range at residuals of order 1e-4
  # or 1e4, with 3 variables at 1e-60 or 1e60.
  set.seed(4)
  N <- 40
  T <- 300
  y <- matrix(0, T, N)
  e <- matrix(rnorm(T * N), T, N) %*% chol(0.9 * diag(N) + 0.1)
  for (t in 3:T) y[t, ] <- 0.5 * y[t - 1, ] + 0.2 * y[t - 2, ] + e[t, ]
  y3 <- ar2_data(150, 3, 0.4, 0.3, seed = 10)
  cases <- list(list(y = y, s = 1), list(y = y, s = 1e-4), list(y = y, s = 1e4),
                list(y = y3, s = 1), list(y = y3, s = 1e-60), list(y = y3, s = 1e60))
  for (cs in cases) {
    sel <- fAICBIC(cs$y * cs$s, 4, 1)
    expect_identical(sel, selection_r(cs$y * cs$s, 4, 1), info = cs$s)
    expect_identical(sel, fAICBIC(cs$y, 4, 1), info = cs$s)
  }
})

test_that("orders without enough residual degrees of freedom are never selected", {
  # T = 12, N = 2, c = 1: order h leaves 11 - 3h degrees of freedom, none from order 4 on
  set.seed(8)
  y <- matrix(rnorm(24), 12, 2)
  sel <- fAICBIC(y, 5, 1)
  expect_true(all(unlist(sel) <= 3))
  expect_identical(sel, fAICBIC(y, 3, 1))
  # T = 14, N = 3: order 3 leaves one degree of freedom, too few for a non-singular 3 x 3 covariance
  y3 <- matrix(rnorm(42), 14, 3)
  expect_identical(fAICBIC(y3, 3, 1), fAICBIC(y3, 2, 1))
  # exogenous columns use up degrees of freedom too
  exog <- matrix(rnorm(12 * 2), 12, 2)
  expect_true(all(unlist(fAICBIC(y, 3, 1, exog)) <= 2))
})

test_that("orders that cannot be estimated are left out of the search", {
  # order h leaves T - h - 1 - N h residual degrees of freedom; orders with fewer than N are not fitted,
  # so the search over every order gives the selection over the estimable ones (h <= 12 here, and
  # h <= 18 for T = 250, N = 12)
  cases <- list(list(T = 150, N = 10, p_max = 149, last = 12, seed = 18),
                list(T = 250, N = 12, p_max = 249, last = 18, seed = 19))
  for (cs in cases) {
    set.seed(cs$seed)
    y <- matrix(rnorm(cs$T * cs$N), cs$T, cs$N)
    sel <- fAICBIC(y, cs$p_max, 1)
    ref <- criteria_r(y, cs$last, 1)
    expect_identical(sel, lapply(list(aic = ref[, "aic"], bic = ref[, "bic"], hq = ref[, "hq"]),
                                 function(v) as.integer(which.min(v))), info = cs$T)
  }
})

rank_message <- "the regressor matrix is rank deficient (collinear variables, or a constant series with c = 1)."

test_that("a level that swamps a series' variation leaves no order fVAR fits, and the search stops as fVAR does", {
  # Three AR(2) series, the first (or every one) shifted by a multiple of its standard deviation and
  # the whole set put in other units. From 1e7 standard deviations the intercept and the shifted lags
  # are collinear to working precision: fVAR refuses every order, so no criterion is left to compare.
  # Up to 1e5 the variation is still resolved: every order is fitted and the selection is the one of
  # the unshifted data, which independent qr fits confirm.
  set.seed(1)
  y <- matrix(0, 150, 3)
  for (t in 3:150) y[t, ] <- 0.4 * y[t - 1, ] + 0.2 * y[t - 2, ] + rnorm(3)
  ref <- fAICBIC(y, 6, 1)
  cases <- expand.grid(level = c(1e3, 1e5, 1e7, 1e8), scale = c(1e-3, 1, 1e3), cols = c("first", "all"),
                       stringsAsFactors = FALSE)
  for (i in seq_len(nrow(cases))) {
    cs <- cases[i, ]
    cols <- if (cs$cols == "first") 1 else 1:3
    ys <- y
    for (j in cols) ys[, j] <- ys[, j] + cs$level * sd(y[, j])
    ys <- ys * cs$scale
    info <- paste(cs, collapse = " ")
    if (cs$level >= 1e7) {
      for (p in 1:6) expect_error(fVAR(ys, p, 1), paste0("fVAR: ", rank_message), fixed = TRUE, info = info)
      expect_error(fAICBIC(ys, 6, 1), paste0("fAICBIC: ", rank_message), fixed = TRUE, info = info)
    } else {
      for (p in 1:6) expect_silent(fVAR(ys, p, 1))
      expect_identical(fAICBIC(ys, 6, 1), ref, info = info)
      expect_identical(ref, selection_r(ys, 6, 1), info = info)
    }
  }
  # orders past the residual degrees of freedom (from 37 on) do not count as fitted ones
  ys <- y
  ys[, 1] <- ys[, 1] + 1e7 * sd(y[, 1])
  e <- tryCatch(fAICBIC(ys, 40, 1), error = identity)
  expect_s3_class(e, "Rcpp::exception")
  expect_identical(conditionMessage(e), paste0("fAICBIC: ", rank_message))
})

test_that("orders fVAR refuses as rank deficient take no part in the selection", {
  # The exogenous column is the first variable lagged three periods (zeros before the data start), so
  # from order 3 on it repeats a lag in the design; orders 1 and 2 are of full rank. The second variable
  # has a strong third lag that an order of 3 or more would pick up. The selection is the one over the
  # two fitted orders, from independent qr fits, in any units and with a constant added to each column.
  set.seed(11)
  T <- 200
  y <- matrix(0, T, 2)
  for (t in 4:T) y[t, ] <- c(0.3 * y[t - 1, 1], 0.2 * y[t - 1, 2] + 0.5 * y[t - 3, 2]) + rnorm(2)
  exog <- matrix(c(0, 0, 0, y[1:(T - 3), 1]), T, 1)
  ref <- selection_r(y, 2, 1, exog)
  expect_identical(ref, list(aic = 2L, bic = 1L, hq = 2L))
  cases <- list(list(scale = 1, shift = c(0, 0, 0)), list(scale = 1e3, shift = c(0, 0, 0)),
                list(scale = 1e-3, shift = c(0, 0, 0)), list(scale = 1, shift = c(50, -20, 7)),
                list(scale = 1e3, shift = c(-4e4, 1e5, 3e3)))
  for (cs in cases) {
    ys <- sweep(y * cs$scale, 2, cs$shift[1:2], "+")
    ex <- exog * cs$scale + cs$shift[3]
    info <- paste(cs$scale, paste(cs$shift, collapse = ","))
    for (p in 1:2) expect_silent(fVAR(ys, p, 1, ex))
    for (p in 3:6) expect_error(fVAR(ys, p, 1, ex), paste0("fVAR: ", rank_message), fixed = TRUE, info = info)
    expect_identical(fAICBIC(ys, 6, 1, ex), ref, info = info)
    expect_identical(fAICBIC(ys, 6, 1, ex), selection_r(ys, 2, 1, ex), info = info)
  }
  # without the collinear column every order is fitted and the third lag wins
  expect_identical(fAICBIC(y, 6, 1), selection_r(y, 6, 1))
  expect_identical(fAICBIC(y, 6, 1)$bic, 3L)
})

test_that("fAICBIC failures", {
  y <- ar2_data(20, 2, 0.3, 0.2, seed = 9)
  expect_error(fAICBIC(y, 0, 1), "index_min(): object has no elements", fixed = TRUE)
  expect_error(fAICBIC(y, 20, 1), "Mat::rows(): indices out of bounds or incorrectly used",
               fixed = TRUE)
  expect_error(fAICBIC(y, 2, 1, matrix(1, 10, 1)),
               "Mat::rows(): indices out of bounds or incorrectly used", fixed = TRUE)
  # Non-finite data stop as they do in fVAR, under this routine's name
  exog <- matrix(rnorm(40), 20, 2)
  cases <- list(list(y = replace(y, 7, NA), exog = NULL, what = "y"),
                list(y = replace(y, 33, -Inf), exog = exog, what = "y"),
                list(y = y, exog = replace(exog, 12, NA), what = "exog"),
                list(y = y, exog = replace(exog, 3, NaN), what = "exog"))
  for (cs in cases) {
    msg <- sprintf("'%s' contains NA, NaN or Inf values.", cs$what)
    expect_error(fVAR(cs$y, 2, 1, cs$exog), paste0("fVAR: ", msg), fixed = TRUE)
    expect_error(fAICBIC(cs$y, 2, 1, cs$exog), paste0("fAICBIC: ", msg), fixed = TRUE)
  }
})
