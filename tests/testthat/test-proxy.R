# ---- Instrumented impact columns ----

test_that("exact moments recover the impact columns, sizes, covariance and first-stage fit", {
  n <- 3; nc <- 7; T <- 120
  E <- exact_shocks(T, n, T - nc, seed = 3)
  B <- matrix(c(1.2, 0.3, -0.4, 0.6, 0.8, 0.2, 0.5, 0.1, 0.5), 3, 3)
  U <- E %*% t(B)
  one <- fRecoverBIV_cpp(U, E[, 1, drop = FALSE], B %*% t(B), nc)
  expect_equal(one$b1, B[, 1, drop = FALSE], tolerance = 1e-10)
  expect_equal(one$shock_sd, B[1, 1], tolerance = 1e-10)
  expect_equal(one$sigma_b, B %*% t(B), tolerance = 1e-10)
  expect_equal(one$fs_r2, B[1, 1]^2 / sum(B[1, ]^2), tolerance = 1e-10)
  expect_equal(one$fs_F, one$fs_r2 / (1 - one$fs_r2) * (T - 2), tolerance = 1e-10)
  expect_equal(one$B[, 1], B[, 1], tolerance = 1e-10)
  expect_identical(one$n_iv, as.integer(T))
  expect_equal(dim(one$fs_beta), c(2L, 1L))

  # Two instruments for the first two shocks. With a lower triangular B (the normalisation of the
  # routine) the columns come back as they are; otherwise up to a rotation within the block.
  general <- fRecoverBIVMulti_cpp(U, E[, 1:2], nc)
  rotation <- solve(B[1:2, 1:2], general$B[1:2, ])
  expect_equal(crossprod(rotation), diag(2), tolerance = 1e-10)
  expect_equal(general$B, B[, 1:2] %*% rotation, tolerance = 1e-10)
  B[upper.tri(B)] <- 0
  U <- E %*% t(B)
  two <- fRecoverBIVMulti_cpp(U, E[, 1:2], nc)
  expect_equal(two$B, B[, 1:2], tolerance = 1e-10)
  expect_equal(two$sigma_b, B %*% t(B), tolerance = 1e-10)
  expect_equal(drop(two$fs_r2), rowSums(B[1:2, 1:2]^2) / rowSums(B[1:2, ]^2), tolerance = 1e-10)
  expect_equal(two$fs_beta, rbind(0, t(B[1:2, 1:2])), tolerance = 1e-10)
  expect_equal(dim(two$relEig), c(2L, 1L))
  expect_false(is.unsorted(two$relEig))
})

test_that("with one instrument the several-shock routine equals the single one up to sign", {
  set.seed(8)
  T <- 90
  U <- matrix(rnorm(3 * T), T, 3) %*% matrix(c(1, 0.4, 0.2, 0, 1, 0.3, 0, 0, 1), 3)
  z <- matrix(U[, 1] + rnorm(T), T, 1)
  for (sgn in c(1, -1)) {
    one <- fRecoverBIV_cpp(U, sgn * z, crossprod(U) / T, 10)
    multi <- fRecoverBIVMulti_cpp(U, sgn * z, 10)
    expect_equal(abs(multi$B), abs(one$b1), tolerance = 1e-10)
    expect_equal(multi$sigma_b, one$sigma_b, tolerance = 1e-12)
    expect_equal(drop(multi$fs_F), one$fs_F, tolerance = 1e-10)
    expect_equal(drop(multi$fs_r2), one$fs_r2, tolerance = 1e-10)
    expect_equal(multi$fs_beta[2], one$fs_beta[2], tolerance = 1e-10)
    expect_equal(sign(one$b1[1]), sgn)
  }
})

test_that("the completed impact matrix reproduces sigma and follows the identified column", {
  set.seed(4)
  T <- 100
  U <- matrix(rnorm(3 * T), T, 3) %*% matrix(c(1, 0.5, -0.3, 0, 1, 0.2, 0, 0, 0.7), 3)
  Z <- cbind(U[, 1] + rnorm(T), rnorm(T))
  sigma <- crossprod(U) / (T - 4) + diag(c(0.1, 0.2, 0.05))  # not the instrument sample's covariance
  r <- fRecoverBIV_cpp(U, Z, sigma, 4)
  expect_equal(r$B %*% t(r$B), sigma, tolerance = 1e-12)
  b1 <- drop(r$b1)
  expect_equal(r$B[, 1], b1 / sqrt(drop(t(b1) %*% solve(sigma, b1))), tolerance = 1e-12)
  # Negating the first instrument negates the identified column and the first column of B only.
  neg <- fRecoverBIV_cpp(U, cbind(-Z[, 1], Z[, 2]), sigma, 4)
  expect_equal(neg$b1, -r$b1, tolerance = 1e-12)
  expect_equal(neg$B, cbind(-r$B[, 1], r$B[, -1]), tolerance = 1e-12)
  expect_equal(neg[c("fs_F", "fs_r2", "shock_sd", "sigma_b")], r[c("fs_F", "fs_r2", "shock_sd", "sigma_b")],
               tolerance = 1e-12)
  # The second instrument decides neither sign nor size; scaling sigma scales B only.
  other <- fRecoverBIV_cpp(U, cbind(Z[, 1], -Z[, 2]), sigma, 4)
  expect_equal(other$b1, r$b1, tolerance = 1e-12)
  scaled <- fRecoverBIV_cpp(U, Z, 4 * sigma, 4)
  expect_equal(scaled$B, 2 * r$B, tolerance = 1e-12)
  expect_equal(scaled$b1, r$b1)
})

