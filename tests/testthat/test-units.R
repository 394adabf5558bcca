# Changes of units: every routine that takes data runs on a small fixture and again on the same fixture
# in other units (variables in units D = diag(1, 1e6, 1e-6), one regressor, control or instrument column
# x 1e6, the whole data x 1e-50 and x 1e50, and the cases users met). The second result, mapped back to
# the original units by the algebra (coefficients and responses scale by the ratio of the units; shares,
# R-squared, t and F statistics do not move), must equal the first to 1e-8 relative, with the same seed
# for every sampler.

units_seed <- 20261215
units_D <- c(1, 1e6, 1e-6)

# A stable VAR(1) in three variables, and its fit.
units_y <- simulate_var1(120, matrix(c(0.5, 0.1, 0, 0.2, 0.4, 0.1, -0.1, 0.2, 0.3), 3), seed = 11)

# One change of units: `to` moves the case's data into the new units, `back` maps a result computed in
# the new units back to the original ones.
units_change <- function(name, to, back) list(name = name, to = to, back = back)

# Variables (columns) of a matrix, rows of responses and the like, scaled by d.
scale_cols <- function(x, d) sweep(x, 2, d, `*`)
scale_rows <- function(x, d) sweep(x, 1, d, `*`)
# Element (i, j, ...) of a response array scaled by d_i / d_j: variable i in its units per unit of
# variable j's shock (or of whatever the second dimension holds).
scale_ratio <- function(x, d_row, d_col) {
  s <- outer(d_row, d_col)
  if (length(dim(x)) == 2) return(x * s)
  sweep(x, c(1, 2), s, `*`)
}

# Every numeric leaf of a result, with the same structure: NaN/NA in the same places, other values
# within 1e-8 of the largest finite magnitude of their leaf; logical, integer and character leaves
# identical.
expect_same_in_units <- function(moved, base, what = "result") {
  if (is.list(base)) {
    expect_identical(names(moved), names(base), label = what)
    for (k in seq_along(base)) {
      nm <- if (!is.null(names(base)) && nzchar(names(base)[k])) names(base)[k] else k
      expect_same_in_units(moved[[k]], base[[k]], paste0(what, "$", nm))
    }
    return(invisible())
  }
  if (!is.double(base)) return(expect_identical(moved, base, label = what))
  expect_identical(dim(moved), dim(base), label = paste(what, "dims"))
  expect_identical(is.na(moved), is.na(base), label = paste(what, "NA positions"))
  expect_identical(is.infinite(moved), is.infinite(base), label = paste(what, "infinite positions"))
  ok <- is.finite(base)
  if (!any(ok)) return(invisible())
  scale <- max(abs(base[ok]))
  err <- max(abs(moved[ok] - base[ok]))
  expect_true(err <= 1e-8 * scale, label = sprintf("%s within 1e-8 of %g (error %g)", what, scale, err))
}

# The table: each case has a name, its data (a list), a function fit(data) returning a list of the
# results that matter, and its changes of units.
units_cases <- list()
units_case <- function(name, data, fit, changes) {
  units_cases[[length(units_cases) + 1]] <<- list(name = name, data = data, fit = fit, changes = changes)
}
# Estimation core, structural identification and decompositions in other units.
#
# Notation: the variables move to units d (a vector, one unit per variable), the exogenous or regressor
# columns to units e. A coefficient on a lag of variable k in the equation of variable j then scales by
# d_j / d_k, on exogenous column k by d_j / e_k, an intercept by d_j; a covariance entry by d_i d_j;
# responses of variable i to an innovation of equation j by d_i / d_j; responses to a one-standard-
# deviation (or otherwise unit-free) shock by d_i; variance shares, signs, flags and counts not at all.

# The changes of units of this area: variables in units D, one exogenous column x 1e6, the whole data
# (variables and exogenous columns alike) x 1e-50 and x 1e50, and the units users met.
core_sets <- list(
  "variables in units D" = list(d = units_D, e = c(1, 1)),
  "exogenous column x 1e6" = list(d = c(1, 1, 1), e = c(1e6, 1)),
  "whole data x 1e-50" = list(d = rep(1e-50, 3), e = rep(1e-50, 2)),
  "whole data x 1e50" = list(d = rep(1e50, 3), e = rep(1e50, 2)),
  "variables in units c(1, 1e8, 1e-8)" = list(d = c(1, 1e8, 1e-8), e = c(1, 1)),
  "whole data x 1e-12" = list(d = rep(1e-12, 3), e = rep(1e-12, 2)))
core_no_exog <- c("variables in units D", "whole data x 1e-50", "whole data x 1e50")
core_with_exog <- c(core_no_exog, "exogenous column x 1e6")

# The changes `sets` of a case; mk(d, e) returns list(to = , back = ) for units d and e.
core_changes <- function(mk, sets = core_no_exog) {
  lapply(sets, function(nm) {
    m <- mk(core_sets[[nm]]$d, core_sets[[nm]]$e)
    units_change(nm, m$to, m$back)
  })
}

# Columns of x scaled by d; NULL stays NULL.
core_cols <- function(x, d) if (is.null(x)) NULL else scale_cols(x, d[seq_len(ncol(x))])

# Factor by which each element of a VAR's beta moves: intercept row d_j, lag rows d_j / d_k for lags
# 1..p, exogenous rows d_j / e_k (fVARX: e repeated for the current value and every lag of x).
core_beta_units <- function(d, p, c, e = NULL) {
  rbind(if (c == 1) matrix(d, 1), outer(1 / rep(d, p), d), if (length(e)) outer(1 / e, d))
}

# A fitted VAR list (fVAR's result) computed in units d, e mapped back.
core_var_back <- function(r, d, e = NULL) {
  e <- if (r$n_exog > 0) e[seq_len(r$n_exog)] else NULL
  r$beta <- r$beta / core_beta_units(d, r$p, r$c, e)
  r$residuals <- scale_cols(r$residuals, 1 / d)
  r$sigma <- r$sigma / outer(d, d)
  r
}

# Exogenous columns of the fixture: noise and a random walk (a sine wave would be an exact linear
# recursion of its own lags, making fVARX's design collinear).
core_exog <- local({
  set.seed(5)
  cbind(rnorm(nrow(units_y)), cumsum(rnorm(nrow(units_y))) / 5)
})

# A VAR(2) sample whose criteria select different orders (AIC 5, BIC and HQ 1 at p_max = 6).
core_y_orders <- fitted_var_fixture()$y

# A fitted VAR(2) with intercept on the fixture, its Wold responses and the lower Cholesky factor.
core_var <- function(y, p = 2, exog = NULL) fVAR(y, p, 1, exog)
core_chol_irf <- function(y, H = 10) {
  v <- core_var(y)
  fCholeskyIRF(fWoldIRF(v, H), t(chol(v$sigma)))
}

# Long-run (Blanchard-Quah) impact matrix of a fitted VAR, in base R: with A(1) = I - A_1 - ... - A_p
# and C(1) = A(1)^-1, B = A(1) times the lower Cholesky factor of C(1) Sigma C(1)'. In units D it becomes
# D B. A(1) is inverted after equilibration by the residual standard deviations (A(1) moves to
# D A(1) D^-1, whose plain inverse R would call singular).
core_bq_impact <- function(v) {
  N <- ncol(v$beta)
  A1 <- diag(N)
  for (j in seq_len(v$p)) A1 <- A1 - t(v$beta[v$c + (j - 1) * N + seq_len(N), ])
  sd <- sqrt(diag(v$sigma))
  C1 <- sd * t(t(solve(A1 * outer(1 / sd, sd))) / sd)
  A1 %*% t(chol(C1 %*% v$sigma %*% t(C1)))
}

# ---- Estimation core -------------------------------------------------------------------------------

units_case("fVAR (p = 2, intercept, two exogenous columns)", list(y = units_y, x = core_exog),
  function(dat) fVAR(dat$y, 2, 1, dat$x),
  core_changes(function(d, e) list(
    to = function(dat) list(y = scale_cols(dat$y, d), x = core_cols(dat$x, e)),
    back = function(r) core_var_back(r, d, e)), core_with_exog))

units_case("fVAR (p = 3, no intercept)", list(y = units_y),
  function(dat) fVAR(dat$y, 3, 0),
  core_changes(function(d, e) list(
    to = function(dat) list(y = scale_cols(dat$y, d)),
    back = function(r) core_var_back(r, d))))

units_case("fVARX (p = 2, intercept, two exogenous columns)", list(y = units_y, x = core_exog),
  function(dat) fVARX(dat$y, dat$x, 2, 1),
  core_changes(function(d, e) list(
    to = function(dat) list(y = scale_cols(dat$y, d), x = scale_cols(dat$x, e)),
    # rows: intercept, y lags 1..2, current x, x lags 1..2
    back = function(r) list(beta = r$beta / core_beta_units(d, 2, 1, rep(e, 3)),
                            residuals = scale_cols(r$residuals, 1 / d))), core_with_exog))

# Only the selected orders are returned. A change of units of the variables adds the same constant
# (twice the log of the product of the units) to every order's criteria, and the exogenous columns'
# units do not enter them, so the selections must not move.
units_case("fAICBIC (p_max = 6, intercept)", list(y = core_y_orders),
  function(dat) fAICBIC(dat$y, 6, 1),
  core_changes(function(d, e) list(to = function(dat) list(y = scale_cols(dat$y, d)),
                                   back = identity)))

units_case("fAICBIC (p_max = 4, no intercept, two exogenous columns)",
  list(y = core_y_orders[1:120, ], x = core_exog),
  function(dat) fAICBIC(dat$y, 4, 0, dat$x),
  core_changes(function(d, e) list(
    to = function(dat) list(y = scale_cols(dat$y, d), x = scale_cols(dat$x, e)),
    back = identity), core_with_exog))

