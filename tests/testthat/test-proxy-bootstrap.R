# Moving-block bootstrap of proxy identification, the historical decomposition of the instrumented
# shock, and the invertibility and recoverability bootstraps.

test_that("the point impact is the covariance ratio for one proxy and two-stage least squares for two", {
  fx <- proxy_fixture()
  win_u <- 5:154; win_z <- 1:150
  cov_ratio <- function(U, z) drop(cov(U, z)) / drop(cov(U[, 2], z))
  set.seed(1)
  one <- fBootstrapIVMBB(fx$y, fx$fit, fx$Z, 20, 0, c(1, 150), c(5, 154), 2, 6, 90, 68, NULL, 2, FALSE)
  b <- cov_ratio(fx$u[win_u, ], fx$Z[win_z, 1])
  W <- wold_r(fx$fit$beta, 2, 1, 3, 6)
  expect_equal(one$point, responses_r(W, b), tolerance = 1e-10)
  expect_equal(one$point[2, 1], 1)
  expect_named(one, c("upper", "lower", "upper2", "lower2", "point", "conf"))
  expect_identical(one$conf, c(90, 68))
  Z2 <- cbind(fx$Z, fx$u[, 3] + rnorm(fx$n))
  set.seed(1)
  two <- fBootstrapIVMBB(fx$y, fx$fit, Z2, 20, 0, c(1, 150), c(5, 154), 3, 6, 90, 68, NULL, 2, FALSE)
  expect_equal(two$point, responses_r(W, proxy_impact_r(fx$u[win_u, ], Z2[win_z, ], 3)), tolerance = 1e-10)
  for (res in list(one, two)) {
    expect_true(all(res$lower <= res$point + 1e-12 & res$point <= res$upper + 1e-12))
    expect_true(all(res$lower2 <= res$point + 1e-12 & res$point <= res$upper2 + 1e-12))
  }
})

test_that("bands are quantile(type = 7) of the draws rebuilt in R, shifted by point - median", {
  fx <- proxy_fixture(T = 120, seed = 8)
  set.seed(12)
  got <- fBootstrapIVMBB(fx$y, fx$fit, fx$Z, 6, 9, c(3, 110), c(3, 110), 1, 4, 90, 50, NULL, 1, FALSE)
  set.seed(12)
  draws <- ivmbb_draws_r(fx$y, fx$fit, fx$Z, 6, 9, c(3, 110), c(3, 110), 1, 4)
  q <- row_quantiles_r(draws, c(0.95, 0.05, 0.75, 0.25, 0.5))
  shift <- as.vector(got$point) - q[, 5]
  for (k in 1:4) {
    expect_equal(as.vector(got[[k]]), q[, k] + shift, tolerance = 1e-8, info = names(got)[k])
  }
})

test_that("a perfect first stage identifies the shock instead of failing on an unused statistic", {
  fx <- proxy_fixture()
  Z <- matrix(fx$u[, 1])
  set.seed(3)
  res <- fBootstrapIVMBB(fx$y, fx$fit, Z, 10, 0, c(1, fx$n), c(1, fx$n), 1, 2, 90, 68, NULL, 1, FALSE)
  b <- drop(cov(fx$u, Z)) / drop(var(Z))
  expect_equal(res$point[, 1], b, tolerance = 1e-12)
})

test_that("a proxy too sparse to keep 15 values stops after the attempt cap", {
  fx <- proxy_fixture()
  Z <- matrix(0, fx$n, 1)
  Z[c(3, 50, 90), 1] <- 1:3
  set.seed(2)
  expect_error(fBootstrapIVMBB(fx$y, fx$fit, Z, 3, 0, c(1, fx$n), c(1, fx$n), 1, 2, 90, 68, NULL, 1, FALSE),
               "fBootstrapIVMBB: too few resamples keep 15 non-zero instrument values in the identification window.",
               fixed = TRUE)
  after <- runif(1)
  # 1000 attempts of nblocks = ceil(158 / 18) uniforms each, rejected ones included
  set.seed(2); runif(1000 * 9)
  expect_identical(after, runif(1))
})