test_that("argument checks of the impact routines come in order with their messages", {
  set.seed(5)
  U <- matrix(rnorm(60), 20, 3)
  z <- matrix(rnorm(20), 20, 1)
  S <- crossprod(U) / 20
  U_nan <- U; U_nan[3, 2] <- NaN
  z_inf <- z; z_inf[5] <- Inf
  cases <- list(
    list(quote(fRecoverBIV_cpp(U[, 1, drop = FALSE], z[-1, , drop = FALSE], S, 4)),
         "resid_sub and Z_sub must have the same number of rows."),
    list(quote(fRecoverBIV_cpp(U[, 1, drop = FALSE], z, S, 4)), "The VAR must contain at least two variables."),
    list(quote(fRecoverBIV_cpp(U, z[, 0, drop = FALSE], S, 4)), "Z_sub must contain at least one instrument."),
    list(quote(fRecoverBIV_cpp(U, z, S, -1)), "ntotcoeff must be non-negative."),
    list(quote(fRecoverBIV_cpp(U_nan[1:3, ], z[1:3, , drop = FALSE], S, 4)),
         "resid_sub and Z_sub must contain only finite values."),
    list(quote(fRecoverBIV_cpp(U, z_inf, S, 4)), "resid_sub and Z_sub must contain only finite values."),
    list(quote(fRecoverBIV_cpp(U, z, S, 20)),
         "The instrument subsample (20 rows) is too short for 20 VAR coefficients."),
    list(quote(fRecoverBIV_cpp(U, z, -S, 4)), "The reduced-form covariance matrix is not positive definite."),
    list(quote(fRecoverBIV_cpp(U, z, S[1:2, 1:2], 4)), "b1 and sigma have incompatible dimensions."),
    list(quote(fRecoverBIVMulti_cpp(U, z[-1, , drop = FALSE], 4)),
         "resid_sub and Z_sub must have the same number of rows."),
    list(quote(fRecoverBIVMulti_cpp(U, z[, 0, drop = FALSE], 4)), "Z_sub must contain at least one instrument."),
    list(quote(fRecoverBIVMulti_cpp(U, cbind(z, z, z), 4)),
         "The VAR must contain more variables than instrumented shocks."),
    list(quote(fRecoverBIVMulti_cpp(U, z, -1)), "ntotcoeff must be non-negative."),
    list(quote(fRecoverBIVMulti_cpp(U_nan[1:3, ], z[1:3, , drop = FALSE], 4)),
         "resid_sub and Z_sub must contain only finite values."),
    list(quote(fRecoverBIVMulti_cpp(U, z_inf, 4)), "resid_sub and Z_sub must contain only finite values."),
    list(quote(fRecoverBIVMulti_cpp(U, cbind(z, rnorm(20)), 18)),
         "The instrument subsample (20 rows) is too short for 18 VAR coefficients and 2 instrumented shocks."),
    list(quote(fRecoverBIVMulti_cpp(U, matrix(c(1, 2, rep(0, 18)), 20, 1), 4)),
         "Too few non-zero instrument observations for first-stage diagnostics."))
  for (case in cases) {
    e <- condition_of(eval(case[[1]]))
    expect_s3_class(e, "Rcpp::exception")
    expect_equal(conditionMessage(e), case[[2]], info = deparse(case[[1]]))
  }
  # Boundaries that pass: one spare row, and k = n - 1 instruments with an event-only instrument.
  expect_equal(fRecoverBIV_cpp(U, z, S, 19)$sigma_b, crossprod(scale(U, scale = FALSE)), tolerance = 1e-12)
  ev <- matrix(c(1, -2, 0.5, rep(0, 17)), 20, 1)
  expect_true(is.finite(fRecoverBIVMulti_cpp(U, ev, 4)$fs_F))  # m = k + 2: one denominator df
  expect_equal(dim(fRecoverBIVMulti_cpp(U, cbind(z, U[, 2] + rnorm(20)), 17)$B), c(3L, 2L))
})

test_that("a repaired indefinite block covariance warns through R and keeps the values", {
  # Instruments almost orthogonal to the instrumented residual: the block covariance is zero up to
  # rounding and comes out indefinite for some samples.
  weak_case <- function(seed) {
    set.seed(seed)
    T <- 40
    U <- matrix(rnorm(3 * T), T, 3)
    w <- rnorm(T)
    z <- matrix(resid(lm(w ~ U[, 1])) + 1e-9 * (U[, 1] - mean(U[, 1])), T, 1)
    list(U = U, z = z)
  }
  repaired <- 0
  single_stopped <- 0
  for (seed in 1:30) {
    d <- weak_case(seed)
    msgs <- character(0)
    # The library's own near-singularity notes go to the error console; keep them out of the log.
    capture.output(type = "message", res <- tryCatch(
      withCallingHandlers(fRecoverBIVMulti_cpp(d$U, d$z, 4), warning = function(w) {
        msgs <<- c(msgs, conditionMessage(w))
        invokeRestart("muffleWarning")
      }),
      error = function(e) e))
    if (length(msgs) == 0) next
    repaired <- repaired + 1
    expect_equal(msgs, paste("fRecoverBIVMulti_cpp: the covariance of the instrumented shocks is not positive",
                             "definite; its negative eigenvalues were raised to 1e-10 to factorise it. The",
                             "instruments are likely too weak for this system."))
    expect_true(is.list(res) && all(is.finite(res$B)))
    capture.output(type = "message", single <- condition_of(fRecoverBIV_cpp(d$U, d$z, crossprod(d$U) / 40, 4)))
    if (!is.null(single)) {
      single_stopped <- single_stopped + 1
      expect_equal(conditionMessage(single),
                   "The IV shock-size normalisation is not positive; the instrument is likely too weak for this system.")
    }
    if (repaired == 1) {
      # Warnings turned into errors, and an exiting handler: an R condition, and R carries on.
      old <- options(warn = 2)
      capture.output(type = "message", e <- condition_of(fRecoverBIVMulti_cpp(d$U, d$z, 4)))
      options(old)
      expect_match(conditionMessage(e), "were raised to 1e-10", fixed = TRUE)
      capture.output(type = "message",
                     w <- tryCatch(fRecoverBIVMulti_cpp(d$U, d$z, 4), warning = function(w) w))
      expect_s3_class(w, "warning")
    }
  }
  expect_gt(repaired, 0)
  expect_gt(single_stopped, 0)
})

# ---- Shock series ----

