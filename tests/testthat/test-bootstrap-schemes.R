# Scheme bootstraps: recursive, long-run, maximal-response and maximal-share, with bias correction.

chol_boot <- function(fx, nboot = 20, horizon = 6, scheme = "residual", nthreads = 2, seed = 1) {
  set.seed(seed)
  fBootstrapChol(fx$y, fx$fit, nboot, horizon, 90, 68, scheme, NULL, nthreads, FALSE)
}

test_that("the plan consumes exactly its uniforms, also in the corrected variants", {
  fx <- boot_fixture()
  rows <- nrow(fx$y) - 2; n_resid <- nrow(fx$fit$residuals)
  after <- function(expr, n_unif) {
    set.seed(9); force(expr); s1 <- .Random.seed
    set.seed(9); runif(n_unif)
    identical(s1, .Random.seed)
  }
  expect_true(after(fBootstrapChol(fx$y, fx$fit, 7, 3, 90, 68, "residual", NULL, 2, FALSE), rows * 7))
  expect_true(after(fBootstrapChol(fx$y, fx$fit, 7, 3, 90, 68, "wild", NULL, 2, FALSE), n_resid * 7))
  expect_true(after(fBootstrapBQ(fx$y, fx$fit, 5, 3, 90, 68, "wild", integer(0), NULL, NULL, 2, FALSE),
                    n_resid * 5))
  expect_true(after(fBootstrapMax(fx$y, fx$fit, 6, 3, 2, 90, 68, integer(0), NULL, NULL, 2, FALSE), rows * 6))
  expect_true(after(fBootstrapUhlig(fx$y, fx$fit, 6, 3, 2, 90, 68, integer(0), NULL, 2, FALSE), rows * 6))
  expect_true(after(fBootstrapCholCorrected(fx$y, fx$fit, 11, 7, 3, 90, 68, "wild", NULL, 2, FALSE),
                    n_resid * (11 + 7)))
  expect_true(after(fBootstrapMaxCorrected(fx$y, fx$fit, 11, 7, 3, 2, 90, 68, integer(0), NULL, NULL, 2, FALSE),
                    rows * (11 + 7)))
  expect_true(after(fBootstrapUhligCorrected(fx$y, fx$fit, 11, 7, 3, 2, 90, 68, integer(0), NULL, 2, FALSE),
                    rows * (11 + 7)))
})

test_that("draws rebuilt in R (plan, simulation, qr.solve, chol, Wold) equal the stored draws", {
  fx <- boot_fixture()
  y <- fx$y; fit <- fx$fit
  H <- 5
  for (scheme in c("residual", "wild")) {
    out <- chol_boot(fx, nboot = 3, horizon = H, scheme = scheme, seed = 42)
    set.seed(42)
    U1 <- if (scheme == "residual") {
      fit$residuals[plan_index_r(nrow(y) - 2, nrow(fit$residuals), 3)[, 1] + 1, ]
    } else {
      fit$residuals * plan_sign_r(nrow(fit$residuals), 3)[, 1]
    }
    ref <- chol_draw_r(y, fit, U1, H)
    expect_equal(out$bootchol[, , , 1], ref$ir, tolerance = 1e-9, info = scheme)
    expect_equal(out$boot_beta[, , 1], ref$beta, tolerance = 1e-9, info = scheme)
  }
})

test_that("result lists have the documented keys and shapes", {
  fx <- boot_fixture()
  out <- chol_boot(fx, nboot = 4, horizon = 0)
  expect_named(out, c("bootchol", "upper", "lower", "upper2", "lower2", "boot_beta", "conf"))
  expect_equal(dim(out$bootchol), c(3L, 3L, 1L, 4L))
  expect_equal(dim(out$upper), c(3L, 3L, 1L))
  expect_equal(dim(out$boot_beta), c(3L, 7L, 4L))
  expect_identical(out$conf, c(90, 68))
  # horizon 0: each draw is its own lower Cholesky factor
  for (b in 1:4) expect_equal(out$bootchol[, , 1, b], out$bootchol[, , 1, b] * lower.tri(diag(3), diag = TRUE))
  set.seed(1)
  m <- fBootstrapMax(fx$y, fx$fit, 4, 2, 2, 90, 68, integer(0), NULL, NULL, 2, FALSE)
  expect_named(m, c("bootmax", "upper", "lower", "upper2", "lower2", "boot_beta", "conf"))
  expect_equal(dim(m$bootmax), c(3L, 3L, 4L))
  set.seed(1)
  u <- fBootstrapUhlig(fx$y, fx$fit, 4, 2, 2, 90, 68, integer(0), NULL, 2, FALSE)
  expect_named(u, c("bootuhlig", "upper", "lower", "upper2", "lower2", "boot_beta", "conf"))
  set.seed(1)
  b <- fBootstrapBQ(fx$y, fx$fit, 4, 2, 90, 68, "residual", integer(0), NULL, NULL, 2, FALSE)
  expect_named(b, c("bootbq", "upper", "lower", "upper2", "lower2", "boot_beta", "conf"))
  expect_equal(dim(b$bootbq), c(3L, 3L, 3L, 4L))
})

