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