# Draws use the package generator seeded from `seed`: sigma from an inverse Wishart around D S D and
# beta around the estimate with the Cholesky factors of the moved covariances, which move with D.
units_case("fVARPosterior_cpp (p = 2, intercept, exogenous columns, 20 draws)",
  list(y = units_y, x = core_exog),
  function(dat) fVARPosterior_cpp(dat$y, 2, 1, 20, 17, dat$x),
  core_changes(function(d, e) list(
    to = function(dat) list(y = scale_cols(dat$y, d), x = scale_cols(dat$x, e)),
    back = function(r) list(beta_draws = sweep(r$beta_draws, 1:2, core_beta_units(d, 2, 1, e), `/`),
                            sigma_draws = sweep(r$sigma_draws, 1:2, outer(d, d), `/`))),
    core_with_exog))

units_case("fWoldIRF (VAR(2), H = 12)", list(y = units_y),
  function(dat) list(wold = fWoldIRF(core_var(dat$y), 12)),
  core_changes(function(d, e) list(
    to = function(dat) list(y = scale_cols(dat$y, d)),
    back = function(r) list(wold = scale_ratio(r$wold, 1 / d, d)))))

# Companion entry (r, s) links variable r mod N to variable s mod N: it moves by their ratio, and the
# identity block below the first N rows links a variable to itself.
units_case("fCompanionMatrix (VAR(2) with intercept)", list(y = units_y),
  function(dat) fCompanionMatrix(core_var(dat$y)$beta, 1, 2),
  core_changes(function(d, e) list(
    to = function(dat) list(y = scale_cols(dat$y, d)),
    back = function(r) list(comp = r$comp / outer(rep(d, 2), 1 / rep(d, 2)), N = r$N))))

# The printed largest eigenvalue modulus of a similar matrix, and the verdict.
units_case("fCheckStability (VAR(2) with intercept)", list(y = units_y),
  function(dat) {
    txt <- capture.output(fCheckStability(core_var(dat$y)))
    list(modulus = as.numeric(sub(".*: *", "", grep("Maximum eigenvalue", txt, value = TRUE))),
         verdict = txt[-grep("Maximum eigenvalue", txt)])
  },
  core_changes(function(d, e) list(to = function(dat) list(y = scale_cols(dat$y, d)),
                                   back = identity)))

units_case("fLagMakerMatrix (p = 3)", list(y = units_y),
  function(dat) list(lags = fLagMakerMatrix(dat$y, 3)),
  core_changes(function(d, e) list(
    to = function(dat) list(y = scale_cols(dat$y, d)),
    back = function(r) list(lags = scale_cols(r$lags, 1 / rep(d, 3))))))

# Regression of variable 2 on the first lags of all three variables and the current values of
# variables 1 and 3. Coefficients move by (unit of y) / (unit of the regressor), fitted values and
# residuals by the unit of y; R-squared and F statistics do not move. The F statistics are left out
# under whole-data x 1e+-50 (the robust covariance leaves the double range beyond 1e+-77, a known
# limit) and compared under x 1e+-8 instead.
core_ols_data <- list(y = units_y[-1, 2, drop = FALSE], X = cbind(units_y[-120, ], units_y[-1, c(1, 3)]))
core_ols_units <- list(   # list(unit of y, units of the five regressors, whether F is left out)
  "variables in units D" = list(1e6, c(units_D, 1, 1e-6), FALSE),
  "regressor column x 1e6" = list(1, c(1, 1, 1, 1e6, 1), FALSE),
  "whole data x 1e-8" = list(1e-8, rep(1e-8, 5), FALSE),
  "whole data x 1e8" = list(1e8, rep(1e8, 5), FALSE),
  "whole data x 1e-50" = list(1e-50, rep(1e-50, 5), TRUE),
  "whole data x 1e50" = list(1e50, rep(1e50, 5), TRUE))
for (core_o in list(list(c = 1, nw = 3), list(c = 0, nw = 0))) local({
  cc <- core_o$c; nw <- core_o$nw
  for (far in c(FALSE, TRUE)) local({
    sets <- names(core_ols_units)[vapply(core_ols_units, `[[`, TRUE, 3) == far]
    units_case(sprintf("fOLS (c = %d, nw_lags = %d%s)", cc, nw, if (far) ", without F" else ""),
      core_ols_data,
      function(dat) {
        r <- fOLS(dat$y, dat$X, cc, nw)
        if (far) r[c("F", "Frobust")] <- NULL
        r
      },
      lapply(sets, function(nm) {
        dy <- core_ols_units[[nm]][[1]]; dx <- core_ols_units[[nm]][[2]]
        units_change(nm,
          function(dat) list(y = dat$y * dy, X = scale_cols(dat$X, dx)),
          function(r) {
            r$beta <- r$beta / c(if (cc == 1) dy, dy / dx)   # intercept in y's units, slopes y / x
            for (k in c("fitted", "err", "fitted_partial")) r[[k]] <- r[[k]] / dy
            r
          })
      }))
  })
})

# A path simulated from parameters and residuals in new units is the old path in new units (no random
# numbers are drawn). The residuals are the fit's, in reverse order, so that the path is not y.
units_case("fGenerateVARData (VAR(2) with intercept)",
  local({
    v <- core_var(units_y)
    list(y = units_y, beta = v$beta, u = v$residuals[nrow(v$residuals):1, ])
  }),
  function(dat) list(path = fGenerateVARData(dat$y, 2, 1, dat$beta, dat$u)),
  core_changes(function(d, e) list(
    to = function(dat) list(y = scale_cols(dat$y, d), beta = dat$beta * core_beta_units(d, 2, 1),
                            u = scale_cols(dat$u, d)),
    back = function(r) list(path = scale_cols(r$path, 1 / d)))))

# ---- Structural identification ---------------------------------------------------------------------

# The Cholesky factor of D Sigma D is D P: responses of variable i move by d_i.
units_case("fCholeskyIRF (VAR(2), H = 10)", list(y = units_y),
  function(dat) list(irf = core_chol_irf(dat$y)),
  core_changes(function(d, e) list(
    to = function(dat) list(y = scale_cols(dat$y, d)),
    back = function(r) list(irf = scale_rows(r$irf, 1 / d)))))

# Long-run impact D B; with scaling c(k, size) the size is given in variable k's units, so it moves by
# d_k and every response still moves by d_i.
units_case("fBQIRF (VAR(2), H = 10, without and with scaling)",
  list(y = units_y, size1 = 0.5, size2 = 2),
  function(dat) {
    v <- core_var(dat$y)
    wold <- fWoldIRF(v, 10)
    B <- core_bq_impact(v)
    list(plain = fBQIRF(wold, B), by1 = fBQIRF(wold, B, c(1, dat$size1)),
         by2 = fBQIRF(wold, B, c(2, dat$size2)))
  },
  core_changes(function(d, e) list(
    to = function(dat) list(y = scale_cols(dat$y, d), size1 = dat$size1 * d[1], size2 = dat$size2 * d[2]),
    back = function(r) lapply(r, scale_rows, 1 / d))))

# Maximal-response, Uhlig responses and the max-share rotation for each target variable. The target's
# share of variance does not depend on units, so the identified shock is the same unit-variance shock
# and its responses move by d_i. fUhligMaxShare's rotation q is unit-free; its sign is whatever the eigen
# solver returns, so it is compared with its largest element made positive.
core_one_shock <- function(dat) {
  v <- core_var(dat$y)
  wold <- fWoldIRF(v, 20)
  S <- t(chol(v$sigma))
  out <- list()
  for (k in 1:3) {
    out[[paste0("max", k)]] <- fMaxIRF(wold, S, k)
    out[[paste0("uhlig", k)]] <- fUhligIRF(wold, S, k)
    q <- fUhligMaxShare(wold, S, k)
    out[[paste0("q", k)]] <- q * sign(q[which.max(abs(q))])
  }
  out
}
units_case("fMaxIRF, fUhligIRF, fUhligMaxShare (VAR(2), H = 20, each target)", list(y = units_y),
  core_one_shock,
  core_changes(function(d, e) list(
    to = function(dat) list(y = scale_cols(dat$y, d)),
    back = function(r) {
      for (nm in names(r)) if (!startsWith(nm, "q")) r[[nm]] <- scale_rows(r[[nm]], 1 / d)
      r
    }), c(core_no_exog, "whole data x 1e-12")))

# Rotations come from the seed and are accepted by signs: the Cholesky factor of D Sigma D is D P, so
# the same rotation gives D B, whose responses have the same signs. Pre-determined columns are
# orthonormalised in the metric of sigma, so any column that moves by d_i times a common factor gives
# the same unit-variance shock: an impact column P (1.2, 1.6, 0)' (moves by d_i), and the covariance
# column sigma[, 2] (moves by d_i d_2, and by s^2 under whole-data x s). Variable 2 does not respond to
# the free shocks in the second case (they are orthogonal to that column), so it is left unrestricted.
core_sign <- function(dat, all) {
  v <- fVAR(dat$y, 1, 1)
  f <- if (all) fSignRestrictionsAll_cpp else fSignRestrictions_cpp
  SIGN <- cbind(c(1, 1, 0), c(0, -1, 1), if (all) 0)
  fix1 <- t(chol(v$sigma)) %*% c(1.2, 1.6, 0)
  list(free = f(v$sigma, SIGN, 2, 200, NULL, v$beta, 1, 1, 9),
       impact = f(v$sigma, cbind(c(1, 0, -1), if (all) 0), 3, 200, fix1, v$beta, 1, 1, 9),
       cov = f(v$sigma, cbind(c(1, 0, -1), if (all) 0), 3, 200, v$sigma[, 2, drop = FALSE], v$beta, 1, 1, 9))
}
core_sign_back <- function(d) function(r) lapply(r, function(x) {
  for (k in intersect(c("B", "Ball"), names(x))) if (length(x[[k]])) x[[k]] <- scale_rows(x[[k]], 1 / d)
  x
})
units_case("fSignRestrictions_cpp (VAR(1), sr_hor 2 and 3, without and with Bfix)", list(y = units_y),
  function(dat) core_sign(dat, FALSE),
  core_changes(function(d, e) list(to = function(dat) list(y = scale_cols(dat$y, d)),
                                   back = core_sign_back(d)),
    c(core_no_exog, "variables in units c(1, 1e8, 1e-8)")))
