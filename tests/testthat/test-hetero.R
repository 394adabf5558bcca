# Identification through heteroskedasticity and its moving-block bootstrap.

hetero_fixture <- function() {
  fx <- proxy_fixture(T = 200, seed = 6)
  n <- fx$n
  set.seed(60)
  treated <- runif(n) < 0.35
  z <- ifelse(treated, 2 * fx$u[, 1] + rnorm(n, sd = 0.3), 0)
  c(fx, list(Zh = matrix(z), ind = as.integer(treated)))
}

test_that("the impact column is the treatment-period slope ratio, scaled to the shock size", {
  fx <- hetero_fixture()
  win <- 11:170
  Zw <- fx$Zh[win, , drop = FALSE]
  ind <- fx$ind[win]
  got <- fHeteroIRF(fx$fit, cbind(Zw, 5), c(11, 170), ind, 6, 2, 0.5)
  expect_named(got, c("IRF", "b1"))
  S <- which(ind == 1)
  slopes <- drop(cov(fx$u[win, ][S, ], Zw[S, 1])) / var(Zw[S, 1])
  b <- slopes * 0.5 / slopes[2]
  expect_equal(got$b1, matrix(b), tolerance = 1e-12)
  expect_equal(got$IRF, responses_r(wold_r(fx$fit$beta, 2, 1, 3, 6), b), tolerance = 1e-12)
  # the proxy's scale and sign do not matter; the shock size's sign flips everything
  expect_equal(fHeteroIRF(fx$fit, -2 * Zw, c(11, 170), ind, 6, 2, 0.5), got, tolerance = 1e-12)
  expect_equal(fHeteroIRF(fx$fit, Zw, c(11, 170), ind, 6, 2, -0.5)$IRF, -got$IRF, tolerance = 1e-12)
  # only the value 1 marks a treatment period
  other <- ind
  other[S[1:5]] <- c(2L, -1L, 0L, 3L, 2L)
  expect_equal(fHeteroIRF(fx$fit, Zw, c(11, 170), other, 6, 2, 0.5)$b1,
               fHeteroIRF(fx$fit, Zw, c(11, 170), replace(ind, S[1:5], 0L), 6, 2, 0.5)$b1)
  expect_equal(fHeteroIRF(fx$fit, Zw, c(11, 170), ind, 0, 2, 0.5)$IRF, matrix(b), tolerance = 1e-12)
})

test_that("the proxy-variance and normalisation floors follow the data's units", {
  fx <- hetero_fixture()
  n <- fx$n
  got <- fHeteroIRF(fx$fit, fx$Zh, c(1, n), fx$ind, 4, 2, 1)$b1
  constant <- ifelse(fx$ind == 1, 3, 0)
  flat <- fx$fit
  flat$residuals[, 3] <- 1
  for (s in c(1e-30, 1e-10, 1, 1e30)) {
    # a proxy small in its units identifies the same shock; a constant one is refused at any scale
    expect_equal(fHeteroIRF(fx$fit, fx$Zh * s, c(1, n), fx$ind, 4, 2, 1)$b1, got, tolerance = 1e-12)
    expect_error(fHeteroIRF(fx$fit, matrix(constant * s), c(1, n), fx$ind, 4, 2, 1),
                 "fHeteroIRF: proxy has zero variance in treatment months.", fixed = TRUE)
    flat$residuals[, 3] <- s
    expect_error(fHeteroIRF(flat, fx$Zh, c(1, n), fx$ind, 4, 3, 1),
                 "fHeteroIRF: normalization element is numerically zero.", fixed = TRUE)
  }
})

test_that("point identification failures stop with their reasons", {
  fx <- hetero_fixture()
  n <- fx$n
  one <- integer(n); one[4] <- 1L
  cases <- list(
    list(quote(fHeteroIRF(fx$fit, fx$Zh, c(1, n), integer(n), 4, 1, 1)),
         "fHeteroIRF: indsR1 contains no treatment observations."),
    list(quote(fHeteroIRF(fx$fit, fx$Zh, c(1, n), one, 4, 1, 1)),
         "fHeteroIRF: proxy has zero variance in treatment months."),
    list(quote(fHeteroIRF(fx$fit, fx$Zh, c(3, 2), fx$ind, 4, 1, 1)),
         "Mat::rows(): indices out of bounds or incorrectly used"),
    list(quote(fHeteroIRF(fx$fit, fx$Zh, 1L, fx$ind, 4, 1, 1)), "Mat::operator(): index out of bounds"),
    list(quote(fHeteroIRF(fx$fit, fx$Zh, c(1, n), fx$ind, 4, 4, 1)), "Mat::operator(): index out of bounds"),
    list(quote(fHeteroIRF(fx$fit, fx$Zh, c(1, n), fx$ind, 4, 1, NaN)), "'shock_size' must be finite."),
    list(quote(fHeteroIRF(fx$fit, fx$Zh, c(1, n), fx$ind, -1, 1, 1)), "'horizon' must be non-negative, got -1."))
  for (case in cases) {
    e <- condition_of(eval(case[[1]]))
    expect_s3_class(e, "error")
    expect_equal(conditionMessage(e), case[[2]], info = deparse(case[[1]]))
  }
  # a slope of zero for the normalising variable
  U <- fx$fit
  U$residuals[, 3] <- 1
  expect_error(fHeteroIRF(U, fx$Zh, c(1, n), fx$ind, 4, 3, 1),
               "fHeteroIRF: normalization element is numerically zero.", fixed = TRUE)
})

