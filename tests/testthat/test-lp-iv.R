# Two-stage least squares of one (horizon, outcome) in base R on the complete rows, with the Newey-West
# standard error of the shock from sandwich applied to the influence series dhat * u.
lpiv_fit_r <- function(Y, D, Z, C, h, j, L0, long_diff = FALSE, y_pre = NA) {
  T <- length(D)
  dep <- lp_dependent_r(Y, T, h, j, long_diff, y_pre)
  rows <- which(!is.na(dep))
  n <- length(rows)
  y <- dep[rows]; d <- D[rows]
  Zr <- Z[rows, , drop = FALSE]
  Cr <- if (ncol(C) > 0) C[rows, , drop = FALSE] else matrix(0, n, 0)
  W <- cbind(1, Cr)
  d_fit <- fitted(lm(d ~ 0 + W + Zr))
  beta <- unname(coef(lm(y ~ 0 + W + d_fit))["d_fit"])
  u <- y - W %*% qr.coef(qr(W), y - beta * d) - beta * d      # structural residual
  dhat <- resid(lm(d_fit ~ 0 + W))                           # instrument part of the fitted D
  dtil <- resid(lm(d ~ 0 + W))
  psi <- drop(dhat * u)
  L <- max(0, min(n - 1, L0))
  nw <- sandwich::NeweyWest(lm(psi ~ 1), lag = L, prewhite = FALSE, adjust = FALSE)[1, 1]
  first <- anova(lm(d ~ 0 + W), lm(d ~ 0 + W + Zr))
  r2 <- 1 - sum(resid(lm(d ~ 0 + W + Zr))^2) / sum(dtil^2)
  list(beta = beta, se = n * sqrt(nw) / abs(sum(dhat * dtil)), F = first$F[2], r2 = r2, n = n,
       u = drop(u), Xhat = cbind(W, d_fit), L = L)
}

lpiv_data <- function(T, kC, nz, n_y, extra = 0, seed = 1) {
  set.seed(seed)
  n <- T + extra
  Z <- matrix(rnorm(T * nz), T, nz)
  C <- matrix(rnorm(T * kC), T, kC)
  v <- rnorm(T)
  D <- drop(Z %*% rep(0.8, nz)) + 0.5 * v + if (kC > 0) 0.3 * C[, 1] else 0
  shock <- c(D, rnorm(extra))
  Y <- sapply(seq_len(n_y), function(j)
    0.7 * j * shock + c(0.6 * v, rnorm(extra)) + as.numeric(stats::filter(rnorm(n), 0.4, method = "recursive")))
  list(Y = matrix(Y, n, n_y), D = D, Z = Z, C = C)
}

test_that("fLPIV matches a two-stage regression in base R with sandwich's Newey-West", {
  skip_if_not_installed("sandwich")
  cases <- list(
    list(kC = 2, nz = 2, n_y = 3, H = 3, extra = 0, nw = 0, ld = FALSE, pre = NULL),
    list(kC = 0, nz = 1, n_y = 1, H = 2, extra = 2, nw = 4, ld = FALSE, pre = NULL),
    list(kC = 1, nz = 3, n_y = 2, H = 2, extra = 2, nw = 2, ld = TRUE, pre = c(0.2, NaN)))
  for (k in seq_along(cases)) {
    cs <- cases[[k]]
    d <- lpiv_data(100, cs$kC, cs$nz, cs$n_y, cs$extra, seed = 50 + k)
    Y <- d$Y
    if (cs$n_y >= 2) Y[1:3, 2] <- NA
    pre <- if (is.null(cs$pre)) NULL else matrix(cs$pre, 1)
    res <- run_lpiv(Y, d$D, d$Z, d$C, cs$H, conf_level = 0.95, nw_lags_iv = cs$nw, long_diff = cs$ld,
                    Y_pre = pre)
    expect_named(res, c("irfs", "irfs_upper", "irfs_lower", "irfs_se", "Fstat_fs", "rsqr_fs", "nobs"))
    for (h in 0:cs$H) for (j in seq_len(cs$n_y)) {
      y_pre <- if (is.null(pre)) NA else pre[1, j]
      ref <- lpiv_fit_r(Y, d$D, d$Z, d$C, h, j, if (cs$nw > 0) cs$nw else h, cs$ld, y_pre)
      info <- sprintf("case %d, h %d, outcome %d", k, h, j)
      expect_equal(res$irfs[h + 1, j], ref$beta, tolerance = 1e-10, info = info)
      expect_equal(res$irfs_se[h + 1, j], ref$se, tolerance = 1e-9, info = info)
      expect_equal(res$Fstat_fs[h + 1, j], ref$F, tolerance = 1e-9, info = info)
      expect_equal(res$rsqr_fs[h + 1, j], ref$r2, tolerance = 1e-10, info = info)
      expect_equal(res$nobs[h + 1, j], ref$n, info = info)
    }
    z <- qnorm(0.975)
    expect_equal(res$irfs_upper, res$irfs + z * res$irfs_se, tolerance = 1e-14)
    expect_equal(res$irfs_lower, res$irfs - z * res$irfs_se, tolerance = 1e-14)
  }
})

