# The sign- and narrative-restriction driver.

test_that("accepted draws satisfy the pattern and their responses are Wold slices times the impact", {
  y <- sr_data()
  SIGN <- cbind(c(1, 1, 0), c(0, -1, 1), 0)
  for (inference in 0:1) {
    r <- sr_run(inference = inference, sr_hor = 3, nsteps = 5)
    n_acc <- dim(r$Ball)[3]
    expect_gt(n_acc, 10)
    expect_identical(dim(r$IRall), c(3L, 3L, 5L, n_acc))
    for (d in seq_len(n_acc)) {
      wold <- wold_recursion_r(r$beta_all[, , d], 1, 1, 4)
      irf <- structural_r(wold, r$Ball[, , d])
      expect_lt(max(abs(r$IRall[, , , d] - irf)), 1e-12)
      expect_true(signs_hold_r(r$IRall[, , , d], SIGN, 3, strict = FALSE))
      expect_lt(max(abs(apply(r$VDall[, , , d], c(1, 3), sum) - 1)), 1e-14)
      expect_lt(max(abs(r$VDall[, , , d] - fFEVDChol(r$IRall[, , , d], 0)$fevd)), 1e-14)
      expect_lt(max(abs(r$VDall[, , , d] - fevd_r(irf))), 1e-12)
      if (inference == 0) {
        expect_lt(max(abs(r$Ball[, , d] %*% t(r$Ball[, , d]) - r$var$sigma)), 1e-10)
        expect_identical(r$beta_all[, , d], r$var$beta)
      }
    }
    expect_equal(r$var, fVAR(y, 1, 1))
  }
})

test_that("each slot draws from its own seeded generator: posterior draw first, then rotations", {
  # Slot s starts from seed * 1000003 + 7919 s + 1; its first parameter draw is the posterior draw of
  # that seed, and an accepted first draw gives an impact matrix with B B' equal to the drawn sigma.
  y <- sr_data()
  for (seed in c(1, -1)) {
    r <- sr_run(seed = seed, ndraws = 12)
    expect_identical(r$n_failed, 0L)
    first <- which(r$n_tried <= 200)
    expect_gt(length(first), 5)
    for (d in first) {
      post <- fVARPosterior_cpp(y, 1, 1, 1, slot_seed(seed, d - 1))
      expect_identical(r$beta_all[, , d], post$beta_draws[, , 1])
      expect_lt(max(abs(r$Ball[, , d] %*% t(r$Ball[, , d]) - post$sigma_draws[, , 1])), 1e-10)
    }
  }
  # With point parameters, no restriction and no fixed column, slot s is the Cholesky factor times the
  # first rotation of its generator, which the stand-alone routine reproduces from the same seed.
  r0 <- sr_run(inference = 0, SIGN = matrix(0, 3, 3), ndraws = 5, seed = -1)
  for (d in 1:5) {
    B <- fSignRestrictions_cpp(r0$var$sigma, matrix(0, 3, 3), 1, 1, p = 1, c = 1,
                               seed = slot_seed(-1, d - 1))$B
    expect_identical(r0$Ball[, , d], B)
  }
})

