# LP-DiD against the sample built in R from its rules and lm + sandwich::vcovCL(HC1, cadjust).

staggered <- function(seed, n_units = 30, n_periods = 12, switch_off = NULL, ...) {
  set.seed(seed)
  adopt <- sample(c(4:9, Inf), n_units, replace = TRUE)
  d <- did_data(n_units, n_periods, seed, adopt, switch_off = switch_off, ...)
  d$cl <- (d$i - 1) %/% 2  # clusters of two units
  d
}

test_that("LP-DiD matches lm with period dummies and vcovCL over clean-control rules", {
  skip_if_not_installed("sandwich")
  absorbing <- staggered(1)
  switching <- staggered(2, switch_off = sample(2:4, 30, replace = TRUE))
  cases <- expand.grid(nonabsorbing = c(FALSE, TRUE), ccc = 0:2, pmd = c(FALSE, TRUE),
                       reweight = c(FALSE, TRUE))
  cases <- cases[!(cases$ccc > 0 & !cases$nonabsorbing), ]
  for (k in seq_len(nrow(cases))) {
    cs <- cases[k, ]
    d <- if (cs$nonabsorbing) switching else absorbing
    res <- run_lpdid(d, pre = 3, post = 3, controls = "x1", nonabsorbing = cs$nonabsorbing, Lwin = 2,
                     ccc = cs$ccc, pmd = cs$pmd, reweight = cs$reweight)
    pre <- if (cs$pmd) 1:3 else 2:3
    expect_equal(as.vector(res$event_time), c(0:3, -pre))
    for (e in seq_along(res$event_time)) {
      et <- res$event_time[e]
      ref <- lpdid_r(d, abs(et), et >= 0, "x1", cs$nonabsorbing, 2, cs$ccc, cs$pmd, cs$reweight)
      info <- sprintf("%s, event time %d", paste(names(cs), unlist(cs), collapse = " "), et)
      expect_equal(res$estimate[e], ref$estimate, tolerance = 1e-10, info = info)
      expect_equal(res$se[e], ref$se, tolerance = 1e-10, info = info)
      expect_equal(res$nobs[e], ref$nobs, info = info)
      expect_equal(res$nclust[e], ref$nclust, info = info)
      expect_equal(res$ndrop[e], 0L, info = info)
    }
  }
})

test_that("result shapes and the event list", {
  d <- staggered(3)
  r <- run_lpdid(d, pre = 1, post = 0)
  expect_named(r, c("event_time", "estimate", "se", "nobs", "nclust", "ndrop"))
  expect_equal(dim(r$event_time), c(1L, 1L))
  expect_equal(r$event_time[1], 0L)
  expect_equal(as.vector(run_lpdid(d, pre = 1, post = 0, pmd = TRUE)$event_time), c(0L, -1L))
  r <- run_lpdid(d, pre = 3, post = 2)
  expect_equal(as.vector(r$event_time), c(0L, 1L, 2L, -2L, -3L))
  for (m in c("event_time", "nobs", "nclust", "ndrop")) expect_true(is.integer(r[[m]]))
  expect_true(is.matrix(r$estimate))
  # event times beyond the panel's span have no sample
  r <- run_lpdid(d, pre = 0, post = 30)
  expect_true(all(is.nan(r$estimate[13:31])) && all(r$nobs[13:31] == 0L))
})

test_that("reweighting gives every row of a period the weight 1 / (1 - treated share)", {
  # Period 3: 1 switcher and 7 not-yet-treated controls (share 1/8, weight 8/7); period 4: 2 switchers
  # and 5 controls (share 2/7, weight 7/5); period 2 has no switcher and drops out.
  d <- data.frame(i = rep(1:8, each = 4), t = rep(1:4, 8))
  adopt <- c(3, Inf, Inf, Inf, 4, 4, Inf, Inf)
  d$treat <- as.numeric(d$t >= adopt[d$i])
  set.seed(10)
  d$y <- rnorm(nrow(d)) + d$treat
  d$cl <- d$i
  r <- run_lpdid(d, pre = 0, post = 0, reweight = TRUE)
  s <- subset(transform(d, dy = y - shift_r(y, i, t, -1), tc = treat - shift_r(treat, i, t, -1)),
              t %in% 3:4 & !is.na(tc) & (tc == 1 | treat == 0))
  s$D <- s$tc
  s$w <- ifelse(s$t == 3, 8 / 7, 7 / 5)
  fit <- lm(dy ~ factor(t) + D, s, weights = w)
  expect_equal(r$estimate[1], unname(coef(fit)["D"]), tolerance = 1e-12)
  expect_equal(r$nobs[1], nrow(s))
  # without reweighting the weights are 1
  r0 <- run_lpdid(d, pre = 0, post = 0)
  expect_equal(r0$estimate[1], unname(coef(lm(dy ~ factor(t) + D, s))["D"]), tolerance = 1e-12)
})