test_that("the just-identified estimate is the ratio of covariances", {
  d <- lpiv_data(60, 0, 1, 1, extra = 1, seed = 61)
  res <- run_lpiv(d$Y, d$D, d$Z, matrix(0, 60, 0), 1)
  for (h in 0:1) {
    y <- d$Y[(1:60) + h, 1]
    expect_equal(res$irfs[h + 1, 1], cov(d$Z[, 1], y) / cov(d$Z[, 1], d$D), tolerance = 1e-10)
  }
})

test_that("prewhitened standard errors use the full second-stage scores", {
  d <- lpiv_data(120, 1, 2, 1, extra = 2, seed = 62)
  res <- run_lpiv(d$Y, d$D, d$Z, d$C, 2, nw_lags_iv = 3, prewhiten = TRUE)
  for (h in 0:2) {
    ref <- lpiv_fit_r(d$Y, d$D, d$Z, d$C, h, 1, 3)
    bread <- solve(crossprod(ref$Xhat))
    g <- bread[, ncol(ref$Xhat)]
    v <- drop(t(g) %*% prewhitened_meat_r(ref$Xhat * ref$u, ref$L) %*% g)
    expect_equal(res$irfs_se[h + 1, 1], sqrt(v), tolerance = 1e-9)
    expect_equal(res$irfs[h + 1, 1], ref$beta, tolerance = 1e-10)
  }
})

test_that("an instrument orthogonal to the regressor gives NaN responses with first-stage statistics", {
  T <- 40
  D <- rep(c(1, -1), T / 2)
  Z <- matrix(rep(c(1, 1, -1, -1), T / 4))
  set.seed(63)
  Y <- matrix(rnorm(T + 2), T + 2, 1)
  for (pw in c(FALSE, TRUE)) {
    res <- run_lpiv(Y, D, Z, matrix(0, T, 0), 2, prewhiten = pw)
    expect_true(all(is.nan(res$irfs)))
    expect_true(all(is.nan(res$irfs_se)))
    expect_true(all(is.nan(res$irfs_upper)) && all(is.nan(res$irfs_lower)))
    expect_equal(res$Fstat_fs, matrix(0, 3, 1))
    expect_equal(res$rsqr_fs, matrix(0, 3, 1))
  }
})