test_that("the shock series inverts residuals that are multiples of the impact vector", {
  set.seed(6)
  b <- c(0.8, -0.3, 0.5)
  shocks <- rnorm(15)
  U <- outer(shocks, b)
  sigma <- crossprod(matrix(rnorm(60), 20, 3)) / 20
  unit <- fGetShock(U, sigma, b, 1, "unit")
  expect_equal(dim(unit), c(15L, 1L))
  expect_equal(drop(unit), shocks, tolerance = 1e-12)
  expect_equal(drop(fGetShock(U, sigma, b, 2.5, "unit")), 2.5 * shocks, tolerance = 1e-12)
  expect_equal(drop(fGetShock(U, sigma, -2 * b, 1, "unit")), -shocks / 2, tolerance = 1e-12)
  # Any other text selects unit variance, where scale plays no role and a positive rescaling of b none.
  V <- matrix(rnorm(60), 20, 3)
  S <- crossprod(V) / 17
  uv <- fGetShock(V, S, b, NaN, "")
  expect_equal(sum(uv^2), 17, tolerance = 1e-10)
  expect_identical(fGetShock(V, S, b, 0, "Unit"), uv)
  expect_equal(fGetShock(V, S, 3 * b, 1, "standard"), uv, tolerance = 1e-12)
  expect_equal(fGetShock(V, S, -b, 1, "standard"), -uv, tolerance = 1e-12)
  expect_true(all(is.nan(fGetShock(V, S, c(0, 0, 0), 1, "unit"))))
  expect_equal(dim(fGetShock(V[0, ], S, b, 1, "unit")), c(0L, 1L))
  expect_error(fGetShock(V, S, b[1:2], 1, "unit"), "solve(): number of rows in given matrices must be the same",
               fixed = TRUE)
  expect_error(fGetShock(V[, 1:2], S, b, 1, "unit"), "matrix multiplication", fixed = TRUE)
})

# ---- Instrument-based variance decomposition ----

test_that("shares of all columns of a full impact matrix sum to one and the series has unit variance", {
  fx <- fitted_var_fixture(H = 10)
  fit <- fx$fit
  U <- fit$residuals
  nobs <- nrow(fx$y)
  set.seed(12)
  rot <- qr.Q(qr(matrix(rnorm(9), 3)))
  B <- fx$P %*% rot
  shares <- 0
  for (j in 1:3) {
    res <- fFEVDIV(B[, j] * 3.7, fx$P, fx$wold, 3, 10, fit$sigma, t(U), nobs, 2)
    expect_named(res, c("scaler", "ivirf_scaled", "oil_news_unit_var", "check_uv", "denom", "fFEVDIV"))
    expect_equal(drop(res$scaler), B[, j], tolerance = 1e-12)
    expect_equal(res$ivirf_scaled[, 4], drop(fx$wold[, , 4] %*% B[, j]), tolerance = 1e-12)
    expect_equal(dim(res$oil_news_unit_var), c(1L, nrow(U)))
    expect_equal(drop(res$check_uv), 1, tolerance = 1e-10)
    expect_equal(res$denom[, 1], diag(fit$sigma), tolerance = 1e-12)
    expect_equal(res$fFEVDIV[, 1], B[, j]^2 / diag(fit$sigma), tolerance = 1e-12)
    shares <- shares + res$fFEVDIV
  }
  expect_equal(shares, matrix(1, 3, 11), tolerance = 1e-12)
  neg <- fFEVDIV(-B[, 1], fx$P, fx$wold, 3, 10, fit$sigma, t(U), nobs, 2)
  pos <- fFEVDIV(B[, 1], fx$P, fx$wold, 3, 10, fit$sigma, t(U), nobs, 2)
  expect_equal(neg$ivirf_scaled, -pos$ivirf_scaled)
  expect_equal(neg$fFEVDIV, pos$fFEVDIV)
  expect_equal(dim(fFEVDIV(B[, 1], fx$P, fx$wold, 3, 0, fit$sigma, t(U), nobs, 2)$fFEVDIV), c(3L, 1L))
  expect_equal(drop(fFEVDIV(B[, 1], fx$P, fx$wold, 3, 0, fit$sigma, t(U), 2 + 6 + 1, 2)$check_uv), Inf)
  expect_error(fFEVDIV(B[, 1], fx$P, fx$wold, 3, 11, fit$sigma, t(U), nobs, 2),
               "Cube::slice(): index out of bounds", fixed = TRUE)
  expect_error(fFEVDIV(B[, 1], fx$P, fx$wold, 2, 3, fit$sigma, t(U), nobs, 2), "copy into submatrix", fixed = TRUE)
  expect_error(fFEVDIV(B[, 1], fx$P, fx$wold, 3, -1, fit$sigma, t(U), nobs, 2), "horizon must be non-negative.",
               fixed = TRUE)
})

# ---- Procedure description ----

test_that("the procedure description prints its seven lines and returns NULL", {
  out <- capture.output(res <- fSVARSteps())
  expect_null(res)
  expect_length(out, 7)
  expect_equal(out[1], "Step 1: Estimate the VAR(p) and extract the residuals.")
  expect_equal(out[7], "Step 7: If recoverability is rejected, SVAR analysis with this instrument is not feasible.")
  expect_equal(sub(":.*", "", out), paste("Step", 1:7))
  expect_equal(capture.output({ fSVARSteps(); fSVARSteps() }), c(out, out))
})

# ---- Weak-instrument robust inference ----

msw_fixture <- function(rho = 1, T = 160, seed = 21) {
  simulate_proxy_var(T, A = matrix(c(0.5, 0.2, -0.1, 0.4), 2), B = matrix(c(1, 0.5, 0.3, 0.8), 2), rho = rho,
                     seed = seed)
}

test_that("the critical value is the chi-squared quantile to 1e-8 (relative in the tails)", {
  d <- msw_fixture()
  T1 <- nrow(d$Z)
  for (level in c(0.5, 0.68, 0.9, 0.95, 0.99, 0.999)) {
    r <- fMSW(d$fit, d$Z, d$y, c(1, T1), 3, 1, 1, level, 2)
    crit <- ((r$Dmubound - r$IRF) / r$IRFstderr)^2
    crit <- crit[-1]  # the policy variable's impact response has no error
    expect_length(crit, 7)
    # Acklam's approximation has a relative error near 1e-9: 1.5e-8 in absolute terms at 0.99.
    expect_lt(max(abs(crit - qchisq(level, 1))), 1e-8 * max(1, qchisq(level, 1) / 2))
  }
})