test_that("a duplicated control is dropped and leaves the estimate unchanged", {
  d <- staggered(4, n_controls = 2)
  d$x3 <- d$x1
  with_dup <- run_lpdid(d, pre = 2, post = 2, controls = c("x1", "x2", "x3"))
  without <- run_lpdid(d, pre = 2, post = 2, controls = c("x1", "x2"))
  expect_equal(as.vector(with_dup$ndrop), rep(1L, 4))
  expect_equal(with_dup$estimate, without$estimate, tolerance = 1e-10)
  expect_equal(with_dup$se, without$se, tolerance = 1e-10)
  # a control constant within every period is removed by the period effects
  d$period_level <- d$t^2
  r <- run_lpdid(d, pre = 2, post = 2, controls = c("x1", "period_level"))
  expect_equal(as.vector(r$ndrop), rep(1L, 4))
  expect_equal(r$estimate, run_lpdid(d, pre = 2, post = 2, controls = "x1")$estimate, tolerance = 1e-10)
})

test_that("the pre-mean baseline averages the unit's observed earlier outcomes", {
  # Unit 1 enters at code 5 of a panel starting at 1 and switches on at code 7; units 2-4 are never
  # treated. Only period 7 has a switcher, so the estimate is the switcher's long difference minus the
  # controls' mean long difference in that period.
  set.seed(12)
  d <- rbind(data.frame(i = 1, t = 5:8), expand.grid(i = 2:4, t = 1:8)[, c("i", "t")])
  d$treat <- as.numeric(d$i == 1 & d$t >= 7)
  d$y <- rnorm(nrow(d))
  d$cl <- d$i
  y <- function(i, t) d$y[d$i == i & d$t == t]
  switcher <- y(1, 7) - (y(1, 5) + y(1, 6)) / 2
  controls <- sapply(2:4, function(i) y(i, 7) - mean(sapply(1:6, function(t) y(i, t))))
  r <- run_lpdid(d, pre = 0, post = 0, pmd = TRUE)
  expect_equal(r$estimate[1], switcher - mean(controls), tolerance = 1e-12)
  # the divisor counts observed periods only: (y5 + y6) / 6 would give another estimate
  expect_false(isTRUE(all.equal(r$estimate[1], y(1, 7) - (y(1, 5) + y(1, 6)) / 6 - mean(controls))))
  # a missing outcome is left out of the mean
  d$y[d$i == 2 & d$t == 3] <- NA
  controls[1] <- y(2, 7) - mean(sapply(c(1, 2, 4, 5, 6), function(t) y(2, t)))
  expect_equal(run_lpdid(d, pre = 0, post = 0, pmd = TRUE)$estimate[1], switcher - mean(controls),
               tolerance = 1e-12)
})

test_that("the pre-mean baseline counts every row of a repeated earlier period", {
  # Unit 1 has two rows in period 2 (outcomes 0 and 100); units 2 and 3 are never treated. With the
  # switch in period 3 the baseline is mean(0, 0, 100), with the switch in period 4 mean(0, 0, 100, 0);
  # the controls' long differences (1 - 0 and -1 - 0, or 2 - 1/3 and -2 + 1/3) cancel.
  d <- data.frame(i = c(1, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3), t = c(1, 2, 2, 3, 4, 1:4, 1:4),
                  y = c(0, 0, 100, 0, 0, 0, 0, 1, 2, 0, 0, -1, -2))
  d$cl <- d$i
  for (switch_at in 3:4) {
    d$treat <- as.numeric(d$i == 1 & d$t >= switch_at)
    before <- d$i == 1 & d$t < switch_at
    by_hand <- d$y[d$i == 1 & d$t == switch_at] - mean(d$y[before])
    expect_equal(by_hand, c(-100 / 3, -25)[switch_at - 2])
    r <- run_lpdid(d, pre = 0, post = 0, pmd = TRUE)
    expect_equal(r$estimate[1], by_hand, tolerance = 1e-12, info = switch_at)
    expect_equal(r$estimate[1], lpdid_r(d, 0, TRUE, pmd = TRUE)$estimate, tolerance = 1e-12, info = switch_at)
  }
})