test_that("the bands are type-7 percentiles of the stored draws", {
  fx <- boot_fixture()
  out <- chol_boot(fx, nboot = 51, horizon = 2)
  q <- function(pr) apply(out$bootchol, 1:3, quantile, probs = pr, type = 7, names = FALSE)
  expect_equal(out$upper, q(0.95), tolerance = 1e-12)
  expect_equal(out$lower, q(0.05), tolerance = 1e-12)
  expect_equal(out$upper2, q(0.84), tolerance = 1e-12)
  expect_equal(out$lower2, q(0.16), tolerance = 1e-12)
})

test_that("every scheme's responses satisfy its identities in every draw", {
  fx <- boot_fixture()
  N <- 3; H <- 4
  set.seed(5)
  ch <- fBootstrapChol(fx$y, fx$fit, 15, H, 90, 68, "wild", NULL, 3, FALSE)
  set.seed(5)
  bq <- fBootstrapBQ(fx$y, fx$fit, 15, H, 90, 68, "residual", integer(0), NULL, NULL, 3, FALSE)
  set.seed(5)
  mx <- fBootstrapMax(fx$y, fx$fit, 15, H, 3, 90, 68, integer(0), NULL, NULL, 3, FALSE)
  set.seed(5)
  uh <- fBootstrapUhlig(fx$y, fx$fit, 15, H, 2, 90, 68, integer(0), NULL, 3, FALSE)
  for (b in 1:15) {
    P <- ch$bootchol[, , 1, b]
    expect_equal(P[upper.tri(P)], rep(0, 3))
    expect_true(all(diag(P) > 0))
    W <- wold_r(t(ch$boot_beta[, , b]), 2, 1, N, H)
    for (h in 0:H) expect_equal(ch$bootchol[, , h + 1, b], W[, , h + 1] %*% P, tolerance = 1e-10)

    acc <- apply(bq$bootbq[, , , b], 1:2, sum)
    expect_equal(acc[upper.tri(acc)], rep(0, 3), tolerance = 1e-10)
    expect_true(all(diag(acc) > 0))
    W <- wold_r(t(bq$boot_beta[, , b]), 2, 1, N, H)
    for (h in 0:H) expect_equal(bq$bootbq[, , h + 1, b], W[, , h + 1] %*% bq$bootbq[, , 1, b], tolerance = 1e-10)

    for (one in list(mx$bootmax, uh$bootuhlig)) {
      expect_equal(one[1, 1, b], 0, tolerance = 1e-12)
    }
    W <- wold_r(t(mx$boot_beta[, , b]), 2, 1, N, H)
    for (h in 0:H) expect_equal(mx$bootmax[, h + 1, b], drop(W[, , h + 1] %*% mx$bootmax[, 1, b]), tolerance = 1e-10)
    expect_gte(mx$bootmax[3, H + 1, b], 0)
    W <- wold_r(t(uh$boot_beta[, , b]), 2, 1, N, H)
    for (h in 0:H) expect_equal(uh$bootuhlig[, h + 1, b], drop(W[, , h + 1] %*% uh$bootuhlig[, 1, b]),
                                tolerance = 1e-10)
    expect_gte(uh$bootuhlig[1, H + 1, b], 0)
  }
})