units_case("fSignRestrictionsAll_cpp (VAR(1), sr_hor 2 and 3, without and with Bfix)", list(y = units_y),
  function(dat) core_sign(dat, TRUE),
  core_changes(function(d, e) list(to = function(dat) list(y = scale_cols(dat$y, d)),
                                   back = core_sign_back(d)),
    c(core_no_exog, "variables in units c(1, 1e8, 1e-8)")))

# Sign checks of Cholesky responses for every shock against patterns that hold, fail and half hold.
core_patterns <- list(c(1, 0, 0), c(-1, 0, 0), c(0, 1, 0), c(0, -1, 1), c(1, 1, 1), c(0, 0, -1))
units_case("fCheckRestrictions (Cholesky responses, every shock, six patterns)",
  list(irf = core_chol_irf(units_y, 6)),
  function(dat) list(checks = vapply(1:3, function(j) vapply(core_patterns, function(r)
    fCheckRestrictions(dat$irf, j, r, 1:4), 0L), integer(length(core_patterns)))),
  core_changes(function(d, e) list(to = function(dat) list(irf = scale_rows(dat$irf, d)),
                                   back = identity)))

# Structural shocks solve(D B, D u) do not move; the contribution of shock j to variable i moves by
# d_i for every shock alike, so dominance and the Monte Carlo weight do not move either.
core_narr_data <- local({
  v <- core_var(units_y)
  list(B = t(chol(v$sigma)), u = v$residuals)
})
units_case("fCheckNarrative_cpp (sign and dominance restrictions, 50 draws)", core_narr_data,
  function(dat) {
    e <- solve(dat$B, t(dat$u))
    big <- order(-abs(e[1, ]))[1:2]
    list(hold = fCheckNarrative_cpp(dat$B, dat$u, narr_sign_shock = c(1, 2), narr_sign_period = big,
                                    narr_sign_sign = sign(e[cbind(1:2, big)]), narr_dom_shock = 1,
                                    narr_dom_period = big[1], narr_dom_var = 1, n_mc = 50, seed = 4),
         fail = fCheckNarrative_cpp(dat$B, dat$u, narr_sign_shock = 1, narr_sign_period = big[2],
                                    narr_sign_sign = -sign(e[1, big[2]]), narr_dom_shock = 3,
                                    narr_dom_period = 7, narr_dom_var = 2, n_mc = 50, seed = 4))
  },
  core_changes(function(d, e) list(to = function(dat) list(B = scale_rows(dat$B, d),
                                                           u = scale_cols(dat$u, d)),
                                   back = identity)))

# Sign-restricted driver with posterior draws: responses, bands and accepted impact matrices move by
# d_i, coefficient draws like beta, variance shares, weights and counts not at all. The median-target
# draw (Bfp, IRfp, VDfp, fp_index) is chosen by a Frobenius distance in the data's own units, so it
# may legitimately change with units and is left out; so is the text of the first error.
core_sr_fit <- function(dat) {
  r <- sr_run(y = dat$y, nthreads = 1, ndraws = 12, sr_rot = 100, max_post_draws = 10, seed = 3,
              bands_conf = c(68, 90))
  r[setdiff(names(r), c("Bfp", "IRfp", "VDfp", "fp_index", "first_error"))]
}
core_sr_back <- function(d) function(r) {
  for (k in intersect(c("IRmed", "IRinf", "IRsup", "Ball", "Bmed", "IRall"), names(r)))
    r[[k]] <- scale_rows(r[[k]], 1 / d)
  r$beta_all <- sweep(r$beta_all, 1:2, core_beta_units(d, 1, 1), `/`)
  r$bands <- lapply(r$bands, function(b) {
    b$IRinf <- scale_rows(b$IRinf, 1 / d); b$IRsup <- scale_rows(b$IRsup, 1 / d); b
  })
  r$var <- core_var_back(r$var, d)
  r
}
units_case("fSR_cpp (VAR(1), posterior draws, 12 slots, two band levels)", list(y = units_y),
  core_sr_fit,
  core_changes(function(d, e) list(to = function(dat) list(y = scale_cols(dat$y, d)),
                                   back = core_sr_back(d)),
    c(core_no_exog, "variables in units c(1, 1e8, 1e-8)")))

# With a narrative sign restriction checked on each draw's residuals and importance weights: the
# structural shocks and the weights do not move, so the weighted medians and bands move by d_i.
units_case("fSR_cpp (VAR(1), narrative sign restriction, weights from 20 draws)", list(y = units_y),
  function(dat) {
    r <- sr_run(y = dat$y, nthreads = 1, ndraws = 10, sr_rot = 100, max_post_draws = 10, seed = 5,
                narr_sign_shock = 1, narr_sign_period = 10, narr_sign_sign = 1, n_mc = 20,
                narr_draw_resid = TRUE, return_draws = FALSE)
    r[setdiff(names(r), c("Bfp", "IRfp", "VDfp", "fp_index", "first_error"))]
  },
  core_changes(function(d, e) list(to = function(dat) list(y = scale_cols(dat$y, d)),
                                   back = core_sr_back(d))))

# With a pre-determined column, the sample covariance column of variable 2 (it moves by d_i d_2, by s^2
# under whole-data x s; each draw orthonormalises it in its own covariance metric, which leaves the
# same unit-variance shock).
units_case("fSR_cpp (VAR(1), posterior draws, Bfix = a covariance column)", list(y = units_y),
  function(dat) {
    r <- sr_run(y = dat$y, nthreads = 1, ndraws = 10, sr_rot = 100, max_post_draws = 10, seed = 6,
                SIGN = cbind(c(1, 0, -1), 0), Bfix = cov(dat$y)[, 2, drop = FALSE])
    r[setdiff(names(r), c("Bfp", "IRfp", "VDfp", "fp_index", "first_error"))]
  },
  core_changes(function(d, e) list(to = function(dat) list(y = scale_cols(dat$y, d)),
                                   back = core_sr_back(d)),
    c(core_no_exog, "variables in units c(1, 1e8, 1e-8)")))

# ---- Decompositions --------------------------------------------------------------------------------

units_case("fFEVDChol (Cholesky responses, all shocks and shock 2)", list(y = units_y),
  function(dat) {
    irf <- core_chol_irf(dat$y)
    list(all = fFEVDChol(irf, 0)$fevd, two = fFEVDChol(irf, 2)$fevd)
  },
  core_changes(function(d, e) list(to = function(dat) list(y = scale_cols(dat$y, d)),
                                   back = identity),
    c(core_no_exog, "variables in units c(1, 1e8, 1e-8)")))

units_case("fSpectralFEVD (Cholesky responses, band 6-32, both grids)", list(y = units_y),
  function(dat) {
    irf <- core_chol_irf(dat$y, 40)
    list(band = sapply(1:3, function(j) fSpectralFEVD(irf, irf[, j, ], c(6, 32), 20, FALSE)),
         grid = sapply(1:3, function(j) fSpectralFEVD(irf, irf[, j, ], c(6, 32), 64, TRUE)))
  },
  core_changes(function(d, e) list(to = function(dat) list(y = scale_cols(dat$y, d)),
                                   back = identity)))

# Contributions to series s move by d_s.
units_case("fHistDec (VAR(2), Cholesky impact, each series)", list(y = units_y),
  function(dat) {
    v <- core_var(dat$y)
    P <- t(chol(v$sigma))
    lapply(1:3, function(s) fHistDec(dat$y, v, P, s))
  },
  core_changes(function(d, e) list(
    to = function(dat) list(y = scale_cols(dat$y, d)),
    back = function(r) lapply(1:3, function(s) lapply(r[[s]], function(x) x / d[s]))),
    c(core_no_exog, "variables in units c(1, 1e8, 1e-8)")))

# Every part of the decomposition of variable i moves by d_i; exogenous contributions do not depend on
# the exogenous columns' units (their coefficients move the other way).
units_case("fHDShock_cpp (VAR(2), Cholesky impact, two exogenous columns)",
  list(y = units_y, x = core_exog),
  function(dat) {
    v <- core_var(dat$y, 2, dat$x)
    fHDShock_cpp(dat$y, v$beta, t(chol(v$sigma)), 2, 1, dat$x)
  },
  core_changes(function(d, e) list(
    to = function(dat) list(y = scale_cols(dat$y, d), x = scale_cols(dat$x, e)),
    back = function(r) list(shock = sweep(r$shock, 2, d, `/`), init = scale_cols(r$init, 1 / d),
                            const = scale_cols(r$const, 1 / d), exo = sweep(r$exo, 2, d, `/`),
                            endo = scale_cols(r$endo, 1 / d))),
    c(core_with_exog, "variables in units c(1, 1e8, 1e-8)")))

# C_h = sum_k A_k B_{h-k}: with A in units a_j / m_l and B in units m_l / b_i, C is in units a_j / b_i
# (so B times t has b = 1 / t).
core_poly <- local({
  set.seed(8)
  list(a = array(rnorm(2 * 3 * 4), c(2, 3, 4)), b = array(rnorm(3 * 4 * 3), c(3, 4, 3)))
})
core_poly_units <- list(
  "inner dimension in units D, outer in (1, 1e6) and (1e-6, 1, 1e6, 1)" =
    list(a = c(1, 1e6), m = units_D, b = c(1e-6, 1, 1e6, 1)),
  "first polynomial x 1e-50, second x 1e50" = list(a = rep(1e-50, 2), m = rep(1, 3), b = rep(1e-50, 4)),
  "first polynomial x 1e50, second x 1e-50" = list(a = rep(1e50, 2), m = rep(1, 3), b = rep(1e50, 4)),
  "both polynomials x 1e-50" = list(a = rep(1e-50, 2), m = rep(1, 3), b = rep(1e50, 4)),
  "both polynomials x 1e50" = list(a = rep(1e50, 2), m = rep(1, 3), b = rep(1e-50, 4)))