test_that("impact responses, their errors and robust sets match the closed form", {
  skip_if_not_installed("sandwich")
  d <- msw_fixture(rho = 0.6)
  y <- d$y
  rows <- 15:140  # an inner window: the design and residual rows must stay aligned
  m <- length(rows)
  Z <- d$Z[rows, , drop = FALSE]
  u <- d$fit$residuals[rows, ]
  Xw <- cbind(1, lag_matrix_r(y, 1))[rows, ]
  z_res <- drop(resid(lm(Z ~ Xw - 1)))
  Gamma <- drop(crossprod(u, Z)) / m
  s <- 0.7
  for (L in c(0, 3)) {
    for (v in 1:2) {
      r <- fMSW(d$fit, Z, y, c(min(rows), max(rows)), 4, v, s, 0.9, L)
      W_GG <- m * sandwich::lrvar(u * z_res, type = "Newey-West", prewhite = FALSE, adjust = FALSE, lag = L)
      crit <- qchisq(0.9, 1)
      expect_equal(r$Waldstat, m * Gamma[v]^2 / W_GG[v, v], tolerance = 1e-10)
      expect_identical(r$Fstat, r$Waldstat)
      for (i in 1:2) {
        irf <- s * Gamma[i] / Gamma[v]
        g <- s * (seq_len(2) == i) - irf * (seq_len(2) == v)
        se <- sqrt(drop(t(g) %*% W_GG %*% g)) / (abs(Gamma[v]) * sqrt(m))
        expect_equal(r$IRF[i, 1], irf, tolerance = 1e-12)
        if (i == v) {
          expect_equal(r$IRF[i, 1], s, tolerance = 1e-14)
          expect_lt(r$IRFstderr[i, 1], 1e-7)
          expect_identical(c(r$MSWlbound[i, 1], r$MSWubound[i, 1]), c(s, s))
          next
        }
        expect_equal(r$IRFstderr[i, 1], se, tolerance = 1e-8)
        a <- m * Gamma[v]^2 - crit * W_GG[v, v]
        b <- -2 * m * s * Gamma[i] * Gamma[v] + 2 * crit * s * W_GG[i, v]
        cq <- m * s^2 * Gamma[i]^2 - crit * s^2 * W_GG[i, i]
        D <- b^2 - 4 * a * cq
        expect_gt(D, 0)  # two real roots: an interval (a > 0) or the complement of one (a < 0)
        roots <- sort((-b + c(-1, 1) * sqrt(D)) / (2 * a))
        expect_equal(c(r$MSWlbound[i, 1], r$MSWubound[i, 1]), roots, tolerance = 1e-7)
      }
    }
  }
  # The whole residual sample with an instrument for every row.
  full <- fMSW(d$fit, d$Z, y, c(1, nrow(d$fit$residuals)), 2, 1, 1, 0.9, 0)
  expect_equal(full$IRF[, 1], drop(crossprod(d$fit$residuals, d$Z))[1:2] / sum(d$fit$residuals[, 1] * d$Z))
})

test_that("the robust set always holds the point estimate, as an interval exactly when Wald exceeds crit", {
  crit <- qchisq(0.9, 1)
  for (case in list(list(rho = 1, seed = 3), list(rho = 0.05, seed = 4), list(rho = 0.1, seed = 9))) {
    d <- msw_fixture(rho = case$rho, seed = case$seed)
    r <- fMSW(d$fit, d$Z, d$y, c(1, nrow(d$Z)), 8, 1, 1, 0.9, 2)
    expect_equal(dim(r$MSWlbound), c(2L, 9L))
    for (h in 1:9) for (i in 1:2) {
      expect_true(msw_covers(r, i, h, r$IRF[i, h], crit), info = sprintf("rho %g [%d, %d]", case$rho, i, h))
      if (r$Waldstat > crit) expect_true(r$MSWlbound[i, h] <= r$MSWubound[i, h])
    }
    if (r$Waldstat < crit) expect_true(all(!is.finite(r$MSWlbound) | r$MSWlbound <= r$MSWubound))
  }
})

test_that("fMSW checks its arguments and never misreads a NaN", {
  d <- msw_fixture()
  T1 <- nrow(d$Z)
  good <- function(var = d$fit, Z = d$Z, y = d$y, adjustu = c(1, T1), horizon = 3, policyvar = 1,
                   shock_size = 1, conf_level = 0.9, NWlags = 2) {
    fMSW(var, Z, y, adjustu, horizon, policyvar, shock_size, conf_level, NWlags)
  }
  Z_nan <- d$Z; Z_nan[7] <- NA
  y_inf <- d$y; y_inf[50, 2] <- Inf
  fit_nan <- d$fit; fit_nan$residuals[30, 1] <- NaN
  cases <- list(
    list(quote(good(NWlags = -1)),
         "NWlags must be >= 0. Use 0 for White HC-only, or a positive integer for Newey-West with that many lags."),
    list(quote(good(var = fVAR(d$y, 1, 1, exog = matrix(rnorm(nrow(d$y)), ncol = 1)))),
         "fMSW does not support VARs with exogenous variables."),
    list(quote(good(y = d$y[-1, ])), "fMSW: 'y' does not match 'var_result': nrow(y) - p = 158, but the VAR has 159 residual rows."),
    list(quote(good(horizon = -1)), "fMSW: horizon must be non-negative."),
    list(quote(good(conf_level = 0)), "fMSW: conf_level must lie strictly between 0 and 1."),
    list(quote(good(conf_level = 1)), "fMSW: conf_level must lie strictly between 0 and 1."),
    list(quote(good(conf_level = NaN)), "fMSW: conf_level must lie strictly between 0 and 1."),
    list(quote(good(conf_level = 90)), "fMSW: conf_level must lie strictly between 0 and 1."),
    list(quote(good(shock_size = NaN)), "fMSW: shock_size must be finite."),
    list(quote(good(shock_size = -Inf)), "fMSW: shock_size must be finite."),
    list(quote(good(Z = Z_nan)), "fMSW: the instrument Z must contain only finite values."),
    list(quote(good(var = fit_nan)),
         "fMSW: the residuals and the lags of y in the identification window must be finite."),
    list(quote(good(y = y_inf)),
         "fMSW: the residuals and the lags of y in the identification window must be finite."),
    list(quote(good(adjustu = 1)), "Mat::operator(): index out of bounds"),
    list(quote(good(adjustu = c(10, 5))), "Mat::rows(): indices out of bounds or incorrectly used"),
    list(quote(good(adjustu = c(0, 5))), "Mat::rows(): indices out of bounds or incorrectly used"),
    list(quote(good(adjustu = c(1, T1 + 1))), "Mat::rows(): indices out of bounds or incorrectly used"),
    list(quote(good(policyvar = 0)), "Mat::operator(): index out of bounds"),
    list(quote(good(policyvar = 3)), "Mat::operator(): index out of bounds"),
    list(quote(good(adjustu = c(1, 2), Z = d$Z[1:2, , drop = FALSE])),
         "inv_sympd(): matrix is singular or not positive definite"))
  for (case in cases) {
    e <- condition_of(eval(case[[1]]))
    expect_false(is.null(e), info = deparse(case[[1]]))
    expect_equal(conditionMessage(e), case[[2]], info = deparse(case[[1]]))
  }
  expect_match(conditionMessage(condition_of(good(Z = d$Z[-1, , drop = FALSE]))), "matrix multiplication")
  # One instrument column only: the library's scalar conversion refuses the response row of two.
  expect_match(conditionMessage(condition_of(good(Z = cbind(d$Z, d$Z)))), "^as_scalar\\(\\): ")
  # NWlags = 0 (heteroskedasticity only) and a window given with extra entries are accepted.
  expect_true(all(is.finite(good(NWlags = 0)$IRFstderr)))
  expect_identical(good(adjustu = c(1, T1, 99)), good())
})

