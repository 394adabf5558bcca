# The exact-fit verdict of every routine that decides one, both ways, in one table. Each row builds a
# design whose outcome (or whose fixed effects) sits at `level`, exact when `noise` is 0, else with noise
# of `noise` times the outcome's largest value. Exact fits are flagged at every level and size: the
# rounding of forming the outcome (a long difference of levels, a demeaning that removed large effects)
# and of the solve counts as no variation. The same designs with noise 1e-10 of the largest level are
# estimated, as lm estimates them.

# Runs expr and records whether it stopped or warned, and with what.
outcome_of <- function(expr) {
  warned <- character(0)
  value <- tryCatch(withCallingHandlers(expr, warning = function(w) {
    warned <<- c(warned, conditionMessage(w))
    invokeRestart("muffleWarning")
  }), error = function(e) e)
  list(value = value, warned = warned, stopped = inherits(value, "error"))
}

# A verdict: flagged (the routine's exact-fit response), else the estimate and its lm reference, which
# agree to `tolerance`: coefficients to 1e-6, statistics of residuals at 1e-10 of the level to 1e-3.
flagged <- function() list(flagged = TRUE)
estimated <- function(estimate, reference, tolerance = 1e-6)
  list(flagged = FALSE, estimate = estimate, reference = reference, tolerance = tolerance)

# y plus noise times its largest magnitude.
with_noise <- function(y, noise) y + noise * max(abs(y)) * rnorm(length(y))

# Stops, NaN cells with the no-variation warning, statuses: each routine's own exact-fit response.
ts_verdict <- function(run, name, estimate, reference) {
  r <- outcome_of(run)
  expect_false(r$stopped)
  if (is.nan(estimate(r$value))) {
    expect_identical(r$warned, no_variation_warning(name, 1))
    return(flagged())
  }
  expect_length(r$warned, 0)
  estimated(estimate(r$value), reference)
}

# Reduced-form residuals whose first column sits at the level, with variation 1e-10 of it orthogonal to
# the instrument z, plus noise times the level along z.
proxy_residuals <- function(n, level, noise) {
  z <- rnorm(n)
  e <- residuals(lm(rnorm(n) ~ z))
  list(U = cbind(level + 1e-10 * level * e + noise * level * z, rnorm(n)), z = cbind(z))
}

exact_fit_rows <- list(
  fOLS = function(n, level, noise, x = rnorm(n)) {
    w <- rnorm(n)
    y <- with_noise(level + 0.5 * x + 0.3 * w, noise)
    r <- outcome_of(fOLS(matrix(y), cbind(x, w), 1, 0))
    if (r$stopped) {
      expect_match(conditionMessage(r$value), "problem with matrix inverse", fixed = TRUE)
      return(flagged())
    }
    fit <- lm(y ~ x + w)
    estimated(c(r$value$beta[2], r$value$F), c(coef(fit)[[2]], summary(fit)$fstatistic[[1]]), 1e-3)
  },
  fLP_levels = function(n, level, noise, x = rnorm(n)) {
    w <- rnorm(n)
    y <- with_noise(level + 0.5 * x + 0.3 * w, noise)
    ts_verdict(run_lp(matrix(y), cbind(x, w), 0, nw_lags_base = 0), "fLP_cpp", function(v) v$irfs[1],
               coef(lm(y ~ x + w))[[2]])
  },
  fLP_long_difference = function(n, level, noise) {
    x <- rnorm(n)
    y <- with_noise(level + cumsum(0.2 + 0.5 * x), noise)  # a level built from its growth
    ts_verdict(run_lp(matrix(y), cbind(x), 0, nw_lags_base = 0, long_diff = TRUE), "fLP_cpp",
               function(v) v$irfs[1], coef(lm(diff(y) ~ x[-1]))[[2]])
  },
  fNLLP = function(n, level, noise, cc = rnorm(n)) {
    s <- rnorm(n)
    y <- with_noise(level + 0.7 * pmax(s, 0) - 0.4 * pmin(s, 0) + 0.5 * cc, noise)
    ts_verdict(run_nllp(matrix(y), cbind(s, cc), 0, nw_lags_base = 0), "fNLLP_cpp",
               function(v) v$irfs[1, 1, 1], coef(lm(y ~ pmax(s, 0) + pmin(s, 0) + cc))[[2]])
  },
  fLPIV_second_stage = function(n, level, noise) {
    z <- rnorm(n)
    d <- z + rnorm(n)
    y <- with_noise(level + 1.5 * d, noise)
    dhat <- fitted(lm(d ~ z))
    ts_verdict(run_lpiv(matrix(y), d, cbind(z), matrix(0, n, 0), 0), "fLPIV_cpp", function(v) v$irfs[1],
               sum((dhat - mean(dhat)) * y) / sum((dhat - mean(dhat)) * d))
  },
  fLPIV_first_stage = function(n, level, noise) {
    z <- rnorm(n)
    d <- with_noise(level + 0.8 * z, noise)
    y <- 1.5 * d + rnorm(n)
    r <- outcome_of(run_lpiv(matrix(y), d, cbind(z), matrix(0, n, 0), 0))
    expect_false(r$stopped)
    if (is.nan(r$value$Fstat_fs[1])) return(flagged())
    estimated(r$value$Fstat_fs[1], summary(lm(d ~ z))$fstatistic[[1]], 1e-3)
  },
  # The instrument explains nothing (exact) or a part as large as the rest of the residual's variation,
  # 1e-10 of its level: the normalisation then stays well defined.
  fRecoverBIV = function(n, level, noise) {
    U <- proxy_residuals(n, level, noise)
    r <- outcome_of(fRecoverBIV_cpp(U$U, U$z, crossprod(U$U) / n, 1))
    if (r$stopped) {
      expect_match(conditionMessage(r$value), "normalisation is not positive", fixed = TRUE)
      return(flagged())
    }
    estimated(r$value$fs_beta[2], coef(lm(U$U[, 1] ~ U$z))[[2]], 1e-5)
  },
  fRecoverBIVMulti = function(n, level, noise) {
    U <- proxy_residuals(n, level, noise)
    r <- outcome_of(fRecoverBIVMulti_cpp(U$U, U$z, 1))
    if (r$stopped) {
      expect_match(conditionMessage(r$value), "fits nothing beyond rounding", fixed = TRUE)
      return(flagged())
    }
    estimated(r$value$fs_beta[2], coef(lm(U$U[, 1] ~ U$z))[[2]], 1e-5)
  }
)