test_that("the long-run draws at horizon 0 are the recursive draws", {
  fx <- boot_fixture()
  set.seed(77)
  ch <- fBootstrapChol(fx$y, fx$fit, 12, 0, 90, 68, "residual", NULL, 2, FALSE)
  set.seed(77)
  bq <- fBootstrapBQ(fx$y, fx$fit, 12, 0, 90, 68, "residual", integer(0), NULL, NULL, 2, FALSE)
  expect_identical(unname(bq$bootbq), unname(ch$bootchol))
  expect_identical(bq$boot_beta, ch$boot_beta)
})

test_that("results are identical for every thread count, also with fewer draws than threads", {
  fx <- boot_fixture()
  runs <- list(
    function(t) fBootstrapChol(fx$y, fx$fit, 5, 4, 90, 68, "wild", NULL, t, FALSE),
    function(t) fBootstrapBQ(fx$y, fx$fit, 13, 4, 90, 68, "residual", 2L, c(2, 0.5), NULL, t, FALSE),
    function(t) fBootstrapMax(fx$y, fx$fit, 13, 4, 2, 90, 68, 1L, c(2, 0.5), NULL, t, FALSE),
    function(t) fBootstrapUhligCorrected(fx$y, fx$fit, 7, 2, 4, 2, 90, 68, integer(0), NULL, t, FALSE))
  for (run in runs) {
    res <- lapply(c(1, 3, 8), function(t) { set.seed(123); run(t) })
    expect_identical(res[[1]], res[[2]])
    expect_identical(res[[1]], res[[3]])
  }
})

test_that("cumulation stores running sums of the uncumulated draws, in list order", {
  fx <- boot_fixture()
  H <- 5
  bq <- function(cum) { set.seed(31); fBootstrapBQ(fx$y, fx$fit, 6, H, 90, 68, "residual", cum, NULL, NULL, 2, FALSE)$bootbq }
  mx <- function(cum) { set.seed(31); fBootstrapMax(fx$y, fx$fit, 6, H, 2, 90, 68, cum, NULL, NULL, 2, FALSE)$bootmax }
  uh <- function(cum) { set.seed(31); fBootstrapUhlig(fx$y, fx$fit, 6, H, 3, 90, 68, cum, NULL, 2, FALSE)$bootuhlig }
  for (f in list(bq, mx, uh)) {
    base <- f(integer(0))
    for (cum in list(2L, c(2L, 2L), c(1L, 3L))) {
      got <- f(cum)
      last <- length(dim(base))
      for (b in seq_len(dim(base)[last])) {
        one <- if (last == 4) base[, , , b] else base[, , b]
        want <- cumulate_r(one, cum)
        expect_equal(if (last == 4) got[, , , b] else got[, , b], want, tolerance = 1e-12)
      }
    }
  }
})

test_that("scaling normalises the impact response as each scheme defines it", {
  fx <- boot_fixture()
  set.seed(2)
  bq <- fBootstrapBQ(fx$y, fx$fit, 8, 3, 90, 68, "residual", integer(0), c(2.9, 0.5), NULL, 2, FALSE)
  expect_equal(bq$bootbq[2, 2, 1, ], rep(0.5, 8), tolerance = 1e-12)
  set.seed(2)
  mx <- fBootstrapMax(fx$y, fx$fit, 8, 3, 3, 90, 68, integer(0), c(2, 0.5), NULL, 2, FALSE)
  expect_equal(mx$bootmax[2, 1, ], rep(2, 8), tolerance = 1e-12)
  # variable 1's impact response is always zero, so scaling by it never applies
  set.seed(2)
  raw <- fBootstrapMax(fx$y, fx$fit, 8, 3, 3, 90, 68, integer(0), NULL, NULL, 2, FALSE)
  set.seed(2)
  by1 <- fBootstrapMax(fx$y, fx$fit, 8, 3, 3, 90, 68, integer(0), c(1, 5), NULL, 2, FALSE)
  expect_identical(by1$bootmax, raw$bootmax)
  # var_idx = 1 at horizon 0: every draw is zero
  set.seed(2)
  zero <- fBootstrapMax(fx$y, fx$fit, 8, 0, 1, 90, 68, integer(0), NULL, NULL, 2, FALSE)
  expect_true(all(zero$bootmax == 0))
})