test_that("the historical decomposition matches a hand case and the general decomposition's shock column", {
  # p = 1, N = 2, by hand: e_t = u_t' S^-1 b / (b' S^-1 b), row t = sum_s A^(t-s) b e_s
  A <- matrix(c(0.5, 0.2, -0.1, 0.3), 2, 2)  # y_t = A y_{t-1} + u_t
  beta <- rbind(c(0.1, -0.2), t(A))
  U <- matrix(c(1, -0.5, 0.25, 2, 0, 1, -1, 0.5), 4, 2)
  S <- matrix(c(1, 0.3, 0.3, 2), 2, 2)
  b <- c(1, 0.4)
  e <- drop(U %*% solve(S, b)) / drop(b %*% solve(S, b))
  hand <- matrix(0, 4, 2)
  for (t in 1:4) {
    acc <- c(0, 0)
    for (s in 1:t) acc <- acc + drop(if (t == s) diag(2) else Reduce(`%*%`, rep(list(A), t - s))) %*% b * e[s]
    hand[t, ] <- acc
  }
  got <- fHDIV(U, S, b, beta, 1, 1)
  expect_named(got, "HDshock")
  expect_equal(got$HDshock, hand, tolerance = 1e-13)
  expect_equal(got$HDshock[1, ], b * e[1], tolerance = 1e-14)
  # scale of b does not matter
  expect_equal(fHDIV(U, S, -2.5 * b, beta, 1, 1)$HDshock, hand, tolerance = 1e-13)

  fx <- proxy_fixture()
  B <- t(chol(fx$fit$sigma))
  general <- fHDShock_cpp(fx$y, fx$fit$beta, B, 2, 1)
  mine <- fHDIV(fx$u, fx$fit$sigma, B[, 1], fx$fit$beta, 1, 2)$HDshock
  expect_equal(mine, general$shock[-(1:2), , 1], tolerance = 1e-10)
  expect_equal(mine, hdiv_r(fx$u, fx$fit$sigma, 3 * B[, 1], fx$fit$beta, 2, 1), tolerance = 1e-10)
})

test_that("the decomposition bootstrap brackets the point and drops draws whose window lost the proxy", {
  fx <- proxy_fixture()
  b <- c(1, 0.2, 0.1)
  set.seed(5)
  res <- fBootstrapHDIV(fx$y, fx$fit, fx$Z, b, 30, 0, c(11, 110), c(11, 110), 1, 90, 2, FALSE)
  expect_named(res, c("HDshock", "upper", "lower"))
  expect_equal(res$HDshock, fHDIV(fx$u, fx$fit$sigma, b, fx$fit$beta, 1, 2)$HDshock)
  expect_true(all(res$lower <= res$HDshock + 1e-12 & res$HDshock <= res$upper + 1e-12))
  # a window with only two proxy values: resamples without them fail and are dropped with one warning
  sparse <- matrix(0, fx$n, 1)
  sparse[c(20, 23), 1] <- c(1, -1)
  set.seed(6)
  expect_warning(fBootstrapHDIV(fx$y, fx$fit, sparse, b, 40, 2, c(11, 40), c(11, 40), 1, 90, 1, FALSE),
                 "^fBootstrapHDIV: [0-9]+ of 40 bootstrap draws failed and were dropped before computing the bands\\.$")
  old <- options(warn = 2)
  on.exit(options(old))
  set.seed(6)
  expect_error(fBootstrapHDIV(fx$y, fx$fit, sparse, b, 40, 2, c(11, 40), c(11, 40), 1, 90, 1, FALSE),
               "bootstrap draws failed")
})