test_that("bands are type-7 quantiles of the accepted draws at every level", {
  r <- sr_run(ndraws = 37, bands_conf = c(68, 90, 95.5))
  expect_length(r$bands, 3)
  q <- function(a, prob) apply(a, 1:3, quantile, probs = prob, type = 7, names = FALSE)
  expect_equal(r$IRmed, q(r$IRall, 0.5), tolerance = 1e-13)
  expect_equal(r$VDmed, q(r$VDall, 0.5), tolerance = 1e-13)
  for (l in 1:3) {
    L <- c(68, 90, 95.5)[l]
    b <- r$bands[[l]]
    expect_equal(b$IRinf, q(r$IRall, (50 - L / 2) / 100), tolerance = 1e-13)
    expect_equal(b$IRsup, q(r$IRall, (50 + L / 2) / 100), tolerance = 1e-13)
    expect_equal(b$VDinf, q(r$VDall, (50 - L / 2) / 100), tolerance = 1e-13)
    expect_equal(b$VDsup, q(r$VDall, (50 + L / 2) / 100), tolerance = 1e-13)
  }
  expect_identical(r$IRinf, r$bands[[1]]$IRinf)
  expect_identical(r$IRsup, r$bands[[1]]$IRsup)
  expect_identical(r$VDinf, r$bands[[1]]$VDinf)
  expect_identical(r$VDsup, r$bands[[1]]$VDsup)
  expect_equal(r$Bmed, apply(r$Ball, 1:2, median), tolerance = 1e-14)
  d2 <- apply(r$Ball, 3, function(B) sum((B - r$Bmed)^2))
  expect_identical(r$fp_index, which.min(d2))
  expect_identical(r$Bfp, r$Ball[, , r$fp_index])
  expect_identical(r$IRfp, r$IRall[, , , r$fp_index])
  expect_identical(r$VDfp, r$VDall[, , , r$fp_index])
  # the default is one level, conf
  r1 <- sr_run(ndraws = 5, conf = 90, return_draws = FALSE)
  expect_length(r1$bands, 1)
  expect_identical(r1$bands[[1]]$IRinf, r1$IRinf)
  expect_false(any(c("IRall", "VDall") %in% names(r1)))
})

test_that("equal narrative weights give the unweighted bands", {
  # With one Monte Carlo draw every weight is 1, so the weighted percentiles see equal weights.
  narr <- list(narr_sign_shock = 1, narr_sign_period = 5, narr_sign_sign = 1)
  base <- do.call(sr_run, c(narr, list(ndraws = 31, n_mc = 0)))
  w <- do.call(sr_run, c(narr, list(ndraws = 31, n_mc = 1)))
  expect_identical(w$IRall, base$IRall)
  expect_identical(c(w$weights), rep(1, 31))
  expect_equal(w$IRmed, base$IRmed, tolerance = 1e-12)
  expect_equal(w$IRinf, base$IRinf, tolerance = 1e-12)
  expect_equal(w$VDsup, base$VDsup, tolerance = 1e-12)
})

test_that("narrative restrictions hold for every accepted draw, on the VAR's or the draw's residuals", {
  y <- sr_data()
  X <- cbind(1, y[-120, ])
  Y <- y[-1, ]
  narr <- list(narr_sign_shock = c(1, 2), narr_sign_period = c(10, 40), narr_sign_sign = c(1, -1),
               narr_dom_shock = 1, narr_dom_period = 10, narr_dom_var = 1, n_mc = 200)
  for (draw_resid in c(FALSE, TRUE)) {
    r <- do.call(sr_run, c(narr, list(narr_draw_resid = draw_resid, ndraws = 15)))
    expect_gt(dim(r$Ball)[3], 5)
    for (d in seq_len(dim(r$Ball)[3])) {
      B <- r$Ball[, , d]
      U <- if (draw_resid) Y - X %*% r$beta_all[, , d] else r$var$residuals
      eps <- solve(B, t(U))
      expect_true(eps[1, 10] > 0 && eps[2, 40] < 0)
      contrib <- abs(B[1, ] * eps[, 10])
      expect_true(contrib[1] > sum(contrib[-1]))
      # the weight of the draw is its own Monte Carlo estimate
      expect_true(r$weights[d] >= 1 && r$weights[d] <= 200)
    }
    expect_gt(length(unique(c(r$weights))), 1)
  }
  # n_mc = 0: no weighting
  r0 <- do.call(sr_run, c(narr[-7], list(n_mc = 0, ndraws = 5)))
  expect_identical(c(r0$weights), rep(1, 5))
  # with point parameters the draw's residuals are the VAR's: the switch changes nothing
  a <- do.call(sr_run, c(narr, list(inference = 0, narr_draw_resid = TRUE, ndraws = 6)))
  b <- do.call(sr_run, c(narr, list(inference = 0, narr_draw_resid = FALSE, ndraws = 6)))
  expect_identical(a, b)
})