test_that("Monte Carlo: both sets cover with a strong instrument, only the robust set with a weak one", {
  skip_if(Sys.getenv("QUORVEX_MONTE_CARLO") != "1", "set QUORVEX_MONTE_CARLO=1 to run the Monte Carlo check")
  # The shock of interest moves variable 2 against the other shock's comovement: with a weak
  # instrument the estimate drifts towards that comovement and the delta method misses the truth.
  A <- matrix(c(0.5, 0.2, -0.1, 0.4), 2)
  B <- matrix(c(1, -0.5, 2, 2), 2)
  crit <- qchisq(0.9, 1)
  truth <- cbind(B[, 1] / B[1, 1], A %*% B[, 1] / B[1, 1])  # horizons 0 and 1, unit impact on variable 1
  reps <- 1000
  for (case in list(list(rho = 1, label = "strong"), list(rho = 0.1, label = "weak"))) {
    cover <- matrix(0, 2, 2, dimnames = list(c("delta", "robust"), c("h0", "h1")))
    wald <- numeric(reps)
    for (r in seq_len(reps)) {
      d <- simulate_proxy_var(250, A, B, case$rho, seed = 1000 + r)
      res <- fMSW(d$fit, d$Z, d$y, c(1, nrow(d$Z)), 1, 1, 1, 0.9, 0)
      wald[r] <- res$Waldstat
      for (h in 1:2) {
        cover["delta", h] <- cover["delta", h] +
          (res$Dmlbound[2, h] <= truth[2, h] && truth[2, h] <= res$Dmubound[2, h])
        cover["robust", h] <- cover["robust", h] + msw_covers(res, 2, h, truth[2, h], crit)
      }
    }
    cover <- cover / reps
    cat(sprintf(paste0("\nMonte Carlo, %s instrument (median Wald %.1f, %d replications), coverage of 90%% sets",
                       " for variable 2: delta %.3f (h = 0) %.3f (h = 1); robust %.3f (h = 0) %.3f (h = 1)\n"),
                case$label, median(wald), reps, cover["delta", 1], cover["delta", 2], cover["robust", 1],
                cover["robust", 2]))
    if (case$label == "strong") {
      expect_true(all(abs(cover - 0.9) < 0.03))
    } else {
      expect_true(all(cover["robust", ] >= 0.85))
      expect_true(all(cover["delta", ] < 0.85))
    }
  }
})

# ---- Instruments that carry no information ----

# y from a VAR(1), T = 160, fitted as a VAR(2) with an intercept; the window of fMSW is residual rows
# 51 to 150.
degenerate_fixture <- function() {
  d <- msw_fixture()
  fit <- fVAR(d$y, 2L, 1L)
  U <- fit$residuals
  set.seed(31)
  U3 <- cbind(U, U[, 2] + rnorm(nrow(U)))
  list(y = d$y, fit = fit, U3 = U3, sigma = crossprod(U3) / nrow(U3), w = U[, 1] + rnorm(nrow(U)))
}

test_that("an instrument constant or zero over the rows used is refused before the estimate, at any scale", {
  d <- degenerate_fixture()
  T3 <- nrow(d$U3)
  constant <- "is constant over the rows used; beside an intercept it carries no information."
  zero <- "is zero in every row used; it carries no information."
  variants <- list(list(value = 1, text = constant), list(value = 0, text = zero),
                   list(value = 1e-200, text = constant), list(value = -1e200, text = constant))
  for (variant in variants) {
    bad <- rep(variant$value, T3)
    calls <- list(
      list(quote(fRecoverBIV_cpp(d$U3, cbind(d$w, bad), d$sigma, 7)), "fRecoverBIV_cpp: instrument column 2"),
      list(quote(fRecoverBIVMulti_cpp(d$U3, cbind(d$w, bad), 7)), "fRecoverBIVMulti_cpp: instrument column 2"),
      list(quote(fMSW(d$fit, matrix(bad[1:100]), d$y, c(51L, 150L), 2L, 1L, 1, 0.9, 2L)),
           "fMSW: instrument column 1"))
    for (call in calls) {
      # The matrix library is never reached: none of its notes on singular systems is printed.
      notes <- capture.output(type = "message", e <- condition_of(eval(call[[1]])))
      expect_s3_class(e, "Rcpp::exception")
      expect_equal(conditionMessage(e), paste(call[[2]], variant$text), info = deparse(call[[1]]))
      expect_identical(notes, character(0))
    }
  }
})

test_that("fMSW refuses a constant instrument only beside an intercept", {
  skip_if_not_installed("sandwich")
  d <- msw_fixture()
  fit0 <- fVAR(d$y, 2L, 0L)
  rows <- 51:150
  m <- length(rows)
  expect_error(fMSW(fit0, matrix(0, m, 1), d$y, range(rows), 2L, 1L, 1, 0.9, 2L),
               "fMSW: instrument column 1 is zero in every row used; it carries no information.", fixed = TRUE)
  # Without an intercept the constant is not in the span of the lags: its covariance with the
  # residuals (their window mean) has the variance of the closed form, with the constant's part that
  # the lags do not explain.
  Z <- matrix(2, m, 1)
  r <- fMSW(fit0, Z, d$y, range(rows), 2L, 1L, 1, 0.9, 2L)
  u <- fit0$residuals[rows, ]
  Xw <- lag_matrix_r(d$y, 2)[rows, ]
  z_res <- drop(resid(lm(Z ~ Xw - 1)))
  Gamma <- 2 * colMeans(u)
  W_GG <- m * sandwich::lrvar(u * z_res, type = "Newey-West", prewhite = FALSE, adjust = FALSE, lag = 2)
  expect_equal(r$Waldstat, m * Gamma[1]^2 / W_GG[1, 1], tolerance = 1e-10)
  expect_equal(r$IRF[, 1], Gamma / Gamma[1], tolerance = 1e-12)
})