# Panels of about n rows: units by periods, unit effects at the level, time effects of size one.
panel_of <- function(n) {
  periods <- max(6, round(sqrt(n / 3)))
  d <- expand.grid(t = seq_len(periods), i = seq_len(max(5, round(n / periods))))
  d$x <- rnorm(nrow(d))
  d$w <- rnorm(nrow(d))
  d$s <- runif(nrow(d), 0.5, 1.5)
  d
}

# Within estimate of y on the columns R under unit (and time) effects of a balanced panel: the dummies
# removed in closed form (two-way by unit means, then period means), then lm.
within_coef <- function(y, R, d, two_way) {
  within <- function(v) {
    v <- v - ave(v, d$i)
    if (two_way) v <- v - ave(v, d$t)
    v
  }
  unname(coef(lm(within(y) ~ 0 + apply(R, 2, within)))[1])
}

# Plain: the shock's interaction and a control explain the outcome beyond the effects. Cumulated over
# horizons 0 and 1 only the effects explain it (next period's shock is no regressor), so its estimate is
# noise and is compared in units of its standard error.
panel_row <- function(two_way, cumulative) function(n, level, noise) {
  d <- panel_of(n)
  alpha <- level * rnorm(max(d$i))
  gamma <- if (two_way) rnorm(max(d$t)) else 0 * seq_len(max(d$t))
  d$y <- alpha[d$i] + gamma[d$t]
  if (!cumulative) d$y <- d$y + 0.5 * d$x * d$s + 0.3 * d$w
  d$y <- with_noise(d$y, noise)
  fe <- if (two_way) c("i", "t") else "i"
  H <- if (cumulative) 1 else 0
  r <- outcome_of(run_panel(d, H, 0, fe = fe, controls = "w", cumulative = cumulative))
  expect_false(r$stopped)
  expect_true(all(r$value$converged == 1))
  last <- H + 1
  if (r$value$status[last] == 6) return(flagged())
  expect_identical(r$value$status[last], 0L)
  des <- panel_design_r(d, "x", "s", H, 0, cumulative, "w")
  ok <- is.finite(des$y)
  # The complete rows are a balanced panel (the cumulated outcome loses the last period).
  ref <- within_coef(des$y[ok], des$R[ok, , drop = FALSE], d[ok, ], two_way)
  estimate <- r$value$estimate[last]
  estimated(estimate, ref, if (cumulative) 1e-3 * r$value$SE[last] / abs(ref) else 1e-6)
}
exact_fit_rows$fLPPanel_one_way <- panel_row(FALSE, FALSE)
exact_fit_rows$fLPPanel_two_way <- panel_row(TRUE, FALSE)
exact_fit_rows$fLPPanel_cumulative <- panel_row(TRUE, TRUE)

exact_fit_rows$fLPDID <- function(n, level, noise) {
  units <- max(10, round(n / 12))
  adopt <- c(rep(Inf, ceiling(units / 3)), sample(4:10, units - ceiling(units / 3), replace = TRUE))
  d <- did_data(units, 12, sample.int(1e6, 1), adopt, n_controls = 0)
  d$y <- with_noise(level * rnorm(units)[d$i] + rnorm(12)[d$t] + 2 * d$treat, noise)
  r <- outcome_of(run_lpdid(d, 0, 1))
  expect_false(r$stopped)
  post <- which(r$value$event_time == 1)
  if (is.nan(r$value$estimate[post])) return(flagged())
  estimated(r$value$estimate[post], lpdid_r(d, 1, TRUE)$estimate)
}

