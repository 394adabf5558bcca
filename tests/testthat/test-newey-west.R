# Prewhitened Newey-West errors of the local projections: sandwich's NeweyWest(prewhite = TRUE) where the
# scores' VAR(1) needs no cap, and unmoved by a constant added to a regressor beside the intercept or by
# a regressor's units (a slope's error then scales by the inverse of its regressor's units).

nw_fixture <- local({
  set.seed(5)
  n <- 250
  x <- rnorm(n)
  ctrl <- rnorm(n)
  y <- as.numeric(stats::filter(x, 0.6^(0:10), sides = 1))
  y[is.na(y)] <- 0
  y <- y + 0.3 * ctrl + cumsum(rnorm(n, sd = 0.2))
  state <- plogis(as.numeric(stats::filter(rnorm(n), 0.8, method = "recursive")))
  list(n = n, x = x, ctrl = ctrl, y = y, z = x + rnorm(n), state = state)
})

max_rel_diff <- function(a, b) max(abs(a - b) / abs(b))

# A column at `shift` standard deviations from its variation is rounded to eps * shift of that variation,
# which the intercept cancels; a bread from the normal equations loses the square of that.
level_tolerance <- function(shift, power = 1) max(1e-10, 64 * .Machine$double.eps * shift^power)

# A regressor moved by shift standard deviations and then put in other units.
moved <- function(v, shift = 0, scale = 1) scale * (v + shift * sd(v))

nw_lp <- function(x, ctrl) {
  f <- nw_fixture
  fLP_cpp(matrix(f$y), cbind(x, ctrl), 3, 0, 0.9, 1, TRUE, FALSE, 1, 0, FALSE, NULL, TRUE)
}

test_that("prewhitened local-projection errors equal sandwich's prewhitened NeweyWest on lm", {
  skip_if_not_installed("sandwich")
  f <- nw_fixture
  X <- cbind(f$x, f$ctrl)
  res <- nw_lp(f$x, f$ctrl)
  for (h in 0:3) {
    plain <- lp_fit_r(matrix(f$y), X, h, 1, 1 + h)  # bandwidth nw_lags_base + h
    expect_lte(score_var_radius(plain$fit), 0.97)
    ref <- lp_fit_r(matrix(f$y), X, h, 1, 1 + h, prewhite = TRUE)
    expect_equal(res$ses[[h + 1]][, 1], ref$se, tolerance = 1e-9)
    expect_equal(res$irfs_se[h + 1, 1], ref$se[2], tolerance = 1e-9)
  }
})

test_that("a regressor's level or units do not move the prewhitened local-projection errors", {
  f <- nw_fixture
  base <- nw_lp(f$x, f$ctrl)
  slope_ses <- function(res) t(sapply(res$ses, function(s) s[-1, 1]))  # rows h, columns x and ctrl
  cases <- list(
    list(name = "shock + 1e4 sd", x = moved(f$x, 1e4), ctrl = f$ctrl, shift = 1e4, units = c(1, 1)),
    list(name = "shock + 3e4 sd", x = moved(f$x, 3e4), ctrl = f$ctrl, shift = 3e4, units = c(1, 1)),
    list(name = "shock + 1e5 sd", x = moved(f$x, 1e5), ctrl = f$ctrl, shift = 1e5, units = c(1, 1)),
    list(name = "shock + 1e6 sd", x = moved(f$x, 1e6), ctrl = f$ctrl, shift = 1e6, units = c(1, 1)),
    list(name = "control + 1e6 sd", x = f$x, ctrl = moved(f$ctrl, 1e6), shift = 1e6, units = c(1, 1)),
    list(name = "control + 1e9 sd", x = f$x, ctrl = moved(f$ctrl, 1e9), shift = 1e9, units = c(1, 1)),
    list(name = "shock in 1e-6 units", x = moved(f$x, 0, 1e-6), ctrl = f$ctrl, shift = 1, units = c(1e-6, 1)),
    list(name = "shock in 1e6 units", x = moved(f$x, 0, 1e6), ctrl = f$ctrl, shift = 1, units = c(1e6, 1)),
    list(name = "control in 1e8 units", x = f$x, ctrl = moved(f$ctrl, 0, 1e8), shift = 1, units = c(1, 1e8)),
    list(name = "shock in 1e3 units + 1e6 sd, control in 1e-4 units + 1e5 sd", x = moved(f$x, 1e6, 1e3),
         ctrl = moved(f$ctrl, 1e5, 1e-4), shift = 1e6, units = c(1e3, 1e-4)))
  for (cs in cases) {
    res <- nw_lp(cs$x, cs$ctrl)
    tol <- level_tolerance(cs$shift)
    expect_identical(res$nobs, base$nobs)
    expect_true(all(res$irfs_se > 0), info = cs$name)
    expect_lt(max_rel_diff(res$irfs_se, base$irfs_se / cs$units[1]), tol, label = cs$name)
    expect_lt(max_rel_diff(slope_ses(res), sweep(slope_ses(base), 2, cs$units, "/")), tol, label = cs$name)
    expect_lt(max_rel_diff(res$irfs, base$irfs / cs$units[1]), tol, label = cs$name)
  }
})