test_that("argument errors", {
  d <- staggered(6)
  n <- nrow(d)
  call <- function(y = d$y, treat = d$treat, X = matrix(0, n, 0), i = as.integer(d$i), t = as.integer(d$t),
                   cl = as.integer(d$cl), pre = 1, post = 1, nonabs = FALSE, Lwin = 0, ccc = 0)
    fLPDID_cpp(y, treat, X, i, t, cl, pre, post, nonabs, Lwin, ccc, FALSE, FALSE, 1, FALSE)
  cases <- list(
    list(quote(call(y = numeric(0))), "fLPDID_cpp: y is empty."),
    list(quote(call(treat = d$treat[-1])), "fLPDID_cpp: y, treat, X, i_index, t_index, cl_index must have the same length."),
    list(quote(call(X = matrix(0, 3, 1))), "fLPDID_cpp: y, treat, X, i_index, t_index, cl_index must have the same length."),
    list(quote(call(cl = d$cl[-1])), "fLPDID_cpp: y, treat, X, i_index, t_index, cl_index must have the same length."),
    list(quote(call(pre = -1)), "fLPDID_cpp: pre_window and post_window must be non-negative."),
    list(quote(call(ccc = 3)), "fLPDID_cpp: ccc must be one of 0, 1, or 2."),
    list(quote(call(ccc = -1)), "fLPDID_cpp: ccc must be one of 0, 1, or 2."),
    list(quote(call(nonabs = TRUE, ccc = 1, Lwin = -1)),
         "fLPDID_cpp: Lwin must be non-negative when nonabsorbing = TRUE and ccc > 0."),
    list(quote(call(i = replace(as.integer(d$i), 2, NA))), "fLPDID_cpp: i_index, t_index and cl_index must not contain NA."),
    list(quote(call(t = replace(as.integer(d$t), 2, NA))), "fLPDID_cpp: i_index, t_index and cl_index must not contain NA."),
    list(quote(call(cl = replace(as.integer(d$cl), 2, NA))), "fLPDID_cpp: i_index, t_index and cl_index must not contain NA."))
  for (cs in cases) {
    e <- condition_of(eval(cs[[1]]))
    expect_s3_class(e, "Rcpp::exception")
    expect_equal(conditionMessage(e), cs[[2]], info = deparse(cs[[1]]))
  }
  # Lwin = -1 is accepted when the clean-control rule is off
  expect_silent(call(Lwin = -1))
  expect_silent(call(nonabs = TRUE, Lwin = -1, ccc = 0))
})

test_that("event times that cannot be estimated are NaN", {
  d <- staggered(7)
  # all rows in one cluster
  d1 <- d
  d1$cl <- 1
  r <- run_lpdid(d1, pre = 2, post = 2)
  expect_true(all(is.nan(r$estimate)) && all(is.nan(r$se)) && all(r$nobs == 0L) && all(r$nclust == 0L))
  # a treatment indicator constant within periods: every switcher in periods without controls
  d2 <- d
  d2$treat <- as.numeric(d2$t >= 6)
  r <- run_lpdid(d2, pre = 0, post = 1)
  expect_true(all(is.nan(r$estimate)) && all(r$ndrop == 0L))
})

test_that("results do not depend on the thread count or the row order", {
  d <- staggered(8, n_units = 60, n_periods = 15, switch_off = sample(2:5, 60, replace = TRUE))
  args <- list(pre = 4, post = 5, controls = "x1", nonabsorbing = TRUE, Lwin = 2, ccc = 2, pmd = TRUE,
               reweight = TRUE)
  one <- do.call(run_lpdid, c(list(d = d, nthreads = 1), args))
  expect_true(all(is.finite(one$estimate)))
  for (nt in c(2, 8)) expect_identical(do.call(run_lpdid, c(list(d = d, nthreads = nt), args)), one)
  shuffled <- d[sample(nrow(d)), ]
  expect_equal(do.call(run_lpdid, c(list(d = shuffled, nthreads = 8), args)), one, tolerance = 1e-10)
})