check_row <- function(name, verdict, exact, info) {
  if (exact) {
    expect_true(verdict$flagged, info = info)
  } else {
    expect_false(verdict$flagged, info = info)
    if (!verdict$flagged) expect_equal(verdict$estimate, verdict$reference, tolerance = verdict$tolerance, info = info)
  }
}

test_that("exact fits are flagged and fits with noise 1e-10 of the level estimated, at every level and size", {
  for (name in names(exact_fit_rows)) for (n in c(30, 200, 2000, 20000)) for (level in c(1, 1e3, 1e6)) {
    for (exact in c(TRUE, FALSE)) {
      set.seed(n + round(log10(level)))
      info <- sprintf("%s n = %d level = %g %s", name, n, level, if (exact) "exact" else "noisy")
      check_row(name, exact_fit_rows[[name]](n, level, if (exact) 0 else 1e-10), exact, info)
    }
  }
})

test_that("regressors far from their mean: exact fits flagged, noise 1e-8 estimated", {
  # A regressor at 30 +- 1 and a calendar year beside the intercept: a badly conditioned design, whose
  # normal equations leave residuals far above the plain rounding of the fit.
  far <- list(thirty = function(n) 30 + rnorm(n), year = function(n) 1950 + (seq_len(n) - 1) %% 70)
  for (name in c("fOLS", "fLP_levels", "fNLLP")) for (regressor in names(far)) for (n in c(70, 200, 2000)) {
    for (exact in c(TRUE, FALSE)) {
      set.seed(n)
      info <- sprintf("%s %s n = %d %s", name, regressor, n, if (exact) "exact" else "noisy")
      x <- far[[regressor]](n)
      verdict <- exact_fit_rows[[name]](n, 3, if (exact) 0 else 1e-8 / max(abs(3 + 0.5 * x)), x)
      # With noise 1e-8 fOLS's normal equations resolve the year design's residuals to a few percent
      # (their condition squared times eps is about the noise against the level): the verdict holds and
      # the coefficients are right; its F statistic is only that accurate.
      if (!exact && !verdict$flagged) {
        expect_equal(verdict$estimate[1], verdict$reference[1], tolerance = 1e-6, info = info)
        expect_equal(verdict$estimate, verdict$reference, tolerance = 5e-2, info = info)
      } else {
        expect_identical(verdict$flagged, exact, info = info)
      }
    }
  }
})

test_that("reviewed exact fits: a log level built from its growth, regressors at 30 and a calendar year", {
  set.seed(1); n <- 200; g <- 0.005 + 0.01 * rnorm(n); y <- 10 + cumsum(g)
  expect_warning(r <- fLP_cpp(matrix(y), cbind(g), 2, 0, .9, 0, FALSE, TRUE, 1, 0, FALSE, NULL, FALSE),
                 no_variation_warning("fLP_cpp", 1), fixed = TRUE)
  expect_true(is.nan(r$irfs[1]) && is.nan(r$irfs_se[1]))
  # Horizons 1 and 2 carry the later growth as real variation: as lm estimates them.
  for (h in 1:2) expect_equal(r$irfs[h + 1], coef(lm(y[(2 + h):n] - y[1:(n - 1 - h)] ~ g[2:(n - h)]))[[2]],
                              tolerance = 1e-10)
  # Noise of 1e-9 on the levels is estimated.
  yn <- y + 1e-9 * rnorm(n)
  r <- fLP_cpp(matrix(yn), cbind(g), 0, 0, .9, 0, FALSE, TRUE, 1, 0, FALSE, NULL, FALSE)
  expect_equal(r$irfs[1], coef(lm(diff(yn) ~ g[-1]))[[2]], tolerance = 1e-8)

  set.seed(1); x <- 30 + rnorm(200); w <- rnorm(200)
  expect_error(fOLS(matrix(3 + .5 * x), cbind(x, w), 1, 0), "problem with matrix inverse", fixed = TRUE)
  year <- 1950:2019; set.seed(2); w <- rnorm(70)
  expect_error(fOLS(matrix(3 + .5 * year), cbind(year, w), 1, 0), "problem with matrix inverse", fixed = TRUE)
  yv <- 3 + .5 * year + rnorm(70)
  fit <- lm(yv ~ year + w)
  expect_equal(fOLS(matrix(yv), cbind(year, w), 1, 0)$F, summary(fit)$fstatistic[[1]], tolerance = 1e-8)

  set.seed(2); s <- rnorm(200); cc <- 30 + rnorm(200)
  expect_warning(r <- run_nllp(matrix(1 + 0.7 * s + 0.5 * cc), cbind(s, cc), 0, design = 1),
                 no_variation_warning("fNLLP_cpp", 1), fixed = TRUE)
  expect_true(all(is.nan(r$irfs)))
  yn <- 1 + 0.7 * s + 0.5 * cc + 1e-8 * rnorm(200)
  r <- run_nllp(matrix(yn), cbind(s, cc), 0, design = 1)
  expect_equal(r$irfs[1, 1, ], unname(coef(lm(yn ~ s + I(s^3) + cc))[2:3]), tolerance = 1e-6)
})