test_that("a sparse event dummy and an instrument with a large level stay valid", {
  skip_if_not_installed("sandwich")
  d <- degenerate_fixture()
  T3 <- nrow(d$U3)
  U3 <- d$U3
  # 0/1 dummy at 25 event dates where the first residual is large: zero elsewhere.
  events <- order(-abs(U3[, 1]))[1:25]
  ev <- matrix(0, T3, 1)
  ev[events] <- 1

  one <- fRecoverBIV_cpp(U3, ev, d$sigma, 7)
  fs <- lm(U3[, 1] ~ ev[, 1])
  expect_equal(drop(one$fs_beta), unname(coef(fs)), tolerance = 1e-10)
  expect_equal(one$fs_r2, summary(fs)$r.squared, tolerance = 1e-10)
  expect_equal(one$fs_F, unname(summary(fs)$fstatistic[1]), tolerance = 1e-10)
  # One instrument: the relative impacts are ratios of covariances with the instrument.
  ratios <- drop(cov(U3, ev)) / drop(cov(U3[, 1], ev))
  expect_equal(drop(one$b1) / one$b1[1], ratios, tolerance = 1e-10)

  multi <- fRecoverBIVMulti_cpp(U3, ev, 7)
  expect_equal(drop(multi$B) / multi$B[1], ratios, tolerance = 1e-10)
  # Diagnostics over the event rows only, with the first stage fitted on every row.
  u1 <- U3[, 1] - mean(U3[, 1])
  e1 <- resid(lm(u1 ~ ev[, 1]))
  tss <- sum(u1[events]^2)
  ssr <- sum(e1[events]^2)
  expect_equal(drop(multi$fs_F), (tss - ssr) / (ssr / (25 - 2)), tolerance = 1e-10)

  rows <- 51:150
  m <- length(rows)
  Z <- ev[rows, , drop = FALSE]
  r <- fMSW(d$fit, Z, d$y, range(rows), 2L, 1L, 1, 0.9, 2L)
  u <- d$fit$residuals[rows, ]
  Xw <- cbind(1, lag_matrix_r(d$y, 2))[rows, ]
  z_res <- drop(resid(lm(Z ~ Xw - 1)))
  Gamma <- drop(crossprod(u, Z)) / m
  W_GG <- m * sandwich::lrvar(u * z_res, type = "Newey-West", prewhite = FALSE, adjust = FALSE, lag = 2)
  expect_equal(r$Waldstat, m * Gamma[1]^2 / W_GG[1, 1], tolerance = 1e-10)
  expect_equal(r$IRF[, 1], Gamma / Gamma[1], tolerance = 1e-12)

  # Variation of 1e-10 of the level is variation: the intercept absorbs the level.
  level <- 1 + 1e-10 * d$w
  expect_equal(fRecoverBIV_cpp(U3, cbind(level), d$sigma, 7)$b1, fRecoverBIV_cpp(U3, cbind(d$w), d$sigma, 7)$b1,
               tolerance = 1e-5)
  expect_equal(fRecoverBIVMulti_cpp(U3, cbind(level), 7)$B, fRecoverBIVMulti_cpp(U3, cbind(d$w), 7)$B,
               tolerance = 1e-5)
})

# ---- Empty shapes and absurd sizes ----

test_that("fMSW refuses an instrument without columns and horizons whose arrays cannot exist", {
  d <- msw_fixture()
  T1 <- nrow(d$Z)
  call_with <- function(Z = d$Z, horizon = 3L) fMSW(d$fit, Z, d$y, c(1L, T1), horizon, 1L, 1, 0.9, 2L)
  expect_error(call_with(Z = d$Z[, 0, drop = FALSE]), "fMSW: Z must contain at least one instrument.", fixed = TRUE)
  expect_error(call_with(horizon = .Machine$integer.max),
               "fMSW: horizon must be less than 2147483647: the responses have horizon + 1 columns.", fixed = TRUE)
  # N = 2, p = 1: the derivative cube holds 2^4 (horizon + 1) values, at most 2^32 - 1 of them.
  expect_error(call_with(horizon = 268435455L),
               paste("fMSW: horizon 268435455 is too large for N = 2 and p = 1: the derivatives of the",
                     "responses would hold 4294967296 values, more than a matrix can hold (4294967295)."),
               fixed = TRUE)
})

test_that("fFEVDIV needs a positive observation count, one variable and one period", {
  fx <- fitted_var_fixture(H = 2)
  U <- fx$fit$residuals
  P <- fx$P
  call_with <- function(nobs = nrow(fx$y), b = P[, 1], S = P, wold = fx$wold, N = 3L, sigma = fx$fit$sigma,
                        residuals_t = t(U)) {
    fFEVDIV(b, S, wold, N, 2L, sigma, residuals_t, nobs, 2L)
  }
  for (nobs in list(NA, NA_integer_, NA_real_, -1L, 0L, 0.5)) {
    expect_error(call_with(nobs = nobs), "nobs must be a positive count.", fixed = TRUE, info = deparse(nobs))
  }
  # A count beyond the int range arrives as NA, after R's coercion warning.
  expect_warning(expect_error(call_with(nobs = 1e308), "nobs must be a positive count.", fixed = TRUE),
                 "NAs introduced by coercion to integer range", fixed = TRUE)
  expect_error(call_with(b = numeric(0), S = P[0, 0], wold = fx$wold[0, 0, , drop = FALSE], N = 0L,
                         sigma = P[0, 0], residuals_t = t(U)[0, ]),
               "The VAR must contain at least one variable.", fixed = TRUE)
  expect_error(call_with(residuals_t = t(U)[, 0]), "residuals_t must have at least one column (one per period).",
               fixed = TRUE)
  # The smallest count passes; the divisor nobs - p - N p - 1 then is negative, and so is check_uv.
  expect_lt(drop(call_with(nobs = 1L)$check_uv), 0)
})

# ---- Units: variables, instruments and impact vectors at any scale ----