units_case("fPolyConvolve (2 x 3 x 4 by 3 x 4 x 3, 5 coefficients)", core_poly,
  function(dat) list(conv = fPolyConvolve(dat$a, dat$b, 5)),
  lapply(names(core_poly_units), function(nm) {
    u <- core_poly_units[[nm]]
    units_change(nm,
      function(dat) list(a = scale_ratio(dat$a, u$a, 1 / u$m), b = scale_ratio(dat$b, u$m, 1 / u$b)),
      function(r) list(conv = scale_ratio(r$conv, 1 / u$a, u$b)))
  }))
# VAR bootstrap. Every draw re-estimates the VAR on a replicate grown from the fitted coefficients and
# resampled residual rows, so with the same seed the replicates of data in other units are the
# replicates of the original data in those units, and so are their coefficients and responses:
#   - responses of variable i to one-standard-deviation shocks (recursive, long-run, maximal-response,
#     maximal-share) move by d_i, the shocks themselves being unit-free; with scaling = c(k, size) every
#     response is divided by variable k's impact response, so it moves by d_i / d_k;
#   - boot_beta[i, k, b] (equation i, coefficient row k) moves by d_i / (units of regressor k):
#     intercept 1, lag of variable j d_j, exogenous column its own unit;
#   - bands are percentiles across draws, which commute with a positive factor per row;
#   - conf (the band levels) and the wild signs do not move.
# Cumulation sums a variable's responses over horizons, so it keeps their units.

bs_p <- 2
bs_c <- 1
bs_H <- 4
bs_nboot <- 30
bs_nboot1 <- 20
bs_exog <- matrix(sin(0.7 * seq_len(nrow(units_y))) + 0.4 * cos(1.9 * seq_len(nrow(units_y))), ncol = 1)

# Units of beta's transpose (N x K: intercept, lag blocks, exogenous columns) when the variables are in
# units dy and the exogenous columns in units de; only the first K columns apply to a VAR with K rows of
# beta (no exogenous block without exog).
bs_beta_units <- function(dy, de, K) t(core_beta_units(dy, bs_p, bs_c, de))[, seq_len(K), drop = FALSE]

# One change of units for a bootstrap result: y's columns x dy, the exogenous columns x de; responses
# (first dimension of every response array and band) move by resp.
bs_change <- function(name, dy, de = 1, resp = dy) {
  units_change(name,
    function(d) list(y = scale_cols(d$y, dy), exog = if (!is.null(d$exog)) scale_cols(d$exog, de)),
    function(r) {
      for (nm in names(r)) {
        r[[nm]] <- switch(nm,
          conf = , rademacher = r[[nm]],
          ynext = scale_cols(r[[nm]], 1 / dy),
          boot_beta = sweep(r[[nm]], c(1, 2), bs_beta_units(dy, de, dim(r[[nm]])[2]), `/`),
          sweep(r[[nm]], 1, resp, `/`))
      }
      r
    })
}

# The changes of a case on data without exogenous columns: variables in units dy_list (default D) and
# the whole data x s. scale_k: the variable whose impact response normalises the responses, or NULL.
bs_changes <- function(scale_k = NULL, whole = c(1e-50, 1e50), dy_list = list(D = units_D)) {
  resp <- function(dy) if (is.null(scale_k)) dy else dy / dy[scale_k]
  c(lapply(names(dy_list), function(nm) {
      dy <- dy_list[[nm]]
      bs_change(sprintf("variables in units %s = (%s)", nm, paste(format(dy), collapse = ", ")), dy,
                resp = resp(dy))
    }),
    lapply(whole, function(s) bs_change(sprintf("whole data x %g", s), rep(s, ncol(units_y)), s,
                                        resp = resp(rep(s, ncol(units_y))))))
}
# The exogenous column x 1e6: its coefficients move by 1e-6, nothing else moves.
bs_exog_change <- list(bs_change("exogenous column x 1e6", rep(1, ncol(units_y)), 1e6))

# Units c(1, s, 1/s): the long-run impact solves C B = F, C the sum of the Wold matrices; C's entry
# (2, 3) moves by s^2 and (3, 2) by 1/s^2, so C is badly scaled while B only moves by its rows' units.
bs_Ds <- function(s) setNames(list(c(1, s, 1 / s)), sprintf("D(s = %g)", s))

# The routines, called on the VAR fitted to the case's data; o holds the case's settings.
bs_routines <- list(
  fBootstrapVAR = function(d, v, o) fBootstrapVAR(d$y, v, o$scheme),
  fBootstrapChol = function(d, v, o)
    fBootstrapChol(d$y, v, bs_nboot, bs_H, 90, 68, o$scheme, d$exog, 2, FALSE),
  fBootstrapCholCorrected = function(d, v, o)
    fBootstrapCholCorrected(d$y, v, bs_nboot1, bs_nboot, bs_H, 90, 68, o$scheme, d$exog, 2, FALSE),
  fBootstrapBQ = function(d, v, o)
    fBootstrapBQ(d$y, v, bs_nboot, bs_H, 90, 68, o$scheme, o$cumulate, o$scaling, d$exog, 2, FALSE),
  fBootstrapMax = function(d, v, o)
    fBootstrapMax(d$y, v, bs_nboot, bs_H, 3, 90, 68, o$cumulate, o$scaling, d$exog, 2, FALSE),
  fBootstrapMaxCorrected = function(d, v, o)
    fBootstrapMaxCorrected(d$y, v, bs_nboot1, bs_nboot, bs_H, 3, 90, 68, o$cumulate, o$scaling, d$exog,
                           2, FALSE),
  fBootstrapUhlig = function(d, v, o)
    fBootstrapUhlig(d$y, v, bs_nboot, bs_H, 3, 90, 68, o$cumulate, d$exog, 2, FALSE),
  fBootstrapUhligCorrected = function(d, v, o)
    fBootstrapUhligCorrected(d$y, v, bs_nboot1, bs_nboot, bs_H, 3, 90, 68, o$cumulate, d$exog, 2, FALSE))

# The table: routine, settings, and the changes beyond D and the whole data x 1e-50 / 1e50.
bs_row <- function(routine, scheme = NULL, scaling = NULL, cumulate = integer(0),
                   whole = c(1e-50, 1e50), dy_list = list(D = units_D)) {
  list(routine = routine, o = list(scheme = scheme, scaling = scaling, cumulate = cumulate),
       whole = whole, dy_list = dy_list)
}
bs_table <- c(
  lapply(c("residual", "wild"), function(s) bs_row("fBootstrapVAR", s)),
  lapply(c("residual", "wild"), function(s) bs_row("fBootstrapChol", s)),
  lapply(c("residual", "wild"), function(s) bs_row("fBootstrapCholCorrected", s)),
  lapply(c("residual", "wild"), function(s)
    bs_row("fBootstrapBQ", s, dy_list = c(bs_Ds(1.6e4), bs_Ds(1e5), bs_Ds(1e6)))),
  list(bs_row("fBootstrapBQ", "residual", scaling = c(2, 0.5), cumulate = 2L,
              dy_list = c(list(D = units_D), bs_Ds(1.6e4))),
       bs_row("fBootstrapBQ", "wild", scaling = c(2, 0.5))),
  lapply(c("fBootstrapMax", "fBootstrapMaxCorrected"), function(r)
    bs_row(r, whole = c(1e-50, 3e-10, 1e50))),
  lapply(c("fBootstrapMax", "fBootstrapMaxCorrected"), function(r)
    bs_row(r, scaling = c(2, 0.5), cumulate = 2L, whole = c(1e-50, 3e-10, 1e50))),
  # A small shock size: the normalising factor (impact response x size) is 1e-7 to 1e-6 here and
  # about 1e-16 at x 3e-10, where the maximal response itself is still about 1e-11.
  list(bs_row("fBootstrapMax", scaling = c(2, 1e-6), whole = 3e-10)),
  lapply(c("fBootstrapUhlig", "fBootstrapUhligCorrected"), function(r) bs_row(r)),
  list(bs_row("fBootstrapUhlig", cumulate = c(1L, 3L))))

for (bs in bs_table) local({
  routine <- bs_routines[[bs$routine]]
  o <- bs$o
  fit <- function(d) routine(d, fVAR(d$y, bs_p, bs_c, d$exog), o)
  settings <- c(
    if (!is.null(o$scheme)) o$scheme,
    if (!is.null(o$scaling)) sprintf("scaling = c(%s)", paste(o$scaling, collapse = ", ")),
    if (length(o$cumulate)) sprintf("cumulate = c(%s)", paste(o$cumulate, collapse = ", ")))
  label <- bs$routine
  if (length(settings)) label <- sprintf("%s (%s)", label, paste(settings, collapse = ", "))
  units_case(label, list(y = units_y),
             fit, bs_changes(if (!is.null(o$scaling)) trunc(o$scaling[1]), bs$whole, bs$dy_list))
  # The same settings on a VAR with an exogenous column (fBootstrapVAR simulates without its term).
  units_case(paste(label, "with an exogenous column"), list(y = units_y, exog = bs_exog), fit,
             bs_exog_change)
})