test_that("fLPIV argument errors, sample errors and rank messages", {
  d <- lpiv_data(30, 1, 1, 1, seed = 64)
  Y <- d$Y; D <- d$D; Z <- d$Z; C <- d$C
  D_na <- D; D_na[2] <- NA
  C_inf <- C; C_inf[3, 1] <- Inf
  Y_inf <- Y; Y_inf[5, 1] <- -Inf
  rank_msg <- function(what, h, drop) sprintf(paste0(
    "fLPIV_cpp: the %s are rank deficient at horizon %d. The 2SLS coefficient is not identified and the ",
    "first-stage F degrees of freedom are undefined. Drop the collinear columns from %s."), what, h, drop)
  cases <- list(
    list(quote(run_lpiv(Y[0, , drop = FALSE], D, Z, C, 1)), "fLPIV_cpp: Y is empty."),
    # no outcome to project, as the least-squares and nonlinear projections say
    list(quote(run_lpiv(matrix(0, 30, 0), D, Z, C, 6, long_diff = TRUE)),
         "fLPIV_cpp: Y must have at least one column."),
    list(quote(run_lpiv(Y, D, Z, C, -1)), "fLPIV_cpp: H must be non-negative."),
    list(quote(run_lpiv(Y, D, Z, C, 1, conf_level = NaN)), "fLPIV_cpp: conf_level must be in (0, 1)."),
    list(quote(run_lpiv(Y, D, Z, C, 1, conf_level = 1.5)), "fLPIV_cpp: conf_level must be in (0, 1)."),
    list(quote(run_lpiv(Y, D, Z, C, 1, nw_lags_iv = -2)), "fLPIV_cpp: nw_lags_iv must be non-negative."),
    list(quote(run_lpiv(Y, D_na, Z, C, 1)), "fLPIV_cpp: D, Z, C must be finite (no NA/NaN/Inf)."),
    list(quote(run_lpiv(Y, D, Z, C_inf, 1)), "fLPIV_cpp: D, Z, C must be finite (no NA/NaN/Inf)."),
    list(quote(run_lpiv(Y_inf, D, Z, C, 1)), "fLPIV_cpp: Y must not contain Inf (NA marks a missing outcome)."),
    list(quote(run_lpiv(Y, D, Z, C, 1, Y_pre = matrix(Inf))), "fLPIV_cpp: Y_pre must not contain Inf."),
    list(quote(run_lpiv(Y, D, Z[-1, , drop = FALSE], C, 1)),
         "fLPIV: D, Z and C must share the same number of rows, and Y must have at least as many."),
    list(quote(run_lpiv(Y[-1, , drop = FALSE], D, Z, C, 1)),
         "fLPIV: D, Z and C must share the same number of rows, and Y must have at least as many."),
    list(quote(run_lpiv(Y, D, matrix(0, 30, 0), C, 1)),
         "fLPIV: instrument matrix Z must have at least one column."),
    list(quote(run_lpiv(Y, D, Z, C, 1, long_diff = TRUE, Y_pre = matrix(1, 1, 2))),
         "fLPIV: Y_pre must be a 1 x ncol(Y) matrix, or empty."),
    list(quote(run_lpiv(Y, D, Z, C, 27)),
         "fLPIV: not enough observations for outcome column 1 at horizon 27 (3 rows; need more than kc + nz = 3)."),
    list(quote(run_lpiv(Y, D, Z, C, .Machine$integer.max)),
         "fLPIV: not enough observations for outcome column 1 at horizon 27 (3 rows; need more than kc + nz = 3)."),
    list(quote(run_lpiv(Y, D, cbind(Z, Z), C, 1)),
         rank_msg("instruments Z", 0, "Z (check for duplicated instrument lags)")),
    list(quote(run_lpiv(Y, D, Z, cbind(C, C), 1)),
         rank_msg("controls [1, C]", 0, "C (check for duplicated lags or a constant column)")),
    list(quote(run_lpiv(Y, D, cbind(Z, Z), cbind(C, 1), 1)),
         rank_msg("instruments Z", 0, "Z (check for duplicated instrument lags)")))
  for (case in cases) {
    e <- condition_of(eval(case[[1]]))
    expect_false(is.null(e), info = deparse(case[[1]]))
    expect_equal(conditionMessage(e), case[[2]], info = deparse(case[[1]]))
  }
  # four rows for kc + nz = 3 pass, with one first-stage degree of freedom
  res <- run_lpiv(Y, D, Z, C, 26)
  expect_equal(res$nobs[27, 1], 4L)
  expect_true(is.finite(res$Fstat_fs[27, 1]))
})

test_that("fLPIV does not depend on the thread count", {
  d <- lpiv_data(150, 2, 2, 3, extra = 6, seed = 65)
  Y <- d$Y; Y[1:2, 3] <- NA
  for (pw in c(FALSE, TRUE)) {
    expect_identical(run_lpiv(Y, d$D, d$Z, d$C, 6, nthreads = 1, prewhiten = pw),
                     run_lpiv(Y, d$D, d$Z, d$C, 6, nthreads = 8, prewhiten = pw))
  }
  out <- capture.output(invisible(run_lpiv(Y, d$D, d$Z, d$C, 1, nthreads = 2, verbose = TRUE)))
  expect_identical(out, "fLPIV: using 1 thread(s) for parallel horizon loop...")  # too little work for a team
})

test_that("collinear instruments or controls are refused whatever the scale and order of their columns", {
  rank_msg <- function(what) sprintf("fLPIV_cpp: the %s are rank deficient at horizon 0.", what)
  refusal <- function(...) {
    e <- condition_of(run_lpiv(...))
    if (is.null(e)) "accepted" else conditionMessage(e)
  }
  set.seed(1); T <- 60; s <- rnorm(T); gdp <- 100 + cumsum(rnorm(T)); y <- matrix(rnorm(T), T, 1)
  D <- s + rnorm(T)
  for (Z in list(cbind(s, 1e9 * s), cbind(1e9 * s, s)))
    expect_true(startsWith(refusal(y, D, Z, matrix(gdp), 0), rank_msg("instruments Z")))
  for (C in list(cbind(gdp, 1e9 * gdp), cbind(1e9 * gdp, gdp)))
    expect_true(startsWith(refusal(y, D, matrix(s), C, 0), rank_msg("controls [1, C]")))
  # random rescaled copies among instruments, or among controls, at scales from 1e-9 to 1e9
  set.seed(43)
  for (i in 1:100) {
    T <- sample(40:100, 1); k <- sample(1:3, 1)
    B <- matrix(rnorm(T * k), T, k) * rep(10^runif(k, -9, 9), each = T)
    M <- cbind(B, 10^runif(1, -9, 9) * B[, sample(k, 1)])[, sample(k + 1), drop = FALSE]
    z <- rnorm(T); D <- z + rnorm(T); y <- matrix(rnorm(T))
    expect_true(startsWith(refusal(y, D, M, matrix(rnorm(T)), 0), rank_msg("instruments Z")), info = i)
    expect_true(startsWith(refusal(y, D, matrix(z), M, 0), rank_msg("controls [1, C]")), info = i)
  }
})