test_that("the invertibility bands do not depend on the instrument's sign and keep a positive impact", {
  fx <- proxy_fixture()
  instr <- c(0.3, -0.2, fx$Z[, 1] + 0.1)
  run <- function(z, threads) {
    set.seed(7)
    fBootstrapIVInvertible(fx$y, z, fx$fit, 60, 2, 1, 5, c(2L, 2L), 90, 100, threads)
  }
  a <- run(instr, 1)
  expect_named(a, c("upper", "lower", "upper2", "lower2", "median"))
  expect_identical(run(-instr, 2), a)
  expect_true(a$lower2[1, 1] > 0)  # conf2 = 100: the smallest impact of variable 1 over the kept draws
  expect_equal(dim(a$upper), c(3L, 6L))
})

test_that("one recoverability draw equals its rebuild with the index formula and fPolyConvolve", {
  fx <- proxy_fixture(T = 90, seed = 4)
  r <- 2; m <- fx$n - r
  set.seed(31)
  instr <- c(0.5, -1, fx$Z[, 1])
  noise <- rnorm(m, sd = 0.2)
  delta <- c(0.1, 1, 0, 0, 0.5, 0.2, 0, -0.3, 0, 0.1)
  set.seed(17)
  got <- fBootstrapIVRecover(fx$y, instr, fx$fit, noise, delta, 1, 2, 1, r, 5, 3L, 90, 68, 1)
  set.seed(17)
  ref <- recover_draw_r(fx$y, instr, fx$fit, noise, delta, r, 5)
  ref[3, ] <- cumsum(ref[3, ])
  for (k in names(got)) expect_equal(got[[k]], ref, tolerance = 1e-8, info = k)
  expect_true(got$median[1, 1] >= 0)
})

test_that("every bootstrap gives identical results for 1, 2 and 7 threads", {
  fx <- proxy_fixture()
  n <- fx$n
  instr <- c(0.3, -0.2, fx$Z[, 1])
  calls <- list(
    ivmbb = function(th) fBootstrapIVMBB(fx$y, fx$fit, fx$Z, 40, 0, c(1, n), c(1, n), 1, 6, 90, 68, NULL, th, FALSE),
    hdiv = function(th) fBootstrapHDIV(fx$y, fx$fit, fx$Z, c(1, 0.1, 0), 40, 0, c(1, n), c(1, n), 1, 90, th, FALSE),
    invertible = function(th) fBootstrapIVInvertible(fx$y, instr, fx$fit, 40, 2, 1, 6, 1L, 90, 68, th),
    recover = function(th) fBootstrapIVRecover(fx$y, instr, fx$fit, rnorm(n - 1, sd = 0) + 0.1,
                                               c(0, 1, 0, 0, 0.3, 0, 0), 40, 2, 1, 1, 6, integer(0), 90, 68, th))
  for (name in names(calls)) {
    runs <- lapply(c(1, 2, 7), function(th) { set.seed(99); list(calls[[name]](th), runif(1)) })
    expect_identical(runs[[2]], runs[[1]], info = name)
    expect_identical(runs[[3]], runs[[1]], info = name)
  }
})