# Percentile bands across draws: each percentile is an order statistic or a blend of two, so it moves
# with a positive factor per row; a negative factor reverses the order, so upper and lower trade places
# (type-7 percentiles at 50 + c and 50 - c are mirror images) and the median only changes sign.
bs_cube <- array(qnorm((seq_len(3 * 2 * 40) * 0.6180339887) %% 1), c(3, 2, 40))
units_case("fGetBands", list(x = bs_cube), function(d) fGetBands(d$x, 90),
  c(list(units_change("rows in units D", function(d) list(x = scale_rows(d$x, units_D)),
                      function(r) lapply(r, scale_rows, 1 / units_D))),
    lapply(c(1e-50, 1e50), function(s)
      units_change(sprintf("draws x %g", s), function(d) list(x = d$x * s),
                   function(r) lapply(r, `/`, s))),
    list(units_change("draws x -1e50 (upper and lower trade places)", function(d) list(x = -1e50 * d$x),
                      function(r) list(upper = r$lower / -1e50, lower = r$upper / -1e50,
                                       median = r$median / -1e50)))))
# ---- Proxy identification with external instruments, and its resampling ----
#
# Fixture: a VAR(2) in three variables fitted with an intercept (158 residual rows), a proxy of the
# first shock with zeros (periods without an observation) and a second instrument relevant for the
# second shock. The instruments are external series: they keep their own units when the variables
# change theirs. The VAR is re-fitted inside every fit, so it moves with the data.
proxyu_fx <- proxy_fixture()
proxyu_n <- proxyu_fx$n
set.seed(301)
proxyu_Z2 <- cbind(proxyu_fx$Z, proxyu_fx$u[, 2] + rnorm(proxyu_n))
proxyu_b <- c(1, 0.3, -0.2)  # an impact vector in the variables' units
proxyu_instr <- c(0.3, -0.2, proxyu_fx$Z[, 1] + 0.1)  # one value per row of y
proxyu_noise <- rnorm(proxyu_n - 2, sd = 0.2)  # r = 2 future residuals
proxyu_delta <- c(0.1, 1, 0, 0, 0.5, 0.2, 0, -0.3, 0, 0.1)  # intercept, then 3 per lead 0, 1, 2

# Heteroskedasticity fixture: treatment periods where the proxy is observed.
proxyu_hx <- proxy_fixture(T = 200, seed = 6)
set.seed(60)
proxyu_treated <- runif(proxyu_hx$n) < 0.35
proxyu_Zh <- matrix(ifelse(proxyu_treated, 2 * proxyu_hx$u[, 1] + rnorm(proxyu_hx$n, sd = 0.3), 0))

# Every matrix of a list (or the elements named in `which`) with its rows scaled by d.
proxyu_rows <- function(r, d, which = names(r)) {
  for (k in which) r[[k]] <- scale_rows(r[[k]], d)
  r
}
# Changes that multiply the named data elements by s (the whole data, or one instrument), one per s.
proxyu_times <- function(what, s_values, elements, back) {
  lapply(s_values, function(s) units_change(sprintf("%s x %g", what, s), function(d) {
    for (k in elements) d[[k]] <- d[[k]] * s
    d
  }, function(r) back(r, s)))
}
# Instrument column k of the data element Z times s.
proxyu_col <- function(s_values, k, back, element = "Z") {
  lapply(s_values, function(s) units_change(sprintf("instrument column %d x %g", k, s), function(d) {
    d[[element]][, k] <- d[[element]][, k] * s
    d
  }, function(r) back(r, s)))
}
proxyu_D <- function(back, extra = function(d) d) {
  list(units_change("variables in units D", function(d) extra(modifyList(d, list(y = scale_cols(d$y, units_D)))),
                    back))
}
proxyu_same <- function(r, s) r

# Single-instrument identification (two instruments, the first deciding sign and size). With the
# residuals in units D: b1 -> D b1, B -> D B (the instrument fixes the rotation), sigma_b -> D sigma_b D;
# the first stage explains residual 1, so its coefficients and the shock's size move with d_1. An
# instrument's scale s_k divides its first-stage slope only. The whole data x s: impact, size and the
# first-stage intercept x s, covariance x s^2, slopes (residual per instrument unit) unchanged.
units_case("fRecoverBIV_cpp", list(y = proxyu_fx$y, Z = proxyu_Z2),
  function(d) {
    f <- fVAR(d$y, 2, 1)
    fRecoverBIV_cpp(f$residuals, d$Z, f$sigma, 7)
  },
  c(proxyu_D(function(r) modifyList(r, list(
      b1 = r$b1 / units_D, B = scale_rows(r$B, 1 / units_D), sigma_b = r$sigma_b / outer(units_D, units_D),
      fs_beta = r$fs_beta / units_D[1], shock_sd = r$shock_sd / units_D[1]))),
    proxyu_col(c(1e6, 1e-6), 1, function(r, s) { r$fs_beta[2] <- r$fs_beta[2] * s; r }),
    proxyu_col(1e6, 2, function(r, s) { r$fs_beta[3] <- r$fs_beta[3] * s; r }),
    proxyu_times("whole data", c(1e-50, 1e50), c("y", "Z"), function(r, s) {
      r$fs_beta[1] <- r$fs_beta[1] / s
      modifyList(r, list(b1 = r$b1 / s, B = r$B / s, sigma_b = r$sigma_b / s^2, shock_sd = r$shock_sd / s))
    })))

# Two instrumented shocks. D: B -> D B (the block's lower Cholesky factor moves with D), first-stage
# column j (residual j) x d_j; F, R-squared and the relevance eigenvalues are unit-free. Instrument k
# x s divides row 1 + k of the first-stage coefficients.
units_case("fRecoverBIVMulti_cpp", list(y = proxyu_fx$y, Z = proxyu_Z2),
  function(d) {
    f <- fVAR(d$y, 2, 1)
    fRecoverBIVMulti_cpp(f$residuals, d$Z, 7)
  },
  c(proxyu_D(function(r) modifyList(r, list(
      B = scale_rows(r$B, 1 / units_D), sigma_b = r$sigma_b / outer(units_D, units_D),
      fs_beta = scale_cols(r$fs_beta, 1 / units_D[1:2])))),
    proxyu_col(c(1e6, 1e-6), 2, function(r, s) { r$fs_beta[3, ] <- r$fs_beta[3, ] * s; r }),
    proxyu_col(1e6, 1, function(r, s) { r$fs_beta[2, ] <- r$fs_beta[2, ] * s; r }),
    proxyu_times("whole data", c(1e-50, 1e50), c("y", "Z"), function(r, s) {
      r$fs_beta[1, ] <- r$fs_beta[1, ] / s
      modifyList(r, list(B = r$B / s, sigma_b = r$sigma_b / s^2))
    })))

# Shock series: r_t = u_t' S^-1 b scaled by b' S^-1 b (unit) or its square root (sd). With u, S and b
# in the same units (D, or all x s) both series are unit-free; the "unit" series is in units of b, so
# b alone x s divides it by s and leaves the unit-variance one.
units_case("fGetShock", list(y = proxyu_fx$y, b = proxyu_b),
  function(d) {
    f <- fVAR(d$y, 2, 1)
    list(unit = fGetShock(f$residuals, f$sigma, d$b, 2.5, "unit"), sd = fGetShock(f$residuals, f$sigma, d$b, 1, "sd"))
  },
  c(proxyu_D(function(r) r, function(d) modifyList(d, list(b = d$b * units_D))),
    proxyu_times("impact vector", c(1e6, 1e-6), "b", function(r, s) { r$unit <- r$unit * s; r }),
    proxyu_times("whole data", c(1e-50, 1e50), c("y", "b"), proxyu_same)))

# Variance decomposition of the instrumented shock rescaled to unit variance: its impact and responses
# move as the variables (D, or x s), the forecast-error variances with their squares, the series, its
# variance check and the shares not at all; the scale of b drops out.
units_case("fFEVDIV", list(y = proxyu_fx$y, b = proxyu_b),
  function(d) {
    f <- fVAR(d$y, 2, 1)
    fFEVDIV(d$b, t(chol(f$sigma)), fWoldIRF(f, 6), 3, 6, f$sigma, t(f$residuals), nrow(d$y), 2)
  },
  c(proxyu_D(function(r) proxyu_rows(proxyu_rows(r, 1 / units_D, c("scaler", "ivirf_scaled")), 1 / units_D^2, "denom"),
             function(d) modifyList(d, list(b = d$b * units_D))),
    proxyu_times("impact vector", c(1e6, 1e-6), "b", proxyu_same),
    proxyu_times("whole data", c(1e-50, 1e50), c("y", "b"), function(r, s) {
      r$scaler <- r$scaler / s; r$ivirf_scaled <- r$ivirf_scaled / s; r$denom <- r$denom / s^2; r
    })))

# Weak-instrument robust inference, the second instrument identifying the shock that moves variable 2
# by 0.7 on impact. D: responses per unit of variable 2 scale by d_i / d_2 (the size held at 0.7 units
# of variable 2's new units), and so do their errors and both kinds of bounds; the Wald statistic is
# unit-free. The instrument's scale drops out. The whole data x s (instrument included) with the size
# moved too: every response, error and bound x s.
proxyu_msw_rows <- 3:156
units_case("fMSW", list(y = proxyu_fx$y, Z = proxyu_Z2[proxyu_msw_rows, 2, drop = FALSE], size = 0.7),
  function(d) {
    f <- fVAR(d$y, 2, 1)
    fMSW(f, d$Z, d$y, range(proxyu_msw_rows), 3, 2, d$size, 0.9, 2)
  },
  c(proxyu_D(function(r) proxyu_rows(r, units_D[2] / units_D, setdiff(names(r), c("Waldstat", "Fstat")))),
    proxyu_col(c(1e6, 1e-6), 1, proxyu_same),
    proxyu_times("whole data", c(1e-50, 1e50), c("y", "Z", "size"), function(r, s) {
      for (k in setdiff(names(r), c("Waldstat", "Fstat"))) r[[k]] <- r[[k]] / s
      r
    })))