# The VAR and instrument of a seeded data set: residuals U, covariance sigma and a relevant instrument z.
units_fixture <- function() {
  set.seed(42); e <- matrix(rnorm(600), 200); y <- e
  for (t in 2:200) y[t, ] <- 0.5 * y[t - 1, ] + e[t, ]
  set.seed(7); z <- e[-1, 1] + rnorm(199)
  fit <- fVAR(y, 1L, 1L)
  list(y = y, z = z, fit = fit, U = fit$residuals)
}

# The single-instrument estimate rebuilt in R with lm() and solve() at the original units.
recover_biv_r <- function(U, Z, ntotcoeff) {
  T <- nrow(U); n <- ncol(U)
  first <- lm(U[, 1] ~ Z)
  u_hat <- fitted(first)
  r <- coef(lm(U[, -1, drop = FALSE] ~ u_hat))[2, ]
  S <- crossprod(scale(U, scale = FALSE)) / (T - ntotcoeff)
  s11 <- S[1, 1]; S21 <- S[-1, 1]; S22 <- S[-1, -1, drop = FALSE]
  Q <- s11 * tcrossprod(r) - (tcrossprod(S21, r) + tcrossprod(r, S21)) + S22
  x <- S21 - s11 * r
  shock_sd <- sqrt(s11 - sum(x * solve(Q, x)))
  list(b1 = sign(coef(first)[2]) * shock_sd * c(1, r), shock_sd = shock_sd,
       fs_F = unname(summary(first)$fstatistic[1]), fs_r2 = summary(first)$r.squared)
}

test_that("the single-instrument shock moves with the units of the variables as b1 -> D b1", {
  fx <- units_fixture()
  ref <- recover_biv_r(fx$U, fx$z, 4)
  base <- fRecoverBIV_cpp(fx$U, matrix(fx$z), fx$fit$sigma, 4L)
  expect_equal(drop(base$b1), ref$b1, tolerance = 1e-12, ignore_attr = TRUE)
  for (d in list(c(1, 1e4, 1e-4), c(1, 1e-8, 1), c(1, 1e8, 1e-8), c(1e-6, 1e10, 1))) {
    D <- diag(d)
    fit <- fVAR(fx$y %*% D, 1L, 1L)
    notes <- capture.output(type = "message", got <- fRecoverBIV_cpp(fit$residuals, matrix(fx$z), fit$sigma, 4L))
    expect_identical(notes, character(0))  # solved as regular: no approximate solve
    expect_equal(drop(got$b1), d * ref$b1, tolerance = 1e-10, info = format(d))
    expect_equal(got$shock_sd, d[1] * ref$shock_sd, tolerance = 1e-10)
    # B B' = sigma at the new units, and B = D B at the original ones (the instrument fixes the rotation).
    expect_equal(got$B, D %*% base$B, tolerance = 1e-10)
    expect_equal(tcrossprod(got$B), fit$sigma, tolerance = 1e-10)
    expect_equal(c(got$fs_F, got$fs_r2), c(ref$fs_F, ref$fs_r2), tolerance = 1e-10)
  }
})

test_that("the instrument's scale drops out of the single-instrument shock and its first stage", {
  fx <- units_fixture()
  ref <- recover_biv_r(fx$U, fx$z, 4)
  first <- coef(lm(fx$U[, 1] ~ fx$z))
  for (s in c(1e-16, 1e-8, 1e8, 1e16, -1e-12)) {
    notes <- capture.output(type = "message", got <- fRecoverBIV_cpp(fx$U, matrix(fx$z * s), fx$fit$sigma, 4L))
    expect_identical(notes, character(0))
    expect_equal(drop(got$b1), sign(s) * ref$b1, tolerance = 1e-10, info = format(s))
    expect_equal(c(got$fs_F, got$fs_r2), c(ref$fs_F, ref$fs_r2), tolerance = 1e-10)
    expect_equal(drop(got$fs_beta), unname(first / c(1, s)), tolerance = 1e-10)
  }
})

test_that("the several-shock routine moves with the units of variables and instruments", {
  # Exact moments: the impact block is known in closed form (lower triangular B).
  n <- 4; nc <- 5; T <- 150
  E <- exact_shocks(T, n, T - nc, seed = 8)
  B <- matrix(c(1.1, 0.4, -0.3, 0.2, 0, 0.9, 0.5, -0.1, 0, 0, 0.7, 0.3, 0, 0, 0, 0.6), n, n)
  U <- E %*% t(B)
  for (d in list(c(1, 1, 1e-4, 1e4), c(1e-8, 1, 1, 1e8), c(1, 1e12, 1, 1e-4))) {
    for (zs in list(c(1, 1), c(1, 1e-8), c(1e10, 1e-10))) {
      got <- fRecoverBIVMulti_cpp(U %*% diag(d), E[, 1:2] %*% diag(zs), nc)
      expect_equal(got$B, diag(d) %*% B[, 1:2], tolerance = 1e-10, info = paste(format(d), format(zs)))
      expect_equal(drop(got$fs_r2), rowSums(B[1:2, 1:2]^2) / rowSums(B[1:2, ]^2), tolerance = 1e-10)
    }
  }
  # The relevance of a seeded instrument pair does not depend on either instrument's units.
  fx <- units_fixture()
  set.seed(11); z2 <- fx$U[, 2] + rnorm(199, sd = 2)
  base <- fRecoverBIVMulti_cpp(fx$U, cbind(fx$z, z2), 4L)
  for (zs in list(c(1, 1e-8), c(1e8, 1))) {
    got <- fRecoverBIVMulti_cpp(fx$U, cbind(fx$z * zs[1], z2 * zs[2]), 4L)
    expect_equal(got$relEig, base$relEig, tolerance = 1e-10)
    expect_equal(got$B, base$B, tolerance = 1e-10)
    expect_equal(got$fs_F, base$fs_F, tolerance = 1e-10)
  }
  expect_true(all(base$relEig > 0.2))  # both instruments relevant
})

test_that("an instrument orthogonal to the first residual ends in the weak-instrument errors", {
  fx <- units_fixture()
  set.seed(3); z0 <- resid(lm(rnorm(199) ~ fx$U[, 1]))
  expect_lt(abs(cor(z0, fx$U[, 1])), 1e-12)  # lm's own check that it is orthogonal
  weak <- "The IV shock-size normalisation is not positive; the instrument is likely too weak for this system."
  for (s in c(1, 1e-12, 1e12)) {
    e <- condition_of(fRecoverBIV_cpp(fx$U, matrix(z0 * s), fx$fit$sigma, 4L))
    expect_s3_class(e, "Rcpp::exception")
    expect_identical(conditionMessage(e), weak)
    e <- condition_of(fRecoverBIVMulti_cpp(fx$U, matrix(z0 * s), 4L))
    expect_identical(conditionMessage(e), paste("fRecoverBIVMulti_cpp: the first stage of instrumented shock 1 fits",
                                                "nothing beyond rounding; the instruments are likely too weak for this system."))
  }
})