test_that("an all-zero pattern accepts every slot on its first try; B B' averages the posterior mean", {
  y <- sr_data(T = 150)
  r <- sr_run(y = y, SIGN = matrix(0, 3, 3), ndraws = 4000, nsteps = 1, sr_hor = 1, nthreads = 4,
              return_draws = FALSE)
  expect_identical(r$accept_rate, 1)
  expect_identical(r$ndraws_tried, 4000)
  expect_identical(r$n_param_draws, 4000)
  expect_identical(c(r$n_tried), rep(1L, 4000))
  expect_identical(r$n_failed, 0L)
  # sigma ~ IW(nu sigma_hat, nu), nu = T - p: mean nu sigma_hat / (nu - N - 1)
  nu <- 149
  expected <- nu * r$var$sigma / (nu - 3 - 1)
  S <- apply(r$Ball, 3, function(B) B %*% t(B))  # 9 x 4000
  se <- apply(S, 1, sd) / sqrt(4000)
  expect_true(all(abs(rowMeans(S) - c(expected)) < 4 * se))
})

test_that("pre-determined columns come back unchanged when normalised", {
  y <- sr_data()
  fit <- fVAR(y, 1, 1)
  P <- t(chol(fit$sigma))
  Bfix <- P %*% c(0.6, 0.8, 0)
  SIGN <- cbind(c(0, 1, 1), c(1, 0, 0))
  r <- sr_run(inference = 0, Bfix = Bfix, SIGN = SIGN, ndraws = 10)
  for (d in 1:10) {
    expect_lt(max(abs(r$Ball[, 1, d] - Bfix)), 1e-12)
    expect_lt(max(abs(r$Ball[, , d] %*% t(r$Ball[, , d]) - fit$sigma)), 1e-10)
    expect_true(signs_hold_r(r$IRall[, , , d], SIGN, 2, k = 1, strict = FALSE))
  }
  # zero columns are accepted whatever their row count
  expect_identical(sr_run(Bfix = matrix(0, 9, 0), ndraws = 3)$Ball, sr_run(ndraws = 3)$Ball)
})

test_that("results are identical for every thread count, with weighting and a fixed column", {
  y <- sr_data()
  Bfix <- matrix(c(1, 0.5, 0), 3)
  args <- list(Bfix = Bfix, SIGN = cbind(c(0, 1, 1), c(1, 0, 0)), narr_sign_shock = 2,
               narr_sign_period = 30, narr_sign_sign = 1, narr_dom_shock = 2, narr_dom_period = 7,
               narr_dom_var = 2, n_mc = 50, ndraws = 40)
  runs <- lapply(c(1, 2, 8), function(n) do.call(sr_run, c(args, list(nthreads = n, seed = -1))))
  expect_gt(dim(runs[[1]]$Ball)[3], 10)
  expect_gt(length(unique(c(runs[[1]]$weights))), 1)
  expect_identical(runs[[1]], runs[[2]])
  expect_identical(runs[[1]], runs[[3]])
  expect_identical(do.call(sr_run, c(args, list(nthreads = 3, seed = -1))), runs[[1]])
})