test_that("argument errors stop before any random number is drawn", {
  fx <- boot_fixture()
  y <- fx$y; fit <- fx$fit
  cases <- list(
    list(quote(fBootstrapChol(y, fit, 0, 3, 90, 68, "residual", NULL, 1, FALSE)), "'nboot' must be positive."),
    list(quote(fBootstrapChol(y, fit, 5, -1, 90, 68, "residual", NULL, 1, FALSE)), "'horizon' must be non-negative."),
    list(quote(fBootstrapChol(y, fit, 5, 3, 0, 68, "residual", NULL, 1, FALSE)), "'conf' and 'conf2' must be in (0, 100]."),
    list(quote(fBootstrapChol(y, fit, 5, 3, 90, NaN, "residual", NULL, 1, FALSE)), "'conf' and 'conf2' must be in (0, 100]."),
    list(quote(fBootstrapChol(replace(y, 7, NA), fit, 5, 3, 90, 68, "residual", NULL, 1, FALSE)),
         "'y' contains NA, NaN or Inf values."),
    list(quote(fBootstrapChol(y[, 1:2], fit, 5, 3, 90, 68, "residual", NULL, 1, FALSE)),
         "'var_result' does not match 'y': beta has 7 rows but the design needs 5 (c + N*p + n_exog)."),
    list(quote(fBootstrapChol(y[1:9, ], fit, 5, 3, 90, 68, "residual", NULL, 1, FALSE)),
         "7 usable observations for 7 regressors: no residual degrees of freedom left."),
    list(quote(fBootstrapChol(y, fit, 5, 3, 90, 68, "Wild", NULL, 1, FALSE)),
         "'bootscheme' must be \"residual\" or \"wild\"."),
    list(quote(fBootstrapChol(y, fit, 5, 3, 90, 68, "residual", matrix(1, nrow(y), 1), 1, FALSE)),
         "Original VAR did not use exogenous variables. Do not provide the 'exog' parameter."),
    list(quote(fBootstrapCholCorrected(y, fit, 0, 5, 3, 90, 68, "residual", NULL, 1, FALSE)),
         "'nboot1' must be positive."),
    list(quote(fBootstrapCholCorrected(y, fit, 5, 0, 3, 90, 68, "residual", NULL, 1, FALSE)),
         "'nboot' must be positive."),
    list(quote(fBootstrapBQ(y, fit, 5, 3, 90, 68, "residual", c(1L, 4L), NULL, NULL, 1, FALSE)),
         "'cumulate' contains an out-of-range variable index."),
    list(quote(fBootstrapBQ(y, fit, 5, 3, 90, 68, "residual", NA_integer_, NULL, NULL, 1, FALSE)),
         "'cumulate' contains an out-of-range variable index."),
    list(quote(fBootstrapBQ(y, fit, 5, 3, 90, 68, "residual", 0L, NULL, NULL, 1, FALSE)),
         "'cumulate' contains an out-of-range variable index."),
    list(quote(fBootstrapBQ(y, fit, 5, 3, 90, 68, "residual", integer(0), 3, NULL, 1, FALSE)),
         "Mat::operator(): index out of bounds"),
    list(quote(fBootstrapBQ(y, fit, 5, 3, 90, 68, "residual", integer(0), c(0, 1), NULL, 1, FALSE)),
         "The variable index in 'scaling' is out of range."),
    list(quote(fBootstrapBQ(y, fit, 5, 3, 90, 68, "residual", integer(0), c(NaN, 1), NULL, 1, FALSE)),
         "The variable index in 'scaling' is out of range."),
    list(quote(fBootstrapBQ(y, fit, 5, 3, 90, 68, "residual", integer(0), c(1e300, 1), NULL, 1, FALSE)),
         "The variable index in 'scaling' is out of range."),
    list(quote(fBootstrapMax(y[, 1, drop = FALSE], fit, 5, 3, 1, 90, 68, integer(0), NULL, NULL, 1, FALSE)),
         "LR-Max identification requires at least two variables."),
    list(quote(fBootstrapMax(y, fit, 5, 3, 4, 90, 68, integer(0), NULL, NULL, 1, FALSE)), "'var_idx' is out of range."),
    list(quote(fBootstrapMax(y, fit, 5, 3, 1, 90, 68, integer(0), c(1, 2, 3), NULL, 1, FALSE)),
         "'scaling' must contain a variable index and shock size."),
    list(quote(fBootstrapMax(y, fit, 5, 3, 1, 90, 68, integer(0), c(-Inf, 2), NULL, 1, FALSE)),
         "The variable index in 'scaling' is out of range."),
    list(quote(fBootstrapMax(y, fit, 5, 3, 1, 90, 68, integer(0), c(2, 0), NULL, 1, FALSE)),
         "The shock size in 'scaling' must be finite and nonzero."),
    list(quote(fBootstrapMax(y, fit, 5, 3, 1, 90, 68, integer(0), c(2, Inf), NULL, 1, FALSE)),
         "The shock size in 'scaling' must be finite and nonzero."),
    list(quote(fBootstrapMax(y, fit, 5, 3, 1, 90, 68, integer(0), c(2, NA), NULL, 1, FALSE)),
         "The shock size in 'scaling' must be finite and nonzero."),
    list(quote(fBootstrapMaxCorrected(y, fit, 0, 5, 3, 1, 90, 68, integer(0), NULL, NULL, 1, FALSE)),
         "'nboot1' must be positive."),
    list(quote(fBootstrapUhlig(y[, 1, drop = FALSE], fit, 5, 3, 1, 90, 68, integer(0), NULL, 1, FALSE)),
         "Uhlig max-share identification requires at least two variables."),
    list(quote(fBootstrapUhlig(y, fit, 5, 3, 0, 90, 68, integer(0), NULL, 1, FALSE)), "'idx' is out of range."),
    list(quote(fBootstrapUhligCorrected(y, fit, 0, 5, 3, 1, 90, 68, integer(0), NULL, 1, FALSE)),
         "'nboot1' must be positive."))
  for (case in cases) {
    set.seed(4); before <- .Random.seed
    e <- condition_of(eval(case[[1]]))
    expect_false(is.null(e), info = deparse(case[[1]]))
    expect_equal(conditionMessage(e), case[[2]], info = deparse(case[[1]]))
    expect_identical(.Random.seed, before, info = deparse(case[[1]]))
  }
})