test_that("collinear instrument columns are refused at any scale", {
  fx <- units_fixture()
  set.seed(5); w <- rnorm(199)
  for (Z in list(cbind(fx$z, 1e9 * fx$z), cbind(fx$z, -1e-9 * fx$z), cbind(fx$z, w, 3 + 2 * fx$z - 1e6 * w),
                 cbind(fx$z * 1e-150, w, fx$z * 1e150))) {
    k <- ncol(Z)
    msg <- sprintf(paste("%s: instrument column %d is collinear with the intercept and the instrument columns before",
                         "it; drop it, the first stage is not identified with it."), c("fRecoverBIV_cpp", "fRecoverBIVMulti_cpp"), k)
    expect_identical(conditionMessage(condition_of(fRecoverBIV_cpp(fx$U, Z, fx$fit$sigma, 4L))), msg[1])
    expect_identical(conditionMessage(condition_of(fRecoverBIVMulti_cpp(cbind(fx$U, fx$U[, 3] + w), Z, 4L))), msg[2])
  }
  # A combination at very different scales placed before its parts keeps each column a share of rounding
  # size; together the columns are singular.
  Z <- cbind(fx$z + 1e-6 * w, fx$z, w)
  msg <- sprintf(paste("%s: the instrument columns are collinear with each other and the intercept; the first",
                       "stage is not identified."), c("fRecoverBIV_cpp", "fRecoverBIVMulti_cpp"))
  expect_identical(conditionMessage(condition_of(fRecoverBIV_cpp(fx$U, Z, fx$fit$sigma, 4L))), msg[1])
  expect_identical(conditionMessage(condition_of(fRecoverBIVMulti_cpp(cbind(fx$U, fx$U[, 3] + w), Z, 4L))), msg[2])
  # lm() agrees: each of these designs has rank k, one short of its k + 1 columns.
  expect_identical(qr(cbind(1, fx$z, w, 3 + 2 * fx$z - 1e6 * w))$rank, 3L)
  expect_identical(qr(cbind(1, Z))$rank, 3L)
})

test_that("the shock series and the historical decomposition do not depend on the scale of b", {
  fx <- units_fixture()
  b <- c(1, 0.2, -0.1)
  x <- solve(fx$fit$sigma, b)
  ref_sd <- drop(fx$U %*% x) / sqrt(sum(b * x))  # GLS projection in R at b's own scale
  ref_unit <- drop(fx$U %*% x) / sum(b * x)
  hd <- fHDIV(fx$U, fx$fit$sigma, b, fx$fit$beta, 1L, 1L)$HDshock
  for (k in c(1e155, 1e-200, 2^-1000, -1e300)) {
    expect_equal(drop(fGetShock(fx$U, fx$fit$sigma, b * k, 1, "sd")), sign(k) * ref_sd, tolerance = 1e-12, info = format(k))
    expect_equal(drop(fGetShock(fx$U, fx$fit$sigma, b * k, 2, "unit")) * k, 2 * ref_unit, tolerance = 1e-12)
    expect_equal(fHDIV(fx$U, fx$fit$sigma, b * k, fx$fit$beta, 1L, 1L)$HDshock, hd, tolerance = 1e-12)
  }
  # Variables in very different units: the unit-variance series does not move.
  D <- diag(c(1, 1e8, 1e-8))
  notes <- capture.output(type = "message", got <- fGetShock(fx$U %*% D, D %*% fx$fit$sigma %*% D, D %*% b, 1, "sd"))
  expect_identical(notes, character(0))
  expect_equal(drop(got), ref_sd, tolerance = 1e-10)
})

test_that("the robust sets of fMSW do not depend on the instrument's scale", {
  fx <- units_fixture()
  base <- fMSW(fx$fit, matrix(fx$z), fx$y, c(1L, 199L), 2L, 1L, 1, .95, 2L)
  expect_true(all(is.finite(base$MSWlbound)) && all(is.finite(base$MSWubound)))
  for (s in c(1e-100, 1e-60, 1e80, -1e100)) {
    got <- fMSW(fx$fit, matrix(fx$z * s), fx$y, c(1L, 199L), 2L, 1L, 1, .95, 2L)
    for (el in c("IRF", "IRFstderr", "MSWlbound", "MSWubound", "Dmlbound", "Dmubound", "Waldstat"))
      expect_equal(got[[el]], base[[el]], tolerance = 1e-9, info = paste(el, format(s)))
  }
})

test_that("the instrument-based variance decomposition moves with the units of the variables", {
  fx <- units_fixture()
  W <- fWoldIRF(fx$fit, 6L)
  b <- c(1, 0.2, -0.1)
  base <- fFEVDIV(b, t(chol(fx$fit$sigma)), W, 3L, 6L, fx$fit$sigma, t(fx$U), 200L, 1L)
  # Reference in R at the original units: the scaled impact and the shares of the forecast-error variances.
  scaler <- b / sqrt(sum(solve(fx$fit$sigma, b) * b))
  expect_equal(drop(base$scaler), scaler, tolerance = 1e-12)
  D <- diag(c(1, 1e9, 1e-9))
  fit <- fVAR(fx$y %*% D, 1L, 1L)
  WD <- fWoldIRF(fit, 6L)
  notes <- capture.output(type = "message",
                          got <- fFEVDIV(D %*% b, t(chol(fit$sigma)), WD, 3L, 6L, fit$sigma, t(fit$residuals), 200L, 1L))
  expect_identical(notes, character(0))
  expect_equal(drop(got$scaler), drop(D %*% scaler), tolerance = 1e-10)
  expect_equal(got$ivirf_scaled, D %*% base$ivirf_scaled, tolerance = 1e-10)
  expect_equal(got$oil_news_unit_var, base$oil_news_unit_var, tolerance = 1e-10)
  expect_equal(got$fFEVDIV, base$fFEVDIV, tolerance = 1e-10)
})