test_that("a fixed column of variables in very different units gives d times the unscaled draws", {
  y <- sr_data(200, 4)
  d <- c(1, 1e8, 1e-8)
  b <- c(1, 0.3, -0.2)
  SIGN <- cbind(c(0, 1, 1), c(0, 1, -1))
  for (inference in 0:1) {
    r0 <- sr_run(y = y, p = 2, SIGN = SIGN, Bfix = as.matrix(b), inference = inference, seed = 5)
    r <- sr_run(y = sweep(y, 2, d, `*`), p = 2, SIGN = SIGN, Bfix = as.matrix(d * b), inference = inference,
                seed = 5)
    expect_identical(r$n_errors, 0L)
    expect_gt(dim(r0$Ball)[3], 10)
    expect_identical(r$n_tried, r0$n_tried)
    expect_equal(r$Ball / d, r0$Ball, tolerance = 1e-8)
    expect_equal(r$IRall / d, r0$IRall, tolerance = 1e-8)
    expect_equal(r$VDall, r0$VDall, tolerance = 1e-8)
  }
})

test_that("a long rotation search gets a team, a short one with generous limits none; the draws are the same", {
  # Each slot needs thousands of rotations on six restricted horizons, in up to 100 posterior draws of
  # 2000; slots of a pattern that holds at once stay too little work whatever the limits.
  y <- log(unclass(Seatbelts[, c("front", "rear", "kms")]))
  long <- function(n, verbose = FALSE)
    sr_run(y = y, p = 2, SIGN = cbind(c(1, -1, 1), c(1, 1, 0), 0), nsteps = 12, ndraws = 16, sr_hor = 6,
           sr_rot = 2000, max_post_draws = 100, nthreads = n, verbose = verbose)
  expect_output(r2 <- long(2, TRUE), "Using 2 thread\\(s\\) for sign-restriction draws")
  expect_gt(r2$ndraws_tried, 16 * 1000)
  expect_identical(long(1), r2)
  expect_identical(long(8), r2)
  expect_output(sr_run(SIGN = matrix(0, 3, 3), sr_rot = 5000, max_post_draws = 1000, nthreads = 8,
                       verbose = TRUE),
                "Using 1 thread\\(s\\) for sign-restriction draws")
})

test_that("acceptance statistics and the result's layout", {
  r <- sr_run(ndraws = 25, sr_rot = 3, max_post_draws = 2, return_draws = TRUE)
  n_acc <- dim(r$Ball)[3]
  expect_true(n_acc > 0 && n_acc < 25)
  expect_identical(names(r), c("IRmed", "IRinf", "IRsup", "VDmed", "VDinf", "VDsup", "Ball",
                               "beta_all", "Bmed", "Bfp", "IRfp", "VDfp", "fp_index", "weights",
                               "n_tried", "accept_rate", "ndraws_tried", "n_param_draws",
                               "n_ruled_out", "n_failed", "n_errors", "first_error", "bands", "var",
                               "IRall", "VDall"))
  expect_identical(r$n_failed, 25L - n_acc)
  expect_identical(r$n_errors, 0L)
  expect_identical(r$first_error, "")
  expect_identical(dim(r$n_tried), c(n_acc, 1L))
  expect_type(r$n_tried, "integer")
  expect_identical(dim(r$weights), c(n_acc, 1L))
  expect_identical(dim(r$beta_all), c(4L, 3L, n_acc))
  expect_identical(r$accept_rate, n_acc / r$ndraws_tried)
  # unaccepted slots used every attempt of every parameter draw
  expect_identical(r$ndraws_tried, sum(r$n_tried) + (25 - n_acc) * 6)
  expect_true(all(r$n_tried >= 1 & r$n_tried <= 6))
  expect_gte(r$n_param_draws, 25)
  expect_lte(r$n_param_draws, 50)
  expect_identical(r$n_ruled_out, 0)
  # the same call again, and the same draws without the arrays
  expect_identical(sr_run(ndraws = 25, sr_rot = 3, max_post_draws = 2), r)
  s <- sr_run(ndraws = 25, sr_rot = 3, max_post_draws = 2, return_draws = FALSE)
  expect_identical(s, r[1:24])
  # one accepted slot: every summary is that draw
  one <- sr_run(ndraws = 1)
  expect_identical(one$IRmed, one$IRall[, , , 1])
  expect_identical(one$IRinf, one$IRmed)
  expect_identical(one$VDsup, one$VDall[, , , 1])
  expect_identical(one$Bmed, one$Ball[, , 1])
  expect_identical(one$fp_index, 1L)
})