test_that("instruments and controls at very different scales give the estimates of unit-scale columns", {
  skip_if_not_installed("sandwich")
  d <- lpiv_data(90, 2, 2, 1, extra = 2, seed = 9)
  ref <- lpiv_fit_r(d$Y, d$D, d$Z, d$C, 1, 1, 1)
  res <- run_lpiv(d$Y, d$D, d$Z * rep(c(1e-9, 1e9), each = 90), d$C * rep(c(1e9, 1e-9), each = 90), 1)
  expect_equal(res$irfs[2, 1], ref$beta, tolerance = 1e-8)
  expect_equal(res$irfs_se[2, 1], ref$se, tolerance = 1e-8)
  expect_equal(res$Fstat_fs[2, 1], ref$F, tolerance = 1e-8)
})

test_that("a mean or a control-spanned part of D or of an instrument leaves the estimates of its centred copy", {
  skip_if_not_installed("sandwich")
  set.seed(12); T <- 300; z <- rnorm(T); C <- cbind(rnorm(T)); e <- rnorm(T); u <- rnorm(T)
  d0 <- 0.3 * z + e + 0.5 * C[, 1]; y <- as.matrix(2 * d0 + u + C[, 1])
  fit <- function(d, zz) fLPIV_cpp(y, d, as.matrix(zz), C, 2, 0.9, 0, FALSE, 1, FALSE, NULL, FALSE)
  centred <- fit(d0, z)
  for (h in 0:2) {
    ref <- lpiv_fit_r(y, d0, as.matrix(z), C, h, 1, h)
    expect_equal(centred$irfs[h + 1, 1], ref$beta, tolerance = 1e-10)
    expect_equal(centred$irfs_se[h + 1, 1], ref$se, tolerance = 1e-9)
  }
  # every shifted copy: the stored values carry the rounding of the shift, 2^-52 times it
  shifted <- list(list(d = 1e6 + d0, z = z, m = 1e6), list(d = 1e9 + d0, z = z, m = 1e9),
                  list(d = d0 + 1e6 * C[, 1], z = z, m = 1e6), list(d = d0, z = 1e6 + z, m = 1e6),
                  list(d = 1e6 + d0, z = 1e6 + z, m = 1e6), list(d = d0, z = z - 1e9 * C[, 1], m = 1e9),
                  list(d = 1e13 + d0, z = z, m = 1e13))
  for (k in seq_along(shifted)) {
    cs <- shifted[[k]]
    expect_silent(res <- fit(cs$d, cs$z))
    tol <- 20 * cs$m * .Machine$double.eps
    for (m in c("irfs", "irfs_se", "Fstat_fs", "rsqr_fs"))
      expect_equal(res[[m]], centred[[m]], tolerance = tol, info = paste(k, m))
  }
})

test_that("a D that the controls span is not identified at any level, without an exact-fit warning", {
  skip_if_not_installed("sandwich")
  set.seed(12); T <- 300; z <- rnorm(T); C <- cbind(rnorm(T)); u <- rnorm(T)
  fit <- function(d, y) fLPIV_cpp(as.matrix(y), d, as.matrix(z), C, 2, 0.9, 0, FALSE, 1, FALSE, NULL, FALSE)
  for (m in c(0, 3, 1e6)) for (slope in c(0.5, 1e6)) {
    d <- m + slope * C[, 1]
    expect_silent(res <- fit(d, 2 * d + u + C[, 1]))
    expect_true(all(is.nan(res$irfs)), info = paste(m, slope))
  }
  # a small part outside the controls is estimated as in base R, whatever the level
  d <- 1e6 + 0.5 * C[, 1] + 1e-3 * (z + rnorm(T)); y <- as.matrix(2 * d + u)
  res <- fit(d, y)
  for (h in 0:2) {
    ref <- lpiv_fit_r(y, d - 1e6, as.matrix(z), C, h, 1, h)
    expect_equal(res$irfs[h + 1, 1], ref$beta, tolerance = 1e-6)
    expect_equal(res$irfs_se[h + 1, 1], ref$se, tolerance = 1e-6)
  }
})