test_that("bad inputs stop with a clear error before any random number is drawn", {
  fx <- proxy_fixture()
  y <- fx$y; fit <- fx$fit; Z <- fx$Z; n <- fx$n
  instr <- c(0.3, -0.2, Z[, 1])
  set.seed(1); ex <- matrix(rnorm(nrow(y)), ncol = 1)
  fit_x <- fVAR(y, 2, 1, ex)
  nan_at <- function(x, i) { x[i] <- NaN; x }
  ivmbb <- function(yy = y, f = fit, z = Z, bs = 0, az = c(1, n), au = c(1, n), pv = 1, exog = NULL) {
    fBootstrapIVMBB(yy, f, z, 20, bs, az, au, pv, 4, 90, 68, exog, 2, FALSE)
  }
  inv <- function(z = instr, p = 2, cum = integer(0), yy = y) fBootstrapIVInvertible(yy, z, fit, 20, p, 1, 4, cum, 90, 68, 2)
  rec <- function(noise = rep(0.1, n - 1), delta = c(0, 1, 0, 0, 0.3, 0, 0), r = 1, z = instr) {
    fBootstrapIVRecover(y, z, fit, noise, delta, 20, 2, 1, r, 4, integer(0), 90, 68, 2)
  }
  hd <- function(b = c(1, 0, 0), z = Z, pv = 1) fBootstrapHDIV(y, fit, z, b, 20, 0, c(1, n), c(1, n), pv, 90, 2, FALSE)
  cases <- list(
    list(quote(ivmbb(exog = ex[1:100, , drop = FALSE], f = fit_x)), "'exog' has 100 rows but 'y' has 160; they must match."),
    list(quote(ivmbb(exog = nan_at(ex, 7), f = fit_x)), "'exog' contains NA, NaN or Inf values."),
    list(quote(ivmbb(exog = ex)), "Original VAR did not use exogenous variables. Do not provide the 'exog' parameter."),
    list(quote(ivmbb(z = nan_at(Z, 9))), "'Z' contains NA, NaN or Inf values."),
    list(quote(ivmbb(yy = nan_at(y, 5))), "'y' contains NA, NaN or Inf values."),
    list(quote(ivmbb(yy = rbind(y, 0))), "'var_result' does not match 'y': it has 158 residual rows but 'y' has 159 rows after the first p = 2."),
    list(quote(ivmbb(az = c(1, 100), au = c(1, 90))), "fBootstrapIVMBB: 'adjustZ' and 'adjustu' must select the same number of rows."),
    list(quote(ivmbb(az = c(5, 4), au = c(5, 4))), "Mat::rows(): indices out of bounds or incorrectly used"),
    list(quote(ivmbb(au = 1L)), "Mat::operator(): index out of bounds"),
    list(quote(ivmbb(bs = -1)), "'blocksize' must be non-negative (0 selects it automatically)."),
    list(quote(ivmbb(bs = n + 1)), "The block length must be between 1 and the 158 rows being resampled, got 159."),
    list(quote(ivmbb(pv = 4)), "'policyvar' must be between 1 and 3."),
    list(quote(ivmbb(z = cbind(Z, -2 * Z))), "inv_sympd(): matrix is singular or not positive definite"),
    list(quote(hd(b = c(1, NA, 0))), "'b' contains NA, NaN or Inf values."),
    list(quote(hd(z = nan_at(Z, 1))), "'Z' contains NA, NaN or Inf values."),
    list(quote(hd(pv = 0)), "'policyvar' must be between 1 and 3."),
    list(quote(fHDIV(fx$u, fit$sigma, c(1, 0, 0), fit$beta, 2, 2)), "fHDIV: 'c' must be 0 or 1, got 2."),
    list(quote(fHDIV(fx$u, fit$sigma, c(1, 0, 0), fit$beta, 1, 0)), "fHDIV: 'p' must be at least 1, got 0."),
    list(quote(fHDIV(fx$u, fit$sigma, c(1, Inf, 0), fit$beta, 1, 2)), "'b' contains NA, NaN or Inf values."),
    list(quote(inv(z = nan_at(instr, 40))), "'instr' contains NA, NaN or Inf values."),
    list(quote(inv(z = instr[-1])), "'instr' must have one value per row of 'y' (159 vs 160)."),
    list(quote(inv(p = 1)), "'p' and 'c' must be those of 'var_result' (p = 2, c = 1), got p = 1 and c = 1."),
    list(quote(inv(cum = 4L)), "'cumulate' contains an out-of-range variable index."),
    list(quote(inv(yy = y[-1, ], z = instr[-1])), "'var_result' does not match 'y'"),
    list(quote(rec(noise = nan_at(rep(0.1, n - 1), 3))), "'noise' contains NA, NaN or Inf values."),
    list(quote(rec(delta = c(0, 1, NA, 0, 0.3, 0, 0))), "'delta' contains NA, NaN or Inf values."),
    list(quote(rec(delta = c(0, 1, 0, 0, 0.3, 0))), "'delta' must have 1 + N*(r+1) = 7 values (an intercept and one coefficient per variable and lead), got 6."),
    list(quote(rec(delta = 1)), "'delta' must have at least r+1 = 2 values, got 1."),
    list(quote(rec(noise = rep(0.1, n))), "'noise' must have T-p-r = 157 values, got 158."),
    list(quote(rec(r = 0)), "'r' must be between 1 and 157 (the number of future VAR residuals used in the invertibility regression)."),
    list(quote(rec(z = nan_at(instr, 1))), "'instr' contains NA, NaN or Inf values."))
  for (case in cases) {
    res <- seed_untouched_by_error(eval(case[[1]]))
    expect_s3_class(res$error, "error")
    expect_match(conditionMessage(res$error), case[[2]], fixed = TRUE, info = deparse(case[[1]]))
    expect_true(res$untouched, info = deparse(case[[1]]))
  }
})