test_that("restricted horizons beyond the response horizons, and the verbose lines", {
  r <- sr_run(sr_hor = 4, nsteps = 2, ndraws = 8)
  for (d in seq_len(dim(r$Ball)[3])) {
    wold <- wold_recursion_r(r$beta_all[, , d], 1, 1, 3)
    expect_true(signs_hold_r(structural_r(wold, r$Ball[, , d]), cbind(c(1, 1, 0), c(0, -1, 1)), 4,
                             strict = FALSE))
    expect_lt(max(abs(r$IRall[, , , d] - structural_r(wold, r$Ball[, , d])[, , 1:2])), 1e-12)
  }
  # Three slots of a three-variable VAR are too little work for a team.
  expect_output(sr_run(ndraws = 3, nthreads = 64, verbose = TRUE, return_draws = FALSE,
                       SIGN = matrix(0, 3, 3)),
                "Using 1 thread\\(s\\) for sign-restriction draws\\.\\.\\..*Accepted 3 of 3 slots; 3 rotations tried \\(acceptance 100\\.000%\\)\\.")
})

test_that("a fitted VAR replaces the estimate", {
  y <- sr_data()
  fit <- fVAR(y, 1, 1)
  a <- sr_run(fitted_var = fit, ndraws = 6)
  b <- sr_run(ndraws = 6)
  expect_identical(a, b)
  # a different fitted VAR is used as given
  fit2 <- fit
  fit2$sigma <- fit$sigma * 4
  r <- sr_run(fitted_var = fit2, inference = 0, ndraws = 3)
  expect_lt(max(abs(r$Ball[, , 1] %*% t(r$Ball[, , 1]) - fit2$sigma)), 1e-10)
  expect_identical(r$var$sigma, fit2$sigma)
  # exogenous regressors
  set.seed(3)
  x <- matrix(rnorm(240), 120, 2)
  fx <- fVAR(y, 1, 1, exog = x)
  rx <- sr_run(exog = x, ndraws = 4)
  expect_identical(rx$var, fx)
  expect_identical(dim(rx$beta_all), c(6L, 3L, 4L))
  expect_identical(sr_run(exog = x, fitted_var = fx, ndraws = 4), rx)
})

test_that("no accepted slot: the three messages", {
  y <- sr_data()
  # every slot fails numerically (collinear fixed columns, found only inside the slots)
  e <- condition_of(sr_run(Bfix = cbind(c(1, 2, 3), c(2, 4, 6)), SIGN = matrix(1, 3, 1), ndraws = 5))
  expect_identical(conditionMessage(e), paste(
    "No accepted draw; 5 slots failed numerically. First error:",
    "Pre-determined impact columns are collinear."))
  # every parameter draw certified infeasible: shock 1 moves two uncorrelated, equally volatile
  # variables alike, so the free shock moves them in opposite directions
  set.seed(2)
  y2 <- matrix(rnorm(400), 200, 2)
  e <- condition_of(sr_run(y = y2, Bfix = matrix(c(1, 1), 2), SIGN = matrix(c(1, 1), 2), ndraws = 4,
                           max_post_draws = 3, nsteps = 2))
  expect_identical(conditionMessage(e), paste(
    "No draw satisfied the restrictions. 12 of 12 parameter draws were certified infeasible at",
    "impact: for those covariances no direction in the free columns satisfies the sign pattern, and",
    "raising sr_rot cannot help them."))
  # nothing found otherwise: responses that turn sign after impact can never be positive twice
  fit <- list(beta = rbind(0, -0.5 * diag(4)), residuals = matrix(rnorm(4 * 119), 119, 4),
              sigma = diag(4))
  y4 <- matrix(rnorm(480), 120, 4)
  e <- condition_of(sr_run(y = y4, fitted_var = fit, inference = 0, SIGN = diag(4), sr_hor = 2,
                           ndraws = 3, sr_rot = 20, max_post_draws = 2))
  expect_identical(conditionMessage(e),
                   "No draw satisfied the restrictions. Loosen them, or raise sr_rot / max_post_draws.")
})