test_that("LP-DiD recovers heterogeneous growing effects where the two-way panel LP does not", {
  # Effects grow with time since adoption and are larger for early cohorts; 200 units.
  effect <- function(e, cohort) (1 + 0.5 * e) * ifelse(cohort <= 6, 2, 1)
  set.seed(11)
  adopt <- sample(c(5, 6, 8, 10, Inf), 200, replace = TRUE)
  d <- did_data(200, 14, 11, adopt, effect = effect)
  H <- 3
  r <- run_lpdid(d, pre = 3, post = H, reweight = TRUE)
  # Reweighted, the estimate averages the effects of the switchers with an observed outcome.
  truth <- sapply(0:H, function(h) {
    cohorts <- adopt[is.finite(adopt) & adopt + h <= 14]
    mean(effect(h, cohorts))
  })
  z <- (r$estimate[1:(H + 1)] - truth) / r$se[1:(H + 1)]
  expect_true(all(abs(z) < 4))
  expect_true(all(abs(r$estimate[-(1:(H + 1))]) < 4 * r$se[-(1:(H + 1))]))  # no pre-trends
  # Panel LP of the outcome on the treatment change with unit and time effects.
  d$dtreat <- d$treat - shift_r(d$treat, d$i, d$t, -1)
  d$dtreat[is.na(d$dtreat)] <- 0
  d$one <- 1
  tw <- suppressWarnings(run_panel(d, H, 0, c("i", "t"), shocks = "dtreat", states = "one", cluster = 1,
                                   ssc = 1))
  z_tw <- (tw$estimate[, 1] - truth) / tw$SE[, 1]
  expect_true(max(abs(z_tw)) > 4)
})

test_that("an event time without residual variation is NaN, not an estimate with a zero se", {
  skip_if_not_installed("sandwich")
  # Unit 1 (cluster 1) switches on at period 3, unit 2 (cluster 2) never: periods 2 and 3 hold one row
  # of each cluster. Within a period the demeaned regressors and residuals of the two rows are
  # opposite, so both clusters have the same score sum, and the normal equations make the two sum to
  # zero: the clustered variance vanishes by construction, with a residual degree of freedom left.
  d <- data.frame(i = rep(1:2, each = 4), t = rep(1:4, 2))
  d$treat <- as.numeric(d$i == 1 & d$t >= 3)
  set.seed(1)
  d$y <- rnorm(8)
  d$cl <- d$i
  s <- transform(d, dy = y - shift_r(y, i, t, -1), D = treat - shift_r(treat, i, t, -1))
  s <- s[s$t %in% 2:3, ]
  fit <- lm(dy ~ factor(t) + D, s)
  expect_equal(fit$df.residual, 1)
  expect_lt(abs(sandwich::vcovCL(fit, cluster = s$cl, type = "HC0")["D", "D"]), 1e-12 * vcov(fit)["D", "D"])
  # An outcome without noise: every long difference is a period effect plus twice the switch.
  exact <- staggered(9)
  exact$y <- 0.1 * exact$t^2 + 2 * exact$treat
  for (case in list(list(d = d, post = 0), list(d = exact, post = 2))) {
    r <- run_lpdid(case$d, pre = 0, post = case$post)
    expect_true(all(is.nan(r$estimate)) && all(is.nan(r$se)))
    expect_true(all(r$nobs == 0L) && all(r$nclust == 0L))
  }
  # with noise the same panels are estimated
  exact$y <- exact$y + rnorm(nrow(exact))
  expect_true(all(is.finite(run_lpdid(exact, pre = 0, post = 2)$se)))
})

test_that("a fit that is only very good is estimated as lm and vcovCL give it", {
  skip_if_not_installed("sandwich")
  # The outcome is 1e9 times the treatment plus noise of unit scale: the residuals are about 1e-9 of the
  # long differences in norm, far above rounding, and the period means are removed exactly.
  d <- staggered(3)
  set.seed(5)
  d$y <- 1e9 * d$treat + rnorm(nrow(d))
  for (reweight in c(FALSE, TRUE)) for (pmd in c(FALSE, TRUE)) {
    r <- run_lpdid(d, pre = 2, post = 2, controls = "x1", pmd = pmd, reweight = reweight)
    for (e in seq_along(r$event_time)) {
      et <- r$event_time[e]
      info <- sprintf("reweight %s, pmd %s, event time %d", reweight, pmd, et)
      ref <- lpdid_r(d, abs(et), et >= 0, "x1", pmd = pmd, reweight = reweight)
      expect_equal(r$nobs[e], ref$nobs, info = info)
      # the effect is 1e9 at post event times, with a standard error near 0.3
      expect_lt(abs(r$estimate[e] - ref$estimate), 1e-4 * ref$se)
      expect_equal(r$se[e], ref$se, tolerance = 1e-5, info = info)
      # the same regression of the noise alone gives the estimate less the effect
      noise <- lpdid_r(transform(d, y = y - 1e9 * treat), abs(et), et >= 0, "x1", pmd = pmd, reweight = reweight)
      expect_lt(abs(r$estimate[e] - 1e9 * (et >= 0) - noise$estimate), 1e-4 * ref$se)
    }
  }
})