test_that("malformed VAR lists and exogenous matrices end in an R error before any region", {
  fx <- boot_fixture()
  y <- fx$y
  edit <- function(...) modifyList(fx$fit, list(...))
  no_rows <- edit(residuals = fx$fit$residuals[0, , drop = FALSE])
  lists <- list(
    list(no_rows, "wild", "'var_result' has no residual rows to resample."),
    list(no_rows, "residual", "'var_result' has no residual rows to resample."),
    list(edit(beta = fx$fit$beta[, 1:2]), "residual", "'var_result' does not match 'y': beta has 2 columns but 'y' has 3."),
    list(edit(residuals = fx$fit$residuals[, 1:2]), "wild",
         "'var_result' does not match 'y': residuals has 2 columns but 'y' has 3."),
    list(edit(p = 0L, beta = fx$fit$beta[1, , drop = FALSE]), "residual",
         "'var_result' is malformed: p must be at least 1, got 0."),
    list(edit(c = 2L, beta = rbind(0, fx$fit$beta)), "residual", "'var_result' is malformed: c must be 0 or 1, got 2."),
    list(edit(n_exog = -1L, beta = fx$fit$beta[-1, ]), "residual",
         "'var_result' is malformed: n_exog must not be negative, got -1."))
  for (case in lists) {
    for (run in list(
      function(v, s) fBootstrapChol(y, v, 5, 2, 90, 68, s, NULL, 4, FALSE),
      function(v, s) fBootstrapCholCorrected(y, v, 5, 5, 2, 90, 68, s, NULL, 4, FALSE),
      function(v, s) fBootstrapBQ(y, v, 5, 2, 90, 68, s, integer(0), NULL, NULL, 4, FALSE))) {
      expect_error(run(case[[1]], case[[2]]), case[[3]], fixed = TRUE)
    }
  }
  # exogenous matrices with the wrong shape or values
  set.seed(3)
  x <- matrix(rnorm(nrow(y)), ncol = 1)
  fit_x <- fVAR(y, 2, 1, exog = x)
  run_x <- function(e) fBootstrapChol(y, fit_x, 5, 2, 90, 68, "residual", e, 4, FALSE)
  expect_error(run_x(NULL), "Original VAR used exogenous variables. You must provide the 'exog' parameter.",
               fixed = TRUE)
  expect_error(run_x(x[-1, , drop = FALSE]), "'exog' has 79 rows but 'y' has 80; they must match.", fixed = TRUE)
  expect_error(run_x(cbind(x, x)), "'exog' has 2 columns but the VAR was fitted with 1 exogenous variables.",
               fixed = TRUE)
  expect_error(run_x(replace(x, 5, Inf)), "'exog' contains NA, NaN or Inf values.", fixed = TRUE)
  set.seed(3)
  ok <- run_x(x)
  expect_equal(dim(ok$boot_beta), c(3L, 8L, 5L))
})