test_that("an instrument that does not vary over the rows a routine uses is refused at any scale", {
  fx <- proxy_fixture()
  y <- fx$y; fit <- fx$fit; n <- fx$n
  # Only the rows used are degenerate: the window's proxy rows, or the instrument after its first p
  # values (the periods of the residual rows).
  win <- c(11, 110)
  in_window <- function(v) replace(fx$Z[, 1], win[1]:win[2], v)
  after_p <- function(v) c(0.3, -0.2, rep(v, n))
  ivmbb <- function(Z) fBootstrapIVMBB(y, fit, Z, 20, 0, win, win, 1, 4, 90, 68, NULL, 2, FALSE)
  hd <- function(Z) fBootstrapHDIV(y, fit, Z, c(1, 0, 0), 20, 0, win, win, 1, 90, 2, FALSE)
  inv <- function(z) fBootstrapIVInvertible(y, z, fit, 20, 2, 1, 4, integer(0), 90, 68, 2)
  rec <- function(z) fBootstrapIVRecover(y, z, fit, rep(0.1, n - 1), c(0, 1, 0, 0, 0.3, 0, 0), 20, 2, 1, 1, 4,
                                         integer(0), 90, 68, 2)
  levels <- c(constant = 2.5, zero = 0, tiny = 2.5e-200, huge = 2.5e200)
  for (kind in names(levels)) {
    v <- levels[[kind]]
    why <- if (v == 0) "is zero in every row used; it carries no information." else
      "is constant over the rows used; beside an intercept it carries no information."
    cases <- list(
      list(quote(ivmbb(matrix(in_window(v)))), "fBootstrapIVMBB", 1),
      list(quote(ivmbb(cbind(fx$Z, in_window(v)))), "fBootstrapIVMBB", 2),
      list(quote(hd(matrix(in_window(v)))), "fBootstrapHDIV", 1),
      list(quote(hd(cbind(fx$Z, in_window(v)))), "fBootstrapHDIV", 2),
      list(quote(inv(after_p(v))), "fBootstrapIVInvertible", 1),
      list(quote(rec(after_p(v))), "fBootstrapIVRecover", 1))
    for (case in cases) {
      info <- paste(kind, deparse(case[[1]]))
      res <- seed_untouched_by_error(eval(case[[1]]))
      expect_s3_class(res$error, "error")
      expect_identical(conditionMessage(res$error), sprintf("%s: instrument column %d %s", case[[2]], case[[3]], why),
                       info = info)
      expect_true(res$untouched, info = info)
    }
  }
})