test_that("point parameters with a certified infeasible impact pattern stop before any slot", {
  y <- sr_data()
  fit <- fVAR(y, 1, 1)
  # Whatever the random completion, the rows a_r of the free columns satisfy sum_r w_r a_r = 0 with
  # w = solve(sigma, Bfix): restricting all three variables with the signs of w is infeasible.
  Bfix <- matrix(c(1, 0.5, -0.3), 3)
  w <- solve(fit$sigma, Bfix)
  SIGN <- cbind(sign(w), 0)
  e <- condition_of(sr_run(inference = 0, Bfix = Bfix, SIGN = SIGN, sr_rot = 1e6, max_post_draws = 1e6))
  expect_identical(conditionMessage(e), paste(
    "The impact sign restrictions cannot hold at the OLS estimate: no direction in the free columns",
    "satisfies them (linear-infeasibility certificate). With inference = 0 every draw shares this",
    "covariance, so more rotations cannot help."))
})

test_that("argument checks stop in their documented order", {
  y <- sr_data()
  fit <- fVAR(y, 1, 1)
  bad_sigma <- fit
  bad_sigma$sigma[1, 2] <- bad_sigma$sigma[1, 2] + 1e-3
  not_pd <- fit
  not_pd$sigma <- matrix(c(1, 2, 0, 2, 1, 0, 0, 0, 1), 3)
  x <- matrix(rnorm(240), 120, 2)
  Bfix_w <- matrix(c(1, 0.5, -0.3), 3)
  infeasible_sign <- cbind(sign(solve(fit$sigma, Bfix_w)), 0)
  # Each case breaks the check it names and, where possible, a later one too.
  cases <- list(
    list(list(nsteps = 0, ndraws = 0), "nsteps must be at least 1."),
    list(list(ndraws = 0, sr_hor = 0), "ndraws must be at least 1."),
    list(list(sr_hor = 0, sr_rot = 0), "sr_hor must be at least 1."),
    list(list(sr_rot = -1, max_post_draws = 0), "sr_rot must be at least 1."),
    list(list(max_post_draws = 0, conf = 0), "max_post_draws must be at least 1."),
    list(list(conf = 100, inference = 2), "conf must lie strictly between 0 and 100."),
    list(list(conf = Inf), "conf must lie strictly between 0 and 100."),
    list(list(inference = 2, p = 0), "inference must be 0 or 1."),
    list(list(p = 0, conf = NaN), "Invalid VAR dimensions, lag order or intercept."),
    list(list(c = 2), "Invalid VAR dimensions, lag order or intercept."),
    list(list(y = y[1, , drop = FALSE]), "Invalid VAR dimensions, lag order or intercept."),
    list(list(y = matrix(0, 120, 0), SIGN = matrix(0, 0, 0)),
         "Invalid VAR dimensions, lag order or intercept."),
    list(list(conf = NaN, SIGN = matrix(2, 3, 3)), "conf must be finite."),
    list(list(SIGN = cbind(c(1, 0.5, 0), 0, 0), bands_conf = numeric(0)),
         "SIGN must contain only -1, 0 or 1."),
    list(list(SIGN = cbind(c(1, NA, 0), 0, 0)), "SIGN must contain only -1, 0 or 1."),
    list(list(bands_conf = numeric(0), y = replace(y, 5, NaN)), "Invalid band coverage levels."),
    list(list(bands_conf = c(68, 100)), "Invalid band coverage levels."),
    list(list(bands_conf = c(68, NA)), "Invalid band coverage levels."),
    list(list(conf = 90, bands_conf = c(68, 90), y = replace(y, 5, NaN)),
         "The first bands_conf level must equal conf."),
    list(list(y = replace(y, 5, Inf), SIGN = diag(2)), "y contains non-finite values."),
    list(list(SIGN = diag(2), Bfix = matrix(1, 2, 1)), "SIGN must have one row per variable."),
    list(list(Bfix = matrix(1, 2, 1), SIGN = diag(3)), "Bfix must have one row per variable."),
    list(list(Bfix = matrix(1, 3, 1), SIGN = diag(3), exog = x[1:5, ]),
         "SIGN must have N - ncol(Bfix) = 2 columns, but has 3."),
    list(list(exog = x[1:100, ], p = 40), "exog must be finite and have nrow(y) rows."),
    list(list(exog = replace(x, 3, NA)), "exog must be finite and have nrow(y) rows."),
    list(list(y = y[1:5, ], fitted_var = list()), "Too few observations for the VAR coefficients."),
    list(list(p = 30, exog = x[, 1:2], nsteps = 3e8), "Too few observations for the VAR coefficients."),
    list(list(fitted_var = list(beta = fit$beta[-1, ], residuals = fit$residuals, sigma = fit$sigma)),
         "fitted_var has incompatible dimensions or non-finite values."),
    list(list(fitted_var = list(beta = fit$beta, residuals = fit$residuals[-1, ], sigma = fit$sigma)),
         "fitted_var has incompatible dimensions or non-finite values."),
    list(list(fitted_var = replace(fit, "sigma", list(replace(fit$sigma, 1, NaN)))),
         "fitted_var has incompatible dimensions or non-finite values."),
    list(list(fitted_var = fit, exog = x), "fitted_var has incompatible dimensions or non-finite values."),
    list(list(fitted_var = list(beta = fit$beta, sigma = fit$sigma)), "Index out of bounds: [index='residuals']."),
    list(list(fitted_var = bad_sigma, narr_sign_shock = 9, narr_sign_period = 1, narr_sign_sign = 1),
         "fitted_var$sigma must be symmetric."),
    list(list(fitted_var = not_pd, narr_sign_shock = 9, narr_sign_period = 1, narr_sign_sign = 1),
         "The residual covariance matrix is not positive definite."),
    list(list(narr_sign_shock = 4, narr_sign_period = 1, narr_sign_sign = 1, nsteps = 3e8),
         "narr_sign shock index 4 is out of range (allowed: 1..3)."),
    list(list(narr_sign_shock = 1, narr_sign_period = 120, narr_sign_sign = 1),
         "narr_sign period index 120 is out of range (allowed: 1..119)."),
    list(list(narr_dom_shock = 1, narr_dom_period = NaN, narr_dom_var = 1),
         "narr_dom period index NaN is out of range (allowed: 1..119)."),
    list(list(narr_dom_shock = 1, narr_dom_period = 1, narr_dom_var = 2^40),
         "narr_dom var index 1099511627776 is out of range (allowed: 1..3)."),
    list(list(narr_sign_shock = 1, narr_sign_period = 1, narr_sign_sign = 0.5),
         "narr_sign sign entries must be +1 or -1."),
    # sizes are checked before the point responses, the point check and the stores
    list(list(nsteps = 3e8, inference = 0, Bfix = Bfix_w, SIGN = infeasible_sign),
         "Requested horizon exceeds the matrix dimension limit."),
    list(list(nsteps = 2, sr_hor = 3e8, inference = 0), "Requested horizon exceeds the matrix dimension limit."),
    list(list(nsteps = 1000, ndraws = 1e6, inference = 0, Bfix = Bfix_w, SIGN = infeasible_sign),
         paste("ndraws is too large for the per-draw stores: nsteps * N^2 * ndraws and",
               "(c + N*p + ncol(exog)) * N * ndraws must not exceed 4294967295.")),
    list(list(nsteps = 1, sr_hor = 1, p = 3, ndraws = 2e8),
         paste("ndraws is too large for the per-draw stores: nsteps * N^2 * ndraws and",
               "(c + N*p + ncol(exog)) * N * ndraws must not exceed 4294967295.")),
    list(list(inference = 0, Bfix = cbind(c(1, 2, 3), c(2, 4, 6)), SIGN = matrix(1, 3, 1)),
         "Pre-determined impact columns are collinear."),
    list(list(inference = 0, Bfix = Bfix_w, SIGN = infeasible_sign),
         paste("The impact sign restrictions cannot hold at the OLS estimate: no direction in the free",
               "columns satisfies them (linear-infeasibility certificate). With inference = 0 every",
               "draw shares this covariance, so more rotations cannot help.")))
  for (case in cases) {
    e <- condition_of(do.call(sr_run, case[[1]]))
    expect_false(is.null(e), info = case[[2]])
    expect_s3_class(e, "C++Error")
    expect_identical(conditionMessage(e), case[[2]], info = deparse(case[[1]]))
  }
})