test_that("controls in very large or very small units leave the estimates unchanged", {
  skip_if_not_installed("sandwich")
  # The normal equations of a control in units 1e12 apart from the treatment indicator look singular
  # before equilibration; the regression itself is regular, and rescaling a control rescales only its
  # own coefficient.
  d <- staggered(1, n_controls = 2)
  unit_scale <- run_lpdid(d, pre = 2, post = 1, controls = c("x1", "x2"))
  for (scale in c(1e-12, 1e-8, 1e8, 1e12)) {
    s <- transform(d, x1 = scale * x1)
    r <- run_lpdid(s, pre = 2, post = 1, controls = c("x1", "x2"))
    expect_equal(r$estimate, unit_scale$estimate, tolerance = 1e-8, info = scale)
    expect_equal(r$se, unit_scale$se, tolerance = 1e-8, info = scale)
    expect_equal(as.vector(r$ndrop), rep(0L, 3), info = scale)
    ref <- lpdid_r(s, 0, TRUE, c("x1", "x2"))
    expect_equal(c(r$estimate[1], r$se[1]), c(ref$estimate, ref$se), tolerance = 1e-8, info = scale)
  }
})

test_that("event times far beyond the time span are NaN rows without work; sizes R cannot return stop at once", {
  d <- staggered(5, n_periods = 40)
  ten <- run_lpdid(d, pre = 3, post = 10)
  far <- run_lpdid(d, pre = 3, post = 1e6)
  n_far <- 1e6 + 1 + 2
  post_rows <- 1:11
  pre_rows <- 1e6 + 2:3
  for (m in names(ten)) {
    expect_equal(dim(far[[m]]), c(n_far, 1L), info = m)
    expect_identical(far[[m]][c(post_rows, pre_rows), , drop = FALSE], ten[[m]], info = m)
  }
  expect_identical(as.vector(far$event_time), c(0:1e6, -2L, -3L))
  beyond <- 41:(1e6 + 1)  # post event times 40 and later: past the 40 periods
  expect_true(all(is.nan(far$estimate[beyond])) && all(is.nan(far$se[beyond])))
  expect_true(all(far$nobs[beyond] == 0L) && all(far$nclust[beyond] == 0L) && all(far$ndrop[beyond] == 0L))

  text <- "fLPDID_cpp: pre_window and post_window are too large: the result's rows must not exceed .Machine$integer.max."
  big <- .Machine$integer.max
  for (w in list(c(3L, big), c(big, 3L), c(big, 0L))) {
    e <- condition_of(run_lpdid(d, pre = w[1], post = w[2], pmd = w[2] == 0L))
    expect_s3_class(e, "Rcpp::exception")
    expect_equal(conditionMessage(e), text, info = paste(w, collapse = " "))
  }
})