test_that("a sparse 0/1 event dummy still identifies the shock in every instrument routine", {
  fx <- proxy_fixture(T = 90, seed = 5)
  y <- fx$y; fit <- fx$fit; n <- fx$n
  # 1 in the periods of the largest first residuals, 0 (no event) elsewhere
  dummy <- as.numeric(fx$u[, 1] > quantile(fx$u[, 1], 0.7))
  Z <- matrix(dummy)
  W <- wold_r(fit$beta, 2, 1, 3, 3)

  set.seed(21)
  mbb <- fBootstrapIVMBB(y, fit, Z, 4, 6, c(1, n), c(1, n), 1, 3, 90, 68, NULL, 2, FALSE)
  expect_equal(mbb$point, responses_r(W, drop(cov(fx$u, dummy)) / drop(cov(fx$u[, 1], dummy))), tolerance = 1e-10)
  set.seed(21)
  q <- row_quantiles_r(ivmbb_draws_r(y, fit, Z, 4, 6, c(1, n), c(1, n), 1, 3), c(0.95, 0.05, 0.84, 0.16, 0.5))
  for (k in 1:4) expect_equal(as.vector(mbb[[k]]), q[, k] + as.vector(mbb$point) - q[, 5], tolerance = 1e-8)

  b <- c(1, 0.3, -0.2)
  set.seed(22)
  hd <- fBootstrapHDIV(y, fit, Z, b, 3, 8, c(1, n), c(1, n), 1, 90, 2, FALSE)
  set.seed(22)
  q <- row_quantiles_r(hdiv_draws_r(y, fit, Z, 3, 8, c(1, n), c(1, n), 1), c(0.95, 0.05, 0.5))
  expect_equal(as.vector(hd$upper), q[, 1] - q[, 3] + as.vector(hd$HDshock), tolerance = 1e-8)
  expect_equal(as.vector(hd$lower), q[, 2] - q[, 3] + as.vector(hd$HDshock), tolerance = 1e-8)

  instr <- c(0, 0, dummy)
  set.seed(23)
  inv <- fBootstrapIVInvertible(y, instr, fit, 1, 2, 1, 3, integer(0), 90, 68, 2)
  set.seed(23)
  ref <- invertible_draw_r(y, instr, fit, 3)
  for (k in names(inv)) expect_equal(inv[[k]], ref, tolerance = 1e-8, info = k)

  noise <- rnorm(n - 1, sd = 0.2)
  delta <- c(0.1, 1, 0, 0, 0.5, 0.2, 0)
  set.seed(24)
  rec <- fBootstrapIVRecover(y, instr, fit, noise, delta, 1, 2, 1, 1, 3, integer(0), 90, 68, 2)
  set.seed(24)
  ref <- recover_draw_r(y, instr, fit, noise, delta, 1, 3)
  for (k in names(rec)) expect_equal(rec[[k]], ref, tolerance = 1e-8, info = k)
})

test_that("data, instruments or impacts without the columns a routine needs stop before any view of them", {
  set.seed(1); y <- matrix(rnorm(200), 100, 2); fit <- fVAR(y, 1L, 1L)
  z <- matrix(rnorm(99))
  # a VAR list of a series without columns, consistent in itself
  y0 <- y[, 0]
  fit0 <- list(beta = fit$beta[1, 0, drop = FALSE], residuals = fit$residuals[, 0], sigma = fit$sigma[0, 0],
               p = 1L, c = 1L, n_exog = 0L)
  ivmbb <- function(yy, f, Z) fBootstrapIVMBB(yy, f, Z, 20L, 4L, c(1L, 99L), c(1L, 99L), 1L, 8L, 90, 68, NULL, 1L, FALSE)
  hd <- function(yy, f, Z, b) fBootstrapHDIV(yy, f, Z, b, 20L, 4L, c(1L, 99L), c(1L, 99L), 1L, 90, 1L, FALSE)
  inv <- function(yy, f) fBootstrapIVInvertible(yy, c(0, z), f, 20L, 1L, 1L, 4L, integer(0), 90, 68, 1L)
  rec <- function(yy, f) fBootstrapIVRecover(yy, c(0, z), f, rep(0.1, 98), c(0, 1, 0, 0.3, 0), 20L, 1L, 1L, 1L, 4L,
                                             integer(0), 90, 68, 1L)
  cases <- list(
    list(quote(ivmbb(y, fit, matrix(0, 99, 0))), "fBootstrapIVMBB: 'Z' must contain at least one instrument."),
    list(quote(hd(y, fit, matrix(0, 99, 0), c(1, 0))), "fBootstrapHDIV: 'Z' must contain at least one instrument."),
    list(quote(ivmbb(y0, fit0, z)), "'y' must have at least one column."),
    list(quote(hd(y0, fit0, z, numeric(0))), "'y' must have at least one column."),
    list(quote(inv(y0, fit0)), "'y' must have at least one column."),
    list(quote(rec(y0, fit0)), "'y' must have at least one column."),
    list(quote(ivmbb(cbind(y, 1), fit, z)),
         "'var_result' does not match 'y': beta has 3 rows but the design needs 4 (c + N*p + n_exog)."),
    list(quote(inv(y[, 1, drop = FALSE], fit)),
         "'var_result' does not match 'y': beta has 3 rows but the design needs 2 (c + N*p + n_exog)."),
    list(quote(hd(y, fit, z, numeric(0))), "'b' must have one value per variable (0 vs 2)."),
    list(quote(hd(y, fit, z, c(1, 0, 0))), "'b' must have one value per variable (3 vs 2)."),
    list(quote(fHDIV(fit$residuals, fit$sigma, numeric(0), fit$beta, 1L, 1L)),
         "'b' must have one value per variable (0 vs 2)."),
    list(quote(fHDIV(fit$residuals[, 0], fit$sigma[0, 0], numeric(0), fit$beta[, 0], 1L, 1L)),
         "fHDIV: 'residuals' must have at least one column."))
  for (case in cases) {
    res <- seed_untouched_by_error(eval(case[[1]]))
    expect_s3_class(res$error, "error")
    expect_identical(conditionMessage(res$error), case[[2]], info = deparse(case[[1]]))
    expect_true(res$untouched, info = deparse(case[[1]]))
  }
})

