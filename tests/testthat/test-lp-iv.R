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