test_that("tries that can pass the integer range come back as doubles", {
  r <- sr_run(sr_rot = 50000, max_post_draws = 50000, ndraws = 4, return_draws = FALSE)
  expect_type(r$n_tried, "double")
  expect_identical(dim(r$n_tried), c(4L, 1L))
  small <- sr_run(sr_rot = 200, ndraws = 4, return_draws = FALSE)
  expect_type(small$n_tried, "integer")
  expect_identical(c(r$n_tried), as.numeric(small$n_tried))
})

test_that("the result survives a garbage collection at every allocation", {
  # The tries column is built before the arrays that follow it in the list: left unprotected, it was
  # collected and its memory reused, which corrupted R's heap in long sessions.
  for (big in c(FALSE, TRUE)) {
    args <- list(sr_rot = if (big) 50000 else 3, max_post_draws = if (big) 50000 else 2, ndraws = 6,
                 return_draws = FALSE)
    plain <- do.call(sr_run, args)
    gctorture(TRUE)
    tortured <- do.call(sr_run, args)
    gctorture(FALSE)
    expect_identical(tortured, plain)
    expect_identical(dim(tortured$n_tried), c(dim(tortured$Ball)[3], 1L))
  }
})

test_that("a draw whose responses are not finite is a failed slot, not an accepted one", {
  # explosive coefficients: the responses overflow at horizon 3
  y <- sr_data()
  fit <- list(beta = rbind(0, 1e150 * diag(3)), residuals = fVAR(y, 1, 1)$residuals, sigma = diag(3))
  e <- condition_of(sr_run(fitted_var = fit, inference = 0, SIGN = matrix(0, 3, 3), nsteps = 4,
                           ndraws = 3))
  expect_identical(conditionMessage(e), paste(
    "No accepted draw; 3 slots failed numerically. First error: The accepted impact matrix, its",
    "responses or variance shares are not finite."))
  ok <- sr_run(fitted_var = fit, inference = 0, SIGN = matrix(0, 3, 3), nsteps = 2, ndraws = 3)
  expect_identical(ok$n_errors, 0L)
  expect_true(all(is.finite(ok$IRall)))
  # Responses up to 1e300 have squares beyond the double range, but their variance shares do not need
  # them: the reference shares divide the responses up to horizon h by 1e150^h first.
  big <- sr_run(fitted_var = fit, inference = 0, SIGN = matrix(0, 3, 3), nsteps = 3, ndraws = 3)
  expect_identical(big$n_errors, 0L)
  for (d in 1:3) {
    for (h in 1:3) {
      scaled <- array(big$IRall[, , 1:h, d], c(3, 3, h)) / 1e150^(h - 1)
      expect_equal(big$VDall[, , h, d], fevd_r(scaled)[, , h], tolerance = 1e-14)
    }
  }
})