test_that("prewhitened nonlinear errors equal sandwich's and follow neither a control's level nor units", {
  skip_if_not_installed("sandwich")
  f <- nw_fixture
  run <- function(spec, x, ctrl, common = integer(0)) {
    res <- fNLLP_cpp(matrix(f$y), cbind(x, ctrl), 3, 0, spec, f$state, common, 1, TRUE, FALSE, FALSE, 1, 0,
                     FALSE, NULL, TRUE)
    c(res$irfs_se, res$irfs_cov, if (spec != 1) res$diff_se)
  }
  # The sign design against lm on (1, x+, x-, ctrl).
  res <- fNLLP_cpp(matrix(f$y), cbind(f$x, f$ctrl), 3, 0, 0, f$state, integer(0), 1, TRUE, FALSE, FALSE, 1, 0,
                   FALSE, NULL, TRUE)
  design <- cbind(pmax(f$x, 0), pmin(f$x, 0), f$ctrl)
  for (h in 0:3) {
    ref <- lp_fit_r(matrix(f$y), design, h, 1, 1 + h, prewhite = TRUE)
    expect_lte(score_var_radius(lp_fit_r(matrix(f$y), design, h, 1, 1 + h)$fit), 0.97)
    expect_equal(res$ses[[h + 1]][, 1], ref$se, tolerance = 1e-9)
    expect_equal(res$irfs_cov[h + 1, 1], ref$V[2, 3], tolerance = 1e-9)
  }
  # Sign, cubic and state designs; in the state design the control enters interacted or in common. The
  # state design's two level columns (the state and one minus it) leave its Gram inverse accurate only to
  # eps times the square of a level, in the plain errors as well: its levels stay at 1e4 sd.
  far <- list(list(shift = 1e6, scale = 1), list(shift = 1e9, scale = 1), list(shift = 0, scale = 1e-8),
              list(shift = 1e9, scale = 1e4))
  near <- list(list(shift = 1e4, scale = 1), list(shift = 0, scale = 1e-8), list(shift = 1e4, scale = 1e3))
  cases <- list(list(spec = 0, common = integer(0), changes = far, power = 1),
                list(spec = 1, common = integer(0), changes = far, power = 1),
                list(spec = 2, common = integer(0), changes = near, power = 2),
                list(spec = 2, common = 1L, changes = near, power = 2))
  for (cs in cases) {
    base <- run(cs$spec, f$x, f$ctrl, cs$common)
    expect_true(all(base[1:8] > 0))  # the standard errors; the covariances may take either sign
    for (change in cs$changes) {
      got <- run(cs$spec, f$x, moved(f$ctrl, change$shift, change$scale), cs$common)
      expect_lt(max_rel_diff(got, base), level_tolerance(change$shift, cs$power),
                label = sprintf("spec %d, %d common, control + %g sd in %g units", cs$spec, length(cs$common),
                                change$shift, change$scale))
    }
  }
  # The state design spans a constant, so the shock's level cancels too.
  base <- run(2, f$x, f$ctrl)
  expect_lt(max_rel_diff(run(2, moved(f$x, 1e4), f$ctrl), base), level_tolerance(1e4, 2))
})

test_that("prewhitened LP-IV errors equal a prewhitened long-run variance and ignore D's level and units", {
  skip_if_not_installed("sandwich")
  f <- nw_fixture
  C <- cbind(f$ctrl)
  run <- function(D, C) fLPIV_cpp(matrix(f$y), D, cbind(f$z), C, 3, 0.9, 2, FALSE, 1, FALSE, NULL, TRUE)
  base <- run(f$x, C)
  # The second stage's scores: the fitted D beside the intercept and the control, times the structural
  # residual; sandwich's long-run variance of them (undone from its 1/n^2 scaling) in the sandwich.
  for (h in 0:3) {
    rows <- seq_len(f$n - h)
    y <- f$y[rows + h]; d <- f$x[rows]; ctrl <- f$ctrl[rows]
    d_fit <- fitted(lm(d ~ ctrl + f$z[rows]))
    b <- coef(lm(y ~ ctrl + d_fit))
    u <- y - drop(cbind(1, ctrl, d) %*% b)
    Xhat <- cbind(1, ctrl, d_fit)
    S <- Xhat * u
    expect_lte(max(Mod(eigen(t(qr.solve(S[-nrow(S), ], S[-1, ])), only.values = TRUE)$values)), 0.97)
    omega <- sandwich::lrvar(S, type = "Newey-West", prewhite = TRUE, adjust = FALSE, lag = 2) * nrow(S)^2
    g <- solve(crossprod(Xhat))[, 3]
    expect_equal(base$irfs[h + 1, 1], unname(b[3]), tolerance = 1e-10)
    expect_equal(base$irfs_se[h + 1, 1], sqrt(drop(t(g) %*% omega %*% g)), tolerance = 1e-9)
  }
  # The bread comes from the QR of the second-stage design: a level's rounding stays at its own size.
  cases <- list(
    list(D = moved(f$x, 1e4), C = C, shift = 1e4, units = 1),
    list(D = moved(f$x, 1e6), C = C, shift = 1e6, units = 1),
    list(D = f$x, C = cbind(moved(f$ctrl, 1e6)), shift = 1e6, units = 1),
    list(D = f$x, C = cbind(moved(f$ctrl, 1e9)), shift = 1e9, units = 1),
    list(D = moved(f$x, 0, 1e-6), C = C, shift = 1, units = 1e-6),
    list(D = moved(f$x, 1e4, 1e6), C = cbind(moved(f$ctrl, 0, 1e-5)), shift = 1e4, units = 1e6))
  for (k in seq_along(cases)) {
    cs <- cases[[k]]
    res <- run(cs$D, cs$C)
    expect_true(all(res$irfs_se > 0), info = k)
    expect_lt(max_rel_diff(res$irfs_se, base$irfs_se / cs$units), level_tolerance(cs$shift), label = k)
  }
})