# ---- Instruments without relevance and impact vectors at any scale ----

test_that("an instrument orthogonal to the policy residual is refused before any draw", {
  set.seed(42); e <- matrix(rnorm(600), 200); y <- e
  for (t in 2:200) y[t, ] <- 0.5 * y[t - 1, ] + e[t, ]
  fit <- fVAR(y, 1L, 1L)
  set.seed(3); z0 <- resid(lm(rnorm(199) ~ fit$residuals[, 1]))
  msg <- paste("fBootstrapIVMBB: the proxy-SVAR second stage is singular on the original sample; the instrument",
               "carries no usable variation for this policy variable.")
  for (s in c(1, 1e-20, 1e20)) {
    set.seed(1); before <- .Random.seed
    e <- condition_of(fBootstrapIVMBB(y, fit, matrix(z0 * s), 50L, 0L, c(1L, 199L), c(1L, 199L), 1L, 2L, 90, 68,
                                      NULL, 2L, FALSE))
    expect_identical(conditionMessage(e), msg)
    expect_identical(.Random.seed, before)  # no random number was drawn
  }
})

test_that("the bootstrapped historical decomposition does not depend on the scale of b", {
  fx <- simulate_proxy_var(160, A = matrix(c(0.5, 0.2, -0.1, 0.4), 2), B = matrix(c(1, 0.5, 0.3, 0.8), 2), rho = 1,
                           seed = 31)
  n <- nrow(fx$fit$residuals)
  b <- c(1, 0.4)
  run <- function(k) { set.seed(5); fBootstrapHDIV(fx$y, fx$fit, fx$Z, b * k, 20, 0, c(1, n), c(1, n), 1, 90, 2, FALSE) }
  base <- run(1)
  # The point decomposition rebuilt in R: b e_t fed through the VAR, e the GLS series in b's units.
  x <- solve(fx$fit$sigma, b)
  shock <- drop(fx$fit$residuals %*% x) / sum(b * x)
  A <- t(fx$fit$beta[2:3, ])
  hd <- matrix(0, n, 2); state <- c(0, 0)
  for (t in 1:n) { state <- A %*% state + b * shock[t]; hd[t, ] <- state }
  expect_equal(base$HDshock, hd, tolerance = 1e-10)
  for (k in c(1e155, 1e-200)) {
    got <- run(k)
    for (el in c("HDshock", "upper", "lower")) expect_equal(got[[el]], base[[el]], tolerance = 1e-10, info = paste(el, k))
  }
})