# Historical decomposition of the shock with impact b: the series e_t is in units of b and each
# column of the decomposition in its variable's units.
units_case("fHDIV", list(y = proxyu_fx$y, b = proxyu_b),
  function(d) {
    f <- fVAR(d$y, 2, 1)
    fHDIV(f$residuals, f$sigma, d$b, f$beta, 1, 2)
  },
  c(proxyu_D(function(r) list(HDshock = scale_cols(r$HDshock, 1 / units_D)),
             function(d) modifyList(d, list(b = d$b * units_D))),
    proxyu_times("impact vector", c(1e6, 1e-6), "b", proxyu_same),
    proxyu_times("whole data", c(1e-50, 1e50), c("y", "b"), function(r, s) list(HDshock = r$HDshock / s))))

# One moving-block resample: the same blocks for the same seed, so the centred residuals move with
# their columns' units and the centred proxy with its own.
units_case("fMBBVAR", list(u = proxyu_fx$u, Z = proxyu_Z2),
  function(d) fMBBVAR(d$u, 2, 0, d$Z),
  c(list(units_change("variables in units D", function(d) modifyList(d, list(u = scale_cols(d$u, units_D))),
                      function(r) modifyList(r, list(eps_boot = scale_cols(r$eps_boot, 1 / units_D))))),
    proxyu_col(c(1e6, 1e-6), 1, function(r, s) { r$M_boot[, 1] <- r$M_boot[, 1] / s; r }),
    proxyu_times("whole data", c(1e-50, 1e50), c("u", "Z"), function(r, s) lapply(r, `/`, s))))

# Moving-block bootstrap of the responses to a unit impact on the policy variable: response i moves by
# d_i / d_policy with the variables, not at all with an instrument's scale or the whole data's.
proxyu_ivmbb_back <- function(pv) function(r) proxyu_rows(r, units_D[pv] / units_D, setdiff(names(r), "conf"))
units_case("fBootstrapIVMBB (one proxy, unit impact on variable 1)", list(y = proxyu_fx$y, Z = proxyu_fx$Z),
  function(d) {
    fBootstrapIVMBB(d$y, fVAR(d$y, 2, 1), d$Z, 30, 0, c(1, 150), c(5, 154), 1, 4, 90, 68, NULL, 2, FALSE)
  },
  c(proxyu_D(proxyu_ivmbb_back(1)),
    proxyu_col(c(1e6, 1e-6), 1, proxyu_same),
    proxyu_times("whole data", c(1e-50, 1e50), c("y", "Z"), proxyu_same)))
units_case("fBootstrapIVMBB (two proxies, unit impact on variable 2)", list(y = proxyu_fx$y, Z = proxyu_Z2),
  function(d) {
    fBootstrapIVMBB(d$y, fVAR(d$y, 2, 1), d$Z, 30, 0, c(1, 150), c(5, 154), 2, 4, 90, 68, NULL, 2, FALSE)
  },
  c(proxyu_D(proxyu_ivmbb_back(2)),
    proxyu_col(c(1e6, 1e-6), 2, proxyu_same),
    proxyu_times("whole data", c(1e-50, 1e50), c("y", "Z"), proxyu_same)))

# Bootstrapped historical decomposition: the point decomposition and every draw's (re-identified with
# a unit impact, whose scale drops out) in each variable's units.
units_case("fBootstrapHDIV", list(y = proxyu_fx$y, Z = proxyu_fx$Z, b = proxyu_b),
  function(d) fBootstrapHDIV(d$y, fVAR(d$y, 2, 1), d$Z, d$b, 30, 0, c(11, 110), c(11, 110), 1, 90, 2, FALSE),
  c(proxyu_D(function(r) lapply(r, scale_cols, 1 / units_D), function(d) modifyList(d, list(b = d$b * units_D))),
    proxyu_col(c(1e6, 1e-6), 1, proxyu_same),
    proxyu_times("whole data", c(1e-50, 1e50), c("y", "Z", "b"), function(r, s) lapply(r, `/`, s))))

# Invertibility bootstrap: responses to a unit-variance shock, in each variable's units (cumulated
# variable 2 included); the instrument's scale drops out.
units_case("fBootstrapIVInvertible", list(y = proxyu_fx$y, instr = proxyu_instr),
  function(d) fBootstrapIVInvertible(d$y, d$instr, fVAR(d$y, 2, 1), 30, 2, 1, 4, 2L, 90, 68, 2),
  c(proxyu_D(function(r) proxyu_rows(r, 1 / units_D)),
    proxyu_times("instrument", c(1e6, 1e-6), "instr", proxyu_same),
    # Each draw needs the unit-impact shock's norm sqrt(g' S^-1 g) >= 1e-12, and that norm moves by 1/s:
    # upwards the whole data can move by up to 1e11, so 1e8 here.
    proxyu_times("whole data", c(1e-50, 1e8), c("y", "instr"), function(r, s) lapply(r, `/`, s))))

# Recoverability bootstrap: the instrument is rebuilt as delta_0 + sum_k u_{t+k}' delta_k + noise, so
# with the variables in units D the coefficient on variable j becomes delta_j / d_j (the same
# instrument); with the instrument x s all of delta, the noise and the observed values move by s. The
# responses are to a unit-variance shock: rows in their variable's units.
proxyu_delta_D <- c(1, rep(1 / units_D, 3))
units_case("fBootstrapIVRecover", list(y = proxyu_fx$y, instr = proxyu_instr, noise = proxyu_noise, delta = proxyu_delta),
  function(d) fBootstrapIVRecover(d$y, d$instr, fVAR(d$y, 2, 1), d$noise, d$delta, 30, 2, 1, 2, 4, 3L, 90, 68, 2),
  c(proxyu_D(function(r) proxyu_rows(r, 1 / units_D), function(d) modifyList(d, list(delta = d$delta * proxyu_delta_D))),
    proxyu_times("instrument", c(1e6, 1e-6), c("instr", "noise", "delta"), proxyu_same),
    # Whole data: residuals and instrument x s, so the intercept and the noise x s, slopes unchanged.
    # The same fixed floor as the invertibility draws (a shock norm moving by 1/s): 1e8 upwards.
    lapply(c(1e-50, 1e8), function(s) units_change(sprintf("whole data x %g", s), function(d) {
      modifyList(d, list(y = d$y * s, instr = d$instr * s, noise = d$noise * s, delta = d$delta * c(s, rep(1, 9))))
    }, function(r) lapply(r, `/`, s)))))

# Identification through heteroskedasticity, normalised to an impact of 0.5 on variable 2: responses
# move by d_i / d_2; the proxy's scale and the whole data's drop out (a proxy x 1e-10 still varies over
# the treatment periods).
proxyu_hwin <- c(11, 170)
units_case("fHeteroIRF", list(y = proxyu_hx$y, Z = proxyu_Zh[11:170, , drop = FALSE]),
  function(d) fHeteroIRF(fVAR(d$y, 2, 1), d$Z, proxyu_hwin, as.integer(proxyu_treated[11:170]), 6, 2, 0.5),
  c(proxyu_D(function(r) proxyu_rows(r, units_D[2] / units_D)),
    proxyu_col(c(1e6, 1e-6, 1e-10), 1, proxyu_same),
    proxyu_times("whole data", c(1e-50, 1e50), c("y", "Z"), proxyu_same)))

units_case("fBootstrapHetero", list(y = proxyu_hx$y, Z = proxyu_Zh),
  function(d) {
    fBootstrapHetero(d$y, fVAR(d$y, 2, 1), d$Z, as.integer(proxyu_treated), c(1, proxyu_hx$n), 30, 0, 4, 2, 0.5,
                     90, 68, 2, FALSE)
  },
  c(proxyu_D(function(r) proxyu_rows(r, units_D[2] / units_D, setdiff(names(r), "conf"))),
    proxyu_col(c(1e6, 1e-6, 1e-10), 1, proxyu_same),
    # A draw's treatment periods are those with |z*| > 1e-14, a fixed floor: with the proxy of size
    # about 1 the data cannot shrink by 1e-50 here; 1e-8.
    proxyu_times("whole data", c(1e-8, 1e50), c("y", "Z"), proxyu_same)))
# ---- Local projections: time series (least squares, two-stage, nonlinear designs) and panel ----
#
# Every change below is a rescaling of outcome columns by dy and of regressor columns by g. A coefficient
# on a design column of units u then moves by dy / u, its standard error and bands likewise, its
# covariance with another coefficient (units u') by dy^2 / (u u'); statistics, counts and statuses stay.
# `lpu_changes` builds the table's changes from that rule: `back(r, dy, g)` undoes it for one routine.

lpu_changes <- function(ny, k, shock, back, controls = setdiff(seq_len(k), shock)) {
  ch <- function(name, dy, g) units_change(name,
    function(d) lpu_rescale(d, dy, g), function(r) back(r, dy, g))
  one <- function(j, s) replace(rep(1, k), j, s)
  c(list(ch("outcomes in units D", rep_len(units_D, ny), rep(1, k)),
         ch("shock x 1e6", rep(1, ny), one(shock, 1e6))),
    if (length(controls)) list(ch("a control x 1e6", rep(1, ny), one(controls[1], 1e6))),
    list(ch("whole data x 1e-50", rep(1e-50, ny), rep(1e-50, k)),
         ch("whole data x 1e50", rep(1e50, ny), rep(1e50, k))))
}

# Data of a time-series case: Y (outcomes), X (regressors, the shock among them), optional Y_pre.
lpu_rescale <- function(d, dy, g) {
  d$Y <- scale_cols(d$Y, dy)
  if (!is.null(d$pre)) d$pre <- scale_cols(d$pre, dy)
  d$X <- scale_cols(d$X, g)
  d
}

# (H + 1) x ny results of one coefficient of units u: back to the original units.
lpu_resp <- function(x, dy, u) scale_cols(x, u / dy)
lpu_coefs <- function(lst, dy, u) lapply(lst, function(b) b * outer(u, 1 / dy))