test_that("an absurd thread count is capped and changes nothing", {
  fx <- boot_fixture()
  set.seed(6); a <- fBootstrapChol(fx$y, fx$fit, 3, 2, 90, 68, "residual", NULL, 1e5, FALSE)
  set.seed(6); b <- fBootstrapChol(fx$y, fx$fit, 3, 2, 90, 68, "residual", NULL, 1, FALSE)
  expect_identical(a, b)
  # Three tiny draws are not worth a team: the calling thread runs them.
  expect_output(fBootstrapChol(fx$y, fx$fit, 3, 2, 90, 68, "residual", NULL, 1e5, TRUE),
                "Using 1 thread(s) for Cholesky bootstrap...", fixed = TRUE)
  # Three draws of a VAR large enough to pay for a team: one thread per draw, not 1e5.
  A <- diag(0.4, 6); A[lower.tri(A)] <- 0.05
  y <- simulate_var1(1500, A, 7)
  big <- fVAR(y, 8, 1)
  set.seed(6)
  expect_output(r <- fBootstrapChol(y, big, 3, 2, 90, 68, "residual", NULL, 1e5, TRUE),
                "Using 3 thread(s) for Cholesky bootstrap...", fixed = TRUE)
  set.seed(6)
  expect_identical(r, fBootstrapChol(y, big, 3, 2, 90, 68, "residual", NULL, 1, FALSE))
})

test_that("failed draws keep zero columns, are dropped from the bands and reported once", {
  fx <- failing_fixture()
  set.seed(10)
  w <- NULL
  out <- withCallingHandlers(
    fBootstrapChol(fx$y, fx$fit, 20, 2, 90, 68, "residual", NULL, 3, FALSE),
    warning = function(cnd) { w <<- c(w, conditionMessage(cnd)); invokeRestart("muffleWarning") })
  set.seed(10)
  idx <- plan_index_r(4, 4, 20)
  failed <- colSums(idx[1:3, , drop = FALSE] != 3) == 3  # the first three shocks all zero
  expect_true(any(failed) && !all(failed))
  expect_equal(w, sprintf("fBootstrapChol: %d of 20 bootstrap draws failed and were dropped before computing the bands.",
                          sum(failed)))
  expect_true(all(out$bootchol[, , , failed] == 0))
  expect_true(all(out$bootchol[1, 1, 1, !failed] > 0))
  kept <- out$bootchol[1, 1, 3, !failed]
  expect_equal(out$upper[1, 1, 3], quantile(kept, 0.95, type = 7, names = FALSE))
  expect_equal(dim(out$boot_beta), c(1L, 1L, 20L))

  all_fail <- failing_fixture(all_fail = TRUE)
  expect_error(fBootstrapChol(all_fail$y, all_fail$fit, 5, 2, 90, 68, "residual", NULL, 2, FALSE),
               "fBootstrapChol: every bootstrap draw failed. The instrument is probably too weak, or the VAR is near-singular on resampled data.",
               fixed = TRUE)
  expect_error(fBootstrapBQ(all_fail$y, all_fail$fit, 5, 2, 90, 68, "wild", integer(0), NULL, NULL, 2, FALSE),
               "fBootstrapBQ: every bootstrap draw failed.", fixed = TRUE)
})