test_that("instruments in the span of the controls fail the instrument test", {
  skip_if_not_installed("sandwich")
  msg <- paste("fLPIV_cpp: the instruments Z are rank deficient at horizon 0. The 2SLS coefficient is not",
               "identified and the first-stage F degrees of freedom are undefined. Drop the collinear columns",
               "from Z (an instrument lies in the span of the controls [1, C] and adds nothing to them).")
  set.seed(5); T <- 100; C <- matrix(rnorm(2 * T), T, 2); Z <- matrix(rnorm(T)); D <- as.vector(Z + rnorm(T))
  Y <- matrix(cumsum(rnorm(T)) + D, T, 1)
  none <- matrix(0, T, 0)
  cases <- list(
    list(Z = C[, 1, drop = FALSE], C = C),
    list(Z = matrix(2 * C[, 1] - C[, 2] + 3), C = C),
    list(Z = matrix(7, T, 1), C = C),
    list(Z = matrix(7, T, 1), C = none),
    list(Z = matrix(1e9 * C[, 2]), C = C),
    list(Z = cbind(Z, 1e-9 * C[, 1]), C = C),  # one informative instrument beside one that is not
    list(Z = cbind(1e-9 * (C[, 2] - 1), Z), C = C))
  for (cs in cases) {
    e <- condition_of(run_lpiv(Y, D, cs$Z, cs$C, 3))
    expect_s3_class(e, "Rcpp::exception")
    expect_equal(conditionMessage(e), msg)
  }
  # an instrument with a small but real part outside the controls is estimated as in base R
  Zs <- matrix(C[, 1] + 1e-6 * Z[, 1])
  res <- run_lpiv(Y, D, Zs, C, 1)
  ref <- lpiv_fit_r(Y, D, Zs, C, 1, 1, 1)
  expect_equal(res$irfs[2, 1], ref$beta, tolerance = 1e-6)
  expect_equal(res$irfs_se[2, 1], ref$se, tolerance = 1e-6)
})

test_that("an outcome without residual variation is NaN with one warning; first-stage results stay", {
  text <- function(n) no_variation_warning("fLPIV_cpp", n)
  d <- lpiv_data(80, 1, 1, 1, extra = 3, seed = 12)
  Y2 <- cbind(5.1, d$Y)
  for (pw in c(FALSE, TRUE)) {
    expect_warning(res <- run_lpiv(Y2, d$D, d$Z, d$C, 3, prewhiten = pw), text(4), fixed = TRUE)
    one <- run_lpiv(d$Y, d$D, d$Z, d$C, 3, prewhiten = pw)
    for (m in c("irfs", "irfs_se", "irfs_upper", "irfs_lower")) {
      expect_true(all(is.nan(res[[m]][, 1])), info = m)
      expect_identical(res[[m]][, 2], one[[m]][, 1], info = m)
    }
    # the first stage does not involve the outcome
    expect_identical(res$Fstat_fs[, 1], one$Fstat_fs[, 1])
    expect_identical(res$rsqr_fs[, 1], one$rsqr_fs[, 1])
  }
  # the outcome equal to the endogenous regressor at horizon 0: beta 1 exactly, no residual left
  Yd <- matrix(c(d$D, rnorm(3)))
  expect_warning(res <- run_lpiv(Yd, d$D, d$Z, d$C, 1), text(1), fixed = TRUE)
  expect_true(is.nan(res$irfs[1, 1]) && is.finite(res$irfs[2, 1]))
})

test_that("a first stage that fits D exactly has F NaN and R-squared 1, with the least-squares response", {
  set.seed(2)
  T <- 80
  C <- matrix(rnorm(T))
  Z <- matrix(rnorm(T))
  D <- as.vector(2 * Z + C - 0.5)
  Y <- matrix(c(D + rnorm(T), rnorm(2)))
  res <- run_lpiv(Y, D, Z, C, 2)
  expect_true(all(is.nan(res$Fstat_fs)))
  expect_equal(res$rsqr_fs, matrix(1, 3, 1))
  # with D in the span of the instruments and controls, two-stage least squares is least squares
  for (h in 0:2) {
    rows <- 1:T
    expect_equal(res$irfs[h + 1, 1], unname(coef(lm(Y[rows + h, 1] ~ C + D))["D"]), tolerance = 1e-10)
    expect_true(res$irfs_se[h + 1, 1] > 0)
  }
})