# ---- fLP_cpp: intercept, then the columns of X; the shock's row gives the responses ----

lpu_lp <- local({
  d <- lp_data(80, 4, 3, extra = 3, seed = 21)
  d$Y[1:2, 2] <- NA  # a late-starting outcome
  d
})

lpu_lp_back <- function(shock) function(r, dy, g) {
  u <- c(1, g)  # design columns: intercept, X
  us <- g[shock]
  list(irfs = lpu_resp(r$irfs, dy, us), irfs_upper = lpu_resp(r$irfs_upper, dy, us),
       irfs_lower = lpu_resp(r$irfs_lower, dy, us), irfs_se = lpu_resp(r$irfs_se, dy, us),
       nobs = r$nobs, betas = lpu_coefs(r$betas, dy, u), ses = lpu_coefs(r$ses, dy, u))
}

# Options: the shock first or among the controls, prewhitened or not, levels or long differences.
lpu_lp_opts <- data.frame(shock = c(1, 1, 1, 3, 3, 1), prewhiten = c(FALSE, TRUE, FALSE, TRUE, FALSE, TRUE),
                          long_diff = c(FALSE, FALSE, TRUE, FALSE, TRUE, TRUE),
                          ncontrols = c(0, 0, 3, 3, 3, 3))
for (lpu_k in seq_len(nrow(lpu_lp_opts))) local({
  o <- lpu_lp_opts[lpu_k, ]
  data <- lpu_lp
  if (o$ncontrols == 0) data$X <- data$X[, o$shock, drop = FALSE]
  if (o$long_diff) data$pre <- matrix(c(0.3, NA, -0.2), 1)
  kx <- ncol(data$X)
  shock <- if (kx == 1) 1 else o$shock
  units_case(sprintf("fLP_cpp (shock %d of %d, prewhiten %s, long_diff %s)", shock, kx, o$prewhiten,
                     o$long_diff), data,
    function(d) run_lp(d$Y, d$X, 4, shock_col = shock - 1, nw_lags_base = 2, return_coefs = TRUE,
                       long_diff = o$long_diff, Y_pre = d$pre, prewhiten = o$prewhiten)[
      c("irfs", "irfs_upper", "irfs_lower", "irfs_se", "nobs", "betas", "ses")],
    lpu_changes(3, kx, shock, lpu_lp_back(shock)))
})

# Scores whose VAR(1) has spectral radius above 0.97 (an outcome with a quadratic trend the regressors do
# not span): the prewhitening caps that VAR's singular values at 0.97 in an orthonormal basis of the
# scores, so the capped VAR follows no regressor's units, and every change applies.
lpu_lp_capped <- local({
  set.seed(5)
  x <- rnorm(80)
  Y <- cbind(((1:83) / 80)^2 + 0.01 * rnorm(83) + 0.3 * c(x, rnorm(3)), sin((1:83) / 15) + 0.01 * rnorm(83))
  list(Y = Y, X = cbind(x, rnorm(80)))
})
units_case("fLP_cpp (prewhiten, shrunk score VAR)", lpu_lp_capped,
  function(d) run_lp(d$Y, d$X, 3, shock_col = 0, nw_lags_base = 2, return_coefs = TRUE, prewhiten = TRUE)[
    c("irfs", "irfs_upper", "irfs_lower", "irfs_se", "nobs", "betas", "ses")],
  lpu_changes(2, 2, 1, lpu_lp_back(1)))

# ---- fLPIV_cpp: Y on the endogenous D instrumented by Z, with controls C and an intercept ----
# Only the outcomes and D carry the response's units; Z and C rescale nothing but their own
# first-stage coefficients, which are not returned. F and partial R-squared do not move.

lpu_iv <- local({
  set.seed(23)
  n <- 93
  Z <- matrix(rnorm(180), 90, 2)
  C <- matrix(rnorm(180), 90, 2)
  v <- rnorm(90)
  D <- drop(Z %*% c(0.8, 0.8)) + 0.5 * v + 0.3 * C[, 1]
  shock <- c(D, rnorm(3))
  Y <- sapply(1:3, function(j)
    0.7 * j * shock + c(0.6 * v, rnorm(3)) + as.numeric(stats::filter(rnorm(n), 0.4, method = "recursive")))
  d <- list(Y = Y, D = D, Z = Z, C = C)
  d$Y[1:2, 3] <- NA
  d
})

lpu_iv_rescale <- function(d, dy, dD = 1, gZ = 1, gC = 1) {
  d$Y <- scale_cols(d$Y, dy)
  if (!is.null(d$pre)) d$pre <- scale_cols(d$pre, dy)
  d$D <- d$D * dD
  d$Z <- scale_cols(d$Z, rep_len(gZ, ncol(d$Z)))
  if (ncol(d$C)) d$C <- scale_cols(d$C, rep_len(gC, ncol(d$C)))
  d
}

lpu_iv_back <- function(dy, dD) function(r) {
  r[c("irfs", "irfs_upper", "irfs_lower", "irfs_se")] <-
    lapply(r[c("irfs", "irfs_upper", "irfs_lower", "irfs_se")], lpu_resp, dy = dy, u = dD)
  r
}

lpu_iv_changes <- function(kC) {
  ch <- function(name, dy, dD = 1, gZ = 1, gC = 1)
    units_change(name, function(d) lpu_iv_rescale(d, dy, dD, gZ, gC), lpu_iv_back(dy, dD))
  c(list(ch("outcomes in units D", units_D),
         ch("endogenous regressor x 1e6", rep(1, 3), dD = 1e6),
         ch("endogenous regressor x 1e-8", rep(1, 3), dD = 1e-8),
         ch("an instrument x 1e6", rep(1, 3), gZ = c(1e6, 1)),
         ch("instruments x 1e4 and x 1e-4", rep(1, 3), gZ = c(1e4, 1e-4))),
    if (kC) list(ch("a control x 1e6", rep(1, 3), gC = c(1e6, 1)),
                 ch("controls x 1e4 and x 1e-4", rep(1, 3), gC = c(1e4, 1e-4))),
    list(ch("whole data x 1e-50", rep(1e-50, 3), 1e-50, 1e-50, 1e-50),
         ch("whole data x 1e50", rep(1e50, 3), 1e50, 1e50, 1e50)))
}

lpu_iv_opts <- data.frame(prewhiten = c(FALSE, TRUE, TRUE, FALSE, FALSE),
                          nw = c(0, 3, 0, 3, 3), long_diff = c(FALSE, FALSE, TRUE, TRUE, FALSE),
                          kC = c(2, 2, 0, 2, 0))
for (lpu_k in seq_len(nrow(lpu_iv_opts))) local({
  o <- lpu_iv_opts[lpu_k, ]
  data <- lpu_iv
  if (o$kC == 0) data$C <- matrix(0, length(data$D), 0)
  if (o$long_diff) data$pre <- matrix(c(0.1, -0.4, NA), 1)
  units_case(sprintf("fLPIV_cpp (%d controls, nw_lags_iv %d, prewhiten %s, long_diff %s)", o$kC, o$nw,
                     o$prewhiten, o$long_diff), data,
    function(d) run_lpiv(d$Y, d$D, d$Z, d$C, 3, conf_level = 0.95, nw_lags_iv = o$nw,
                         long_diff = o$long_diff, Y_pre = d$pre, prewhiten = o$prewhiten),
    lpu_iv_changes(o$kC))
})

# ---- fNLLP_cpp: two shock terms of a sign, cubic or state design ----
# Units of the design columns for regressor units g: sign design [1, X before, s+, s-, X after];
# cubic [1, X before, s, s^3, X after]; state [F, F X_inter, G, G X_inter, X_common] (F, G = 1 - F are
# weights without units, left alone in every change).

lpu_nl_units <- function(design, g, shock, common) {
  k <- length(g)
  if (design < 2) {
    terms <- if (design == 0) c(g[shock], g[shock]) else c(g[shock], g[shock]^3)
    return(list(u = c(1, g[seq_len(shock - 1)], terms, g[setdiff(seq_len(k), seq_len(shock))]),
                c1 = shock + 1, c2 = shock + 2))
  }
  inter <- setdiff(seq_len(k), common)
  m <- length(inter); l <- match(shock, inter)
  list(u = c(1, g[inter], 1, g[inter], g[sort(common)]), c1 = 1 + l, c2 = m + 2 + l)
}

lpu_nl_back <- function(design, shock, common) function(r, dy, g) {
  des <- lpu_nl_units(design, g, shock, common)
  u1 <- des$u[des$c1]; u2 <- des$u[des$c2]
  out <- r
  for (t in 1:2) {
    ut <- c(u1, u2)[t]
    out$irfs[, , t] <- lpu_resp(r$irfs[, , t, drop = TRUE], dy, ut)
    out$irfs_se[, , t] <- lpu_resp(r$irfs_se[, , t, drop = TRUE], dy, ut)
  }
  out$irfs_cov <- scale_cols(r$irfs_cov, u1 * u2 / dy^2)
  # The difference of the two terms needs equal units (NaN for the cubic design anyway).
  out$diff <- lpu_resp(r$diff, dy, u1)
  out$diff_se <- lpu_resp(r$diff_se, dy, u1)
  out$betas <- lpu_coefs(r$betas, dy, des$u)
  out$ses <- lpu_coefs(r$ses, dy, des$u)
  out
}

lpu_nl <- local({
  d <- lp_data(90, 3, 3, extra = 3, seed = 25)
  set.seed(26)
  d$state <- plogis(as.numeric(stats::filter(rnorm(90), 0.8, method = "recursive")))
  d$Y <- d$Y + 0.5 * c(pmax(d$X[, 1], 0), rep(0, 3))
  d
})

lpu_nl_opts <- rbind(expand.grid(design = 0:2, prewhiten = c(FALSE, TRUE), shock = 1),
                     data.frame(design = c(0, 1, 2), prewhiten = c(FALSE, TRUE, TRUE), shock = 2))