test_that("exact fits are flagged at any level the long differences remove; noise 1e-10 of it is estimated", {
  skip_if_not_installed("sandwich")
  # Unit effects of size L, period effects and twice the treatment, 200 units over 12 periods (2,400
  # rows) and 1,700 units over 12 (20,400 rows), with staggered adoption: every long difference is a
  # period effect plus twice the switch, but forming it removes the level L, which commits rounding at
  # that level. A control at level L that does not enter the outcome, reweighting and the pre-mean
  # baseline leave the verdict. With noise of 1e-10 L the event times are estimated as lm with period
  # dummies and vcovCL give them.
  for (G in c(200, 1700)) for (L in c(1, 1e3, 1e6)) {
    set.seed(G)
    d <- expand.grid(t = 1:12, i = seq_len(G))[, c("i", "t")]
    d$treat <- as.numeric(d$t >= sample(c(4:10, Inf), G, TRUE)[d$i])
    d$y <- L * rnorm(G)[d$i] + rnorm(12)[d$t] + 2 * d$treat
    d$x1 <- L + rnorm(nrow(d))
    d$cl <- d$i
    e <- rnorm(nrow(d))
    options <- if (G == 200) list(list(ctl = character(0), rw = FALSE, pmd = FALSE),
                                  list(ctl = "x1", rw = TRUE, pmd = FALSE),
                                  list(ctl = "x1", rw = FALSE, pmd = TRUE))
               else list(list(ctl = "x1", rw = FALSE, pmd = FALSE))
    for (o in options) {
      info <- sprintf("G %d, L %g, controls %d, reweight %s, pmd %s", G, L, length(o$ctl), o$rw, o$pmd)
      r <- run_lpdid(d, pre = 2, post = 2, controls = o$ctl, reweight = o$rw, pmd = o$pmd)
      expect_true(all(is.nan(r$estimate)) && all(is.nan(r$se)), info = info)
      noisy <- transform(d, y = y + 1e-10 * L * e)
      r <- run_lpdid(noisy, pre = 2, post = 2, controls = o$ctl, reweight = o$rw, pmd = o$pmd)
      for (k in c(1, 3, 4)) {
        et <- r$event_time[k]
        ref <- lpdid_r(noisy, abs(et), et >= 0, o$ctl, pmd = o$pmd, reweight = o$rw)
        expect_equal(r$nobs[k], ref$nobs, info = info)
        # the normal equations' sums over 20,000 rows leave about 1e-13 on the effect of 2, a few
        # hundredths of the standard error that noise of 1e-10 gives
        expect_lt(abs(r$estimate[k] - ref$estimate), 0.1 * ref$se)
        expect_equal(r$se[k], ref$se, tolerance = 1e-4, info = info)
      }
    }
  }
  # In other units (the outcome times 1e-8 or 1e8) the verdict holds and the noisy estimates rescale.
  set.seed(3)
  d <- expand.grid(t = 1:12, i = 1:200)[, c("i", "t")]
  d$treat <- as.numeric(d$t >= sample(c(4:10, Inf), 200, TRUE)[d$i])
  d$cl <- d$i
  base <- 1000 * rnorm(200)[d$i] + rnorm(12)[d$t] + 2 * d$treat
  e <- 1e-6 * rnorm(nrow(d))
  ref <- run_lpdid(transform(d, y = base + e), pre = 2, post = 2)
  for (u in c(1e-8, 1, 1e8)) {
    r <- run_lpdid(transform(d, y = u * base), pre = 2, post = 2)
    expect_true(all(is.nan(r$estimate)), info = u)
    r <- run_lpdid(transform(d, y = u * (base + e)), pre = 2, post = 2)
    expect_equal(c(r$estimate, r$se) / u, c(ref$estimate, ref$se), tolerance = 1e-6, info = u)
  }
})

test_that("a control far from its mean leaves the exact-fit verdict and the estimate", {
  # A control at a level far above its spread (a calendar year whose within-period variation is 1e-3):
  # the outcome is exact in the treatment, the verdict is NaN at every level of the control, and with
  # noise the estimate is that of lm on the unshifted control.
  skip_if_not_installed("sandwich")
  set.seed(9)
  G <- 300
  d <- expand.grid(t = 1:10, i = seq_len(G))[, c("i", "t")]
  d$treat <- as.numeric(d$t >= sample(c(3:8, Inf), G, TRUE)[d$i])
  d$cl <- d$i
  d$u <- rnorm(G)[d$i]
  for (level in c(0, 1e3, 1e6)) {
    d$year <- level + 0.001 * rnorm(nrow(d))
    d$y <- 1000 * d$u + rnorm(10)[d$t] + 2 * d$treat
    r <- run_lpdid(d, pre = 2, post = 2, controls = "year")
    expect_true(all(is.nan(r$estimate)), info = level)
    d$y <- d$y + 1e-6 * rnorm(nrow(d))
    r <- run_lpdid(d, pre = 2, post = 2, controls = "year")
    # lm itself loses digits to the level: its answer on the unshifted control is the reference
    ref <- lpdid_r(transform(d, year = year - level), 0, TRUE, "year")
    expect_lt(abs(r$estimate[1] - ref$estimate), 1e-4 * ref$se)
  }
})