test_that("the bootstrap's bands bracket the point and do not depend on the thread count", {
  fx <- hetero_fixture()
  n <- fx$n
  run <- function(th) {
    set.seed(4)
    list(fBootstrapHetero(fx$y, fx$fit, fx$Zh, fx$ind, c(1, n), 60, 0, 6, 1, 1, 90, 68, th, FALSE), runif(1))
  }
  a <- run(1)
  expect_identical(run(2), a)
  expect_identical(run(7), a)
  res <- a[[1]]
  expect_named(res, c("upper", "lower", "upper2", "lower2", "point", "conf"))
  expect_identical(res$conf, c(90, 68))
  expect_equal(res$point, fHeteroIRF(fx$fit, fx$Zh, c(1, n), fx$ind, 6, 1, 1)$IRF)
  expect_true(all(res$lower <= res$point + 1e-12 & res$point <= res$upper + 1e-12))
  expect_true(all(res$lower2 <= res$point + 1e-12 & res$point <= res$upper2 + 1e-12))
  expect_equal(res$upper[1, 1], 1)  # every draw normalises variable 1's impact to the shock size
})

test_that("too few usable draws stop the bootstrap, non-finite draws among them", {
  fx <- hetero_fixture()
  n <- fx$n
  expect_error(fBootstrapHetero(fx$y, fx$fit, fx$Zh, fx$ind, c(1, n), 5, 0, 4, 1, 1, 90, 68, 1, FALSE),
               "fBootstrapHetero: fewer than 10 valid bootstrap iterations. Check proxy and adjustu settings.",
               fixed = TRUE)
  # an explosive VAR list: every simulated path overflows, so every identified draw is non-finite
  wild <- fx$fit
  wild$beta[2, 1] <- 1e200
  set.seed(1)
  expect_error(fBootstrapHetero(fx$y, wild, fx$Zh, fx$ind, c(1, n), 30, 0, 4, 1, 1, 90, 68, 2, FALSE),
               "fewer than 10 valid bootstrap iterations", fixed = TRUE)
})

test_that("bad inputs stop before any random number is drawn", {
  fx <- hetero_fixture()
  n <- fx$n
  boot <- function(Z = fx$Zh, nvar = 1, size = 1, y = fx$y, au = c(1, n), fit = fx$fit) {
    fBootstrapHetero(y, fit, Z, fx$ind, au, 20, 0, 4, nvar, size, 90, 68, 2, FALSE)
  }
  Zn <- fx$Zh; Zn[5, 1] <- NA
  fit_x <- fVAR(fx$y, 2, 1, matrix(rnorm(nrow(fx$y))))
  cases <- list(
    list(quote(boot(Z = Zn)), "'Z' contains NA, NaN or Inf values."),
    list(quote(boot(size = Inf)), "'shock_size' must be finite."),
    list(quote(boot(nvar = 0)), "'nvar' must be between 1 and 3."),
    list(quote(boot(y = fx$y[-1, ])), "'var_result' does not match 'y'"),
    list(quote(boot(au = c(0, 10))), "Mat::rows(): indices out of bounds or incorrectly used"),
    list(quote(boot(Z = fx$Zh[1:100, , drop = FALSE])), "Mat::elem(): index out of bounds"),
    list(quote(boot(fit = fit_x)),
         "fBootstrapHetero does not support VARs with exogenous variables."))
  for (case in cases) {
    res <- seed_untouched_by_error(eval(case[[1]]))
    expect_s3_class(res$error, "error")
    expect_match(conditionMessage(res$error), case[[2]], fixed = TRUE, info = deparse(case[[1]]))
    expect_true(res$untouched, info = deparse(case[[1]]))
  }
})

test_that("a VAR list or data without columns stops before any view of them", {
  set.seed(1); y <- matrix(rnorm(200), 100, 2); fit <- fVAR(y, 1L, 1L)
  z <- matrix(rnorm(99))
  no_resid <- replace(fit, "residuals", list(fit$residuals[, 0]))
  one_beta <- replace(fit, "beta", list(fit$beta[, 1, drop = FALSE]))
  # a VAR list of a series without columns, consistent in itself
  fit0 <- list(beta = fit$beta[1, 0, drop = FALSE], residuals = fit$residuals[, 0], sigma = fit$sigma[0, 0],
               p = 1L, c = 1L, n_exog = 0L)
  irf <- function(f) fHeteroIRF(f, z, c(1L, 99L), rep(1L, 99), 4L, 1L, 1)
  boot <- function(yy, f) fBootstrapHetero(yy, f, z, rep(1L, 99), c(1L, 99L), 20L, 0L, 4L, 1L, 1, 90, 68, 1L, FALSE)
  cases <- list(
    list(quote(irf(no_resid)), "'var_result' is malformed: residuals must have at least one column."),
    list(quote(irf(one_beta)), "'var_result' is malformed: beta has 1 columns but residuals has 2."),
    list(quote(boot(y, no_resid)), "'var_result' does not match 'y': residuals has 0 columns but 'y' has 2."),
    list(quote(boot(y[, 0], fit0)), "'y' must have at least one column."))
  for (case in cases) {
    res <- seed_untouched_by_error(eval(case[[1]]))
    expect_s3_class(res$error, "error")
    expect_identical(conditionMessage(res$error), case[[2]], info = deparse(case[[1]]))
    expect_true(res$untouched, info = deparse(case[[1]]))
  }
})