for (lpu_k in seq_len(nrow(lpu_nl_opts))) local({
  o <- lpu_nl_opts[lpu_k, ]
  common <- if (o$design == 2) 3 else integer(0)
  state <- if (o$design == 2) lpu_nl$state else numeric(0)
  units_case(sprintf("fNLLP_cpp (design %d, shock %d, prewhiten %s)", o$design, o$shock,
                     o$prewhiten), lpu_nl[c("Y", "X")],
    function(d) run_nllp(d$Y, d$X, 3, shock_col = o$shock - 1, design = o$design, state = state,
                         common_cols = as.integer(common - 1), nw_lags_base = 2, return_coefs = TRUE,
                         prewhiten = o$prewhiten),
    c(lpu_changes(3, 3, o$shock, lpu_nl_back(o$design, o$shock, common),
                  controls = setdiff(1:3, o$shock)),
      # The cube's scores (shock^3 times the residual) of data x 1e+-50 are near 1e+-200, whose squares
      # leave the double range, so their long-run covariance is formed in rescaled columns; x 1e+-30
      # checks the cubic algebra where every product is representable as it stands.
      if (o$design == 1) lapply(c(1e-30, 1e30), function(s) units_change(sprintf("whole data x %g", s),
        function(d) lpu_rescale(d, rep(s, 3), rep(s, 3)),
        function(r) lpu_nl_back(1, o$shock, common)(r, rep(s, 3), rep(s, 3))))))
})

# ---- fLPPanel_cpp: outcome on state-by-shock interactions, their lags and the outcome's, controls ----
# Interaction j is shock j %/% n_states times state j %% n_states: its estimate and SE move by the
# outcome's units over the shock's and the state's. Degrees of freedom, statuses, convergence flags and
# counts do not move. The whole-data change rescales outcome, shocks and controls (states are weights).

lpu_panel_rescale <- function(d, cols, f) {
  for (j in seq_along(cols)) d[[cols[j]]] <- d[[cols[j]]] * f[j]
  d
}

lpu_panel_back <- function(shocks, states, f) function(r) {
  gy <- if ("y" %in% names(f)) f[["y"]] else 1
  gx <- sapply(shocks, function(x) if (x %in% names(f)) f[[x]] else 1)
  gs <- sapply(states, function(s) if (s %in% names(f)) f[[s]] else 1)
  u <- as.vector(outer(gs, gx))  # interaction j: state j %% ns (fastest), shock j %/% ns
  r$estimate <- scale_cols(r$estimate, u / gy)
  r$SE <- scale_cols(r$SE, u / gy)
  r
}

lpu_panel_changes <- function(shocks, states, controls) {
  ch <- function(name, f) units_change(name, function(d) lpu_panel_rescale(d, names(f), f),
                                       lpu_panel_back(shocks, states, f))
  whole <- function(s) setNames(rep(s, 1 + length(shocks) + length(controls)), c("y", shocks, controls))
  c(list(ch("outcome x 1e6", c(y = 1e6)), ch("outcome x 1e-6", c(y = 1e-6)),
         ch("shock x 1e6", setNames(1e6, shocks[1])),
         ch("a state x 1e6", setNames(1e6, states[1]))),
    if (length(shocks) == 2) list(ch("two shocks x 1e4 and x 1e-4", setNames(c(1e4, 1e-4), shocks))),
    if (length(controls)) list(ch("a control x 1e6", setNames(1e6, controls[1]))),
    list(ch("whole data x 1e-50", whole(1e-50)), ch("whole data x 1e50", whole(1e50))))
}

# Enough periods that the Imbens-Kolesar correction's time clusters outnumber the regressors.
lpu_panel_bal <- panel_data(12, 24, seed = 27)
lpu_panel_gaps <- local({
  d <- panel_data(16, 26, seed = 28, start = rep(1:4, 4), len = rep(c(21, 22, 23, 22), 4))
  d[-c(5, 40, 77), ]  # gaps inside units
})

# Each design with some of the variances: ssc_mode (0 none, 1 CR1, 2 Imbens-Kolesar) and cluster_mode
# (0 time, 1 unit, 2 both).
lpu_panel_opts <- list(
  list(panel = "balanced", fe = c("i", "t"), shocks = c("x", "x2"), states = "s", controls = "w",
       p_max = 2, cumulative = FALSE, se = rbind(c(0, 0), c(1, 1), c(1, 2), c(2, 0))),
  list(panel = "balanced", fe = "i", shocks = "x", states = c("s", "w"), controls = character(0),
       p_max = 1, cumulative = TRUE, se = rbind(c(1, 1), c(2, 0))),
  list(panel = "balanced", fe = character(0), shocks = c("x", "x2"), states = "s", controls = "w",
       p_max = 1, cumulative = FALSE, se = rbind(c(0, 2), c(2, 0))),
  list(panel = "gaps", fe = c("i", "t"), shocks = c("x", "x2"), states = "s", controls = "w",
       p_max = 1, cumulative = FALSE, se = rbind(c(0, 0), c(1, 2), c(2, 0))),
  list(panel = "gaps", fe = "t", shocks = "x", states = "s", controls = "w", p_max = 1,
       cumulative = FALSE, se = rbind(c(1, 1), c(2, 0))))
for (lpu_o in lpu_panel_opts) for (lpu_k in seq_len(nrow(lpu_o$se))) local({
  o <- lpu_o
  ssc <- o$se[lpu_k, 1]; cluster <- o$se[lpu_k, 2]
  data <- list(d = if (o$panel == "balanced") lpu_panel_bal else lpu_panel_gaps)
  units_case(sprintf("fLPPanel_cpp (%s panel, effects %s, shocks %s, states %s, ssc_mode %d, cluster_mode %d)",
                     o$panel, paste(c(o$fe, "none")[1:max(1, length(o$fe))], collapse = "+"),
                     paste(o$shocks, collapse = "+"), paste(o$states, collapse = "+"), ssc, cluster),
    data,
    function(d) suppressWarnings(run_panel(d$d, 3, o$p_max, o$fe, o$shocks, o$states, ssc, cluster,
                                           o$cumulative, o$controls)),
    lapply(lpu_panel_changes(o$shocks, o$states, o$controls), function(ch) {
      to <- ch$to
      ch$to <- function(d) list(d = to(d$d))
      ch
    }))
})

# ---- fLPDID_cpp: long differences of the outcome on a switch indicator, period effects, controls ----
# Estimates and SEs move with the outcome only; the treatment is an indicator and keeps its units.

lpu_did <- function(seed, switch_off = FALSE) {
  set.seed(seed)
  adopt <- sample(c(4:9, Inf), 30, replace = TRUE)
  off <- if (switch_off) sample(2:4, 30, replace = TRUE)
  d <- did_data(30, 12, seed, adopt, switch_off = off, n_controls = 2)
  d$cl <- (d$i - 1) %/% 2  # clusters of two units
  d
}
lpu_did_abs <- lpu_did(31)
lpu_did_switch <- lpu_did(32, switch_off = TRUE)

lpu_did_changes <- function(controls) {
  ch <- function(name, f) units_change(name, function(d) list(d = lpu_panel_rescale(d$d, names(f), f)),
    function(r) {
      gy <- if ("y" %in% names(f)) f[["y"]] else 1
      r$estimate <- r$estimate / gy
      r$se <- r$se / gy
      r
    })
  c(list(ch("outcome x 1e6", c(y = 1e6)), ch("outcome x 1e-6", c(y = 1e-6))),
    if (length(controls)) list(ch("a control x 1e6", setNames(1e6, controls[1]))),
    if (length(controls) == 2) list(ch("two controls x 1e4 and x 1e-4", setNames(c(1e4, 1e-4), controls))),
    list(ch("whole data x 1e-50", setNames(rep(1e-50, 1 + length(controls)), c("y", controls))),
         ch("whole data x 1e50", setNames(rep(1e50, 1 + length(controls)), c("y", controls)))))
}

lpu_did_opts <- list(
  list(nonabsorbing = FALSE, ccc = 0, Lwin = 0, pmd = FALSE, reweight = FALSE, controls = c("x1", "x2")),
  list(nonabsorbing = FALSE, ccc = 0, Lwin = 0, pmd = TRUE, reweight = TRUE, controls = "x1"),
  list(nonabsorbing = FALSE, ccc = 0, Lwin = 0, pmd = FALSE, reweight = TRUE, controls = character(0)),
  list(nonabsorbing = TRUE, ccc = 1, Lwin = 1, pmd = FALSE, reweight = FALSE, controls = c("x1", "x2")),
  list(nonabsorbing = TRUE, ccc = 2, Lwin = 2, pmd = TRUE, reweight = TRUE, controls = c("x1", "x2")))
for (lpu_o in lpu_did_opts) local({
  o <- lpu_o
  units_case(sprintf("fLPDID_cpp (nonabsorbing %s, ccc %d, Lwin %d, pmd %s, reweight %s, %d controls)",
                     o$nonabsorbing, o$ccc, o$Lwin, o$pmd, o$reweight, length(o$controls)),
    list(d = if (o$nonabsorbing) lpu_did_switch else lpu_did_abs),
    function(d) run_lpdid(d$d, pre = 3, post = 3, controls = o$controls, nonabsorbing = o$nonabsorbing,
                          Lwin = o$Lwin, ccc = o$ccc, pmd = o$pmd, reweight = o$reweight),
    lpu_did_changes(o$controls))
})

for (case in units_cases) {
  for (change in case$changes) {
    test_that(sprintf("%s in other units: %s", case$name, change$name), {
      set.seed(units_seed)
      base <- case$fit(case$data)
      set.seed(units_seed)
      moved <- change$back(case$fit(change$to(case$data)))
      expect_same_in_units(moved, base)
    })
  }
}