test_that("the dropped-draws warning unwinds cleanly under warn = 2 and exiting handlers", {
  fx <- failing_fixture()
  set.seed(10); runif(4 * 20); clean_seed <- .Random.seed
  old <- options(warn = 2)
  on.exit(options(old))
  set.seed(10)
  e <- condition_of(fBootstrapChol(fx$y, fx$fit, 20, 2, 90, 68, "residual", NULL, 3, FALSE))
  expect_match(conditionMessage(e), "fBootstrapChol: .* of 20 bootstrap draws failed")
  expect_identical(.Random.seed, clean_seed)
  options(old)
  set.seed(10)
  w <- tryCatch(fBootstrapChol(fx$y, fx$fit, 20, 2, 90, 68, "residual", NULL, 3, FALSE), warning = function(w) w)
  expect_s3_class(w, "warning")
  expect_identical(.Random.seed, clean_seed)
  # the session goes on normally afterwards
  expect_equal(dim(chol_boot(boot_fixture(), nboot = 2, horizon = 1)$bootchol), c(3L, 3L, 2L, 2L))
})

test_that("verbose lines come in order: bias estimation, correction, thread line (one thread for tiny work)", {
  fx <- boot_fixture()
  set.seed(1)
  out <- capture.output(invisible(fBootstrapCholCorrected(fx$y, fx$fit, 10, 5, 2, 90, 68, "residual", NULL, 2, TRUE)))
  expect_equal(out, c("[Pass 1] Bias estimation: 10 reps, 1 thread(s)", "[Bias correction] Full correction applied",
                      "Using 1 thread(s) for Cholesky bootstrap..."))
  set.seed(1)
  out <- capture.output(invisible(fBootstrapUhligCorrected(fx$y, fx$fit, 10, 5, 2, 2, 90, 68, integer(0), NULL, 1, TRUE)))
  expect_equal(out[3], "Using 1 thread(s) for Uhlig max-share bootstrap...")
  set.seed(1)
  out <- capture.output(invisible(fBootstrapMaxCorrected(fx$y, fx$fit, 10, 5, 2, 2, 90, 68, integer(0), NULL, NULL, 1, TRUE)))
  expect_equal(out[3], "Using 1 thread(s) for LR-Max bootstrap...")
  set.seed(1)
  expect_output(fBootstrapBQ(fx$y, fx$fit, 3, 2, 90, 68, "wild", integer(0), NULL, NULL, 2, TRUE),
                "Using 1 thread(s) for Blanchard-Quah bootstrap...", fixed = TRUE)
})

test_that("the corrected bootstrap simulates from the bias-corrected coefficients", {
  # Near-unit-root univariate AR(1)s: the bias pass and the shrinkage rebuilt in R. The first series
  # needs shrinkage, the second takes the full correction.
  for (series_seed in c(5, 12)) {
    set.seed(series_seed)
    T <- 60
    y <- matrix(cumsum(rnorm(T)), T, 1)
    fit <- fVAR(y, 1, 1)
    nboot1 <- 30
    set.seed(99)
    out <- capture.output(res <- fBootstrapCholCorrected(y, fit, nboot1, 2, 3, 90, 68, "residual", NULL, 2, TRUE))

    set.seed(99)
    idx <- plan_index_r(T - 1, T - 1, nboot1)
    reps <- sapply(seq_len(nboot1), function(b) {
      ystar <- simulate_var_r(y, fit$beta, 1, 1, fit$residuals[idx[, b] + 1, , drop = FALSE])
      refit_var_r(ystar, 1, 1)$beta
    })
    A <- drop(fit$beta)
    bias <- rowMeans(reps) - A
    C <- A - bias
    count <- 1
    if (abs(A[2]) < 1 && abs(C[2]) >= 1) {
      t <- 1
      for (k in 1:100) {
        count <- k + 1
        if (k == 100) { C <- A; break }
        t <- t - 0.01
        C <- A - t * bias
        if (abs(C[2]) < 1) break
      }
    }
    if (series_seed == 5) expect_gt(count, 1)
    line <- if (count < 2) "[Bias correction] Full correction applied" else
      sprintf("[Bias correction] %d shrinkage iteration(s)", count)
    expect_equal(out[2], line)
    # second stage: its plan follows the bias pass's; draw 1 from the corrected coefficients
    idx2 <- plan_index_r(T - 1, T - 1, 2)
    ystar <- simulate_var_r(y, matrix(C, 2, 1), 1, 1, fit$residuals[idx2[, 1] + 1, , drop = FALSE])
    expect_equal(drop(res$boot_beta[, , 1]), drop(refit_var_r(ystar, 1, 1)$beta), tolerance = 1e-9)
  }
})
