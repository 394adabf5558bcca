# Bootstrap plans, VAR simulation and the single replicate.

test_that("a residual replicate is the VAR path driven by the plan's residual rows", {
  fx <- boot_fixture()
  y <- fx$y; fit <- fx$fit
  set.seed(3)
  rep <- fBootstrapVAR(y, fit, "residual")
  after_call <- .Random.seed
  set.seed(3)
  idx <- plan_index_r(nrow(y) - 2, nrow(fit$residuals), 1)
  expect_identical(after_call, .Random.seed)  # exactly rows x 1 uniforms consumed
  expect_equal(rep$ynext, simulate_var_r(y, fit$beta, 2, 1, fit$residuals[idx + 1, ]), tolerance = 1e-12)
  expect_equal(rep$rademacher, matrix(0, nrow(y) - 2, 1))
})

test_that("a wild replicate multiplies each residual row by its sign from sign(runif - 0.5)", {
  fx <- boot_fixture()
  y <- fx$y; fit <- fx$fit
  set.seed(8)
  rep <- fBootstrapVAR(y, fit, "wild")
  after_call <- .Random.seed
  set.seed(8)
  s <- plan_sign_r(nrow(fit$residuals), 1)
  expect_identical(after_call, .Random.seed)
  expect_equal(rep$rademacher, s)
  expect_equal(rep$ynext, simulate_var_r(y, fit$beta, 2, 1, fit$residuals * as.vector(s)), tolerance = 1e-12)
  # a wild list with more residual rows than simulated rows draws a sign for every residual row
  fit2 <- fit
  fit2$residuals <- rbind(fit$residuals, fit$residuals[1:5, ])
  set.seed(8)
  expect_equal(dim(fBootstrapVAR(y, fit2, "wild")$rademacher), c(nrow(fit2$residuals), 1L))
})

test_that("residual indices follow the integer formula with 32767, including n_resid = 32768", {
  # With zero coefficients and no intercept the replicate's first column is the residual index itself.
  T <- 30; p <- 1
  y <- cbind(rnorm(T), rnorm(T))
  for (n_resid in c(1, 7, 300, 32767, 32768, 40000)) {
    res <- cbind(seq_len(n_resid) - 1, 0)
    fit <- list(beta = matrix(0, 2, 2), residuals = res, sigma = diag(2), p = 1L, c = 0L)
    set.seed(n_resid)
    got <- fBootstrapVAR(y, fit, "residual")$ynext[(p + 1):T, 1]
    set.seed(n_resid)
    expect_equal(got, as.vector(plan_index_r(T - p, n_resid, 1)), info = n_resid)
    expect_true(all(got >= 0 & got <= n_resid - 1))
  }
})

test_that("long plans take R's uniforms in order from any state, under every generator kind", {
  # The plan drives R's generator in bulk; with zero coefficients the replicate's first column is the
  # residual index itself. 1,500 rows cross the generator's 624-word refills at every offset tried.
  T <- 1501; p <- 1; n_resid <- 977
  y <- cbind(rnorm(T), rnorm(T))
  fit <- list(beta = matrix(0, 2, 2), residuals = cbind(seq_len(n_resid) - 1, 0), sigma = diag(2), p = 1L, c = 0L)
  wild_fit <- fit
  wild_fit$residuals <- cbind(rep(1, T - p), 0)
  old_kind <- RNGkind()
  on.exit(RNGkind(old_kind[1], old_kind[2], old_kind[3]))
  for (kind in c("Mersenne-Twister", "L'Ecuyer-CMRG", "Wichmann-Hill", "Knuth-TAOCP-2002")) {
    RNGkind(kind)
    for (skip in c(0, 1, 623, 624, 1000)) {
      info <- paste(kind, skip)
      set.seed(31); runif(skip)
      got <- fBootstrapVAR(y, fit, "residual")$ynext[(p + 1):T, 1]
      after_call <- .Random.seed
      next_draw <- runif(1)
      set.seed(31); runif(skip)
      expect_identical(got, as.vector(plan_index_r(T - p, n_resid, 1)), info = info)
      expect_identical(after_call, .Random.seed, info = info)
      expect_identical(next_draw, runif(1), info = info)

      set.seed(32); runif(skip)
      signs <- fBootstrapVAR(y, wild_fit, "wild")$rademacher
      after_call <- .Random.seed
      set.seed(32); runif(skip)
      expect_identical(signs, plan_sign_r(T - p, 1), info = info)
      expect_identical(after_call, .Random.seed, info = info)
    }
  }
})

test_that("plans large enough to be mapped on a team still take R's uniforms in order", {
  # A one-variable VAR(1) without intercept and with a zero coefficient: replicate b is the resampled
  # residual column itself, and its re-estimate is sum(y_t y_{t-1}) / sum(y_{t-1}^2), which R computes
  # for every draw at once. 600 rows x 2,000 draws is past the size from which a team maps the plan.
  set.seed(40)
  T <- 601; nboot <- 2000
  y <- matrix(rnorm(T))
  resid <- matrix(rnorm(T - 1))
  fit <- list(beta = matrix(0, 1, 1), residuals = resid, sigma = matrix(1), p = 1L, c = 0L)
  ols_slope <- function(Ystar) colSums(Ystar[-1, ] * Ystar[-T, ]) / colSums(Ystar[-T, ]^2)
  old_kind <- RNGkind()
  on.exit(RNGkind(old_kind[1], old_kind[2], old_kind[3]))
  for (kind in c("Mersenne-Twister", "Wichmann-Hill")) {
    RNGkind(kind)
    for (scheme in c("residual", "wild")) {
      info <- paste(kind, scheme)
      set.seed(41); runif(100)
      out <- fBootstrapChol(y, fit, nboot, 0, 90, 68, scheme, NULL, 4, FALSE)
      after_call <- .Random.seed
      next_draw <- runif(1)
      set.seed(41); runif(100)
      U <- if (scheme == "residual") {
        matrix(resid[plan_index_r(T - 1, T - 1, nboot) + 1], T - 1)
      } else {
        resid[, 1] * plan_sign_r(T - 1, nboot)
      }
      expect_equal(as.vector(out$boot_beta), ols_slope(rbind(y[1], U)), tolerance = 1e-12, info = info)
      expect_identical(after_call, .Random.seed, info = info)
      expect_identical(next_draw, runif(1), info = info)
    }
  }
})

test_that("drawing a plan leaves a kept copy of the generator state alone and seeds a fresh session", {
  fx <- boot_fixture()
  set.seed(5)
  kept <- .Random.seed
  copy <- kept + 0L  # a separate vector with the same values
  fBootstrapVAR(fx$y, fx$fit, "residual")
  expect_identical(kept, copy)
  expect_false(identical(.Random.seed, kept))
  # Without a seed, R seeds itself as it does for runif().
  rm(".Random.seed", envir = globalenv())
  expect_silent(fBootstrapVAR(fx$y, fx$fit, "residual"))
  expect_true(exists(".Random.seed", envir = globalenv(), inherits = FALSE))
})

test_that("scheme names are matched exactly and an empty residual matrix is refused", {
  fx <- boot_fixture()
  msg <- "'bootscheme' must be \"residual\" or \"wild\"."
  for (s in c("Residual", "WILD", "wild ", "", "block")) {
    e <- condition_of(fBootstrapVAR(fx$y, fx$fit, s))
    expect_equal(conditionMessage(e), msg, info = s)
    expect_s3_class(e, "Rcpp::exception")
  }
  empty <- fx$fit
  empty$residuals <- empty$residuals[0, , drop = FALSE]
  expect_error(fBootstrapVAR(fx$y, empty, "wild"), "'var_result' has no residual rows to resample.", fixed = TRUE)
  expect_error(fBootstrapVAR(fx$y, empty, "residual"),
               "randi(): incorrect distribution parameters; a must be less than b", fixed = TRUE)
  bad_p <- fx$fit
  bad_p$p <- 0L
  expect_error(fBootstrapVAR(fx$y, bad_p, "wild"), "Mat::rows(): indices out of bounds or incorrectly used",
               fixed = TRUE)
})

test_that("fBootstrapVAR refuses data whose columns are not those of the fitted VAR, before drawing", {
  fx <- boot_fixture()
  N <- ncol(fx$y)
  cases <- list(
    list(fx$y[, 0, drop = FALSE], "'y' must have at least one column."),
    list(fx$y[, -1, drop = FALSE], sprintf("'var_result' does not match 'y': beta has %d columns but 'y' has %d.",
                                           N, N - 1L)),
    list(cbind(fx$y, 1), sprintf("'var_result' does not match 'y': beta has %d columns but 'y' has %d.", N, N + 1L)))
  for (case in cases) for (scheme in c("residual", "wild")) {
    set.seed(9)
    e <- condition_of(fBootstrapVAR(case[[1]], fx$fit, scheme))
    expect_equal(conditionMessage(e), case[[2]], info = scheme)
    expect_identical(runif(1), {set.seed(9); runif(1)}, info = "no random number was drawn")
  }
  short_resid <- fx$fit
  short_resid$residuals <- short_resid$residuals[, -1, drop = FALSE]
  expect_error(fBootstrapVAR(fx$y, short_resid, "residual"),
               sprintf("'var_result' does not match 'y': residuals has %d columns but 'y' has %d.", N - 1L, N),
               fixed = TRUE)
})

test_that("fGenerateVARData follows the VAR recursion and ignores rows after the lag blocks", {
  set.seed(4)
  T <- 25; N <- 2; p <- 2
  y <- matrix(rnorm(T * N), T, N)
  beta <- rbind(c(0.1, -0.2), matrix(runif(N * N * p, -0.3, 0.3), N * p, N))
  U <- matrix(rnorm((T - p) * N), T - p, N)
  out <- fGenerateVARData(y, p, 1, beta, U)
  expect_equal(out, simulate_var_r(y, beta, p, 1, U), tolerance = 1e-13)
  expect_identical(fGenerateVARData(y, p, 1, rbind(beta, c(5, 5)), U), out)
  # extra residual rows are never read
  expect_identical(fGenerateVARData(y, p, 1, beta, rbind(U, 99)), out)
  # without an intercept every row of beta is a lag row
  expect_equal(fGenerateVARData(y, p, 0, beta[-1, ], U), simulate_var_r(y, beta[-1, ], p, 0, U),
               tolerance = 1e-13)
  # T = p gives y back; zero residuals give the deterministic path, which decays for a stable VAR
  expect_identical(fGenerateVARData(y[1:2, ], 2, 1, beta, U[0, , drop = FALSE]), y[1:2, ])
  decay <- fGenerateVARData(rbind(c(1, 1), c(1, 1), matrix(0, 198, 2)), 2, 0, beta[-1, ] / 2,
                            matrix(0, 198, 2))
  expect_lt(max(abs(decay[200, ])), 1e-6)
})

test_that("simulated paths add each equation's terms in stacked order, for any number of equations", {
  # Equations are simulated in blocks of four (up to four equations) or eight: 3, 5, 6 and 9 variables
  # leave partial blocks, 4 and 8 fill them; T = p + 1 simulates one row, T = p none. Coefficients are
  # powers of two, so only the order of the additions matters.
  cases <- list(c(N = 3, p = 2, c = 1, T = 40), c(N = 4, p = 2, c = 1, T = 12), c(N = 5, p = 3, c = 1, T = 40),
                c(N = 6, p = 2, c = 0, T = 30), c(N = 8, p = 1, c = 1, T = 20), c(N = 9, p = 2, c = 1, T = 25),
                c(N = 5, p = 2, c = 1, T = 3), c(N = 2, p = 1, c = 1, T = 1))
  for (case in cases) {
    N <- case[["N"]]; p <- case[["p"]]; c <- case[["c"]]; T <- case[["T"]]
    info <- paste(names(case), case, collapse = " ")
    set.seed(N * 100 + p)
    y <- matrix(rnorm(T * N, mean = 2), T, N)
    lags <- matrix(sample(c(-1, 1), N * N * p, TRUE) * 2^-sample(3:6, N * N * p, TRUE), N * p, N)
    beta <- if (c == 1) rbind(rnorm(N), lags) else lags
    U <- matrix(rnorm((T - p) * N), T - p, N)
    expect_identical(fGenerateVARData(y, p, c, beta, U), simulate_var_stacked_r(y, beta, p, c, U), info = info)
    # a bootstrap replicate simulates from the fitted VAR's list the same way
    n_resid <- 7
    fit <- list(beta = beta, residuals = matrix(rnorm(n_resid * N), n_resid, N), p = as.integer(p), c = as.integer(c))
    set.seed(1)
    got <- fBootstrapVAR(y, fit, "residual")$ynext
    set.seed(1)
    idx <- plan_index_r(T - p, n_resid, 1)
    expect_identical(got, simulate_var_stacked_r(y, beta, p, c, fit$residuals[idx + 1, , drop = FALSE]), info = info)
  }
})

test_that("fGenerateVARData reports impossible shapes with the matrix library's messages", {
  y <- matrix(rnorm(20), 10, 2)
  beta <- matrix(0.1, 5, 2)
  U <- matrix(0, 8, 2)
  cases <- list(
    list(quote(fGenerateVARData(y, 0, 1, beta, U)), "Mat::rows(): indices out of bounds or incorrectly used"),
    list(quote(fGenerateVARData(y, 11, 1, beta, U)), "Mat::rows(): indices out of bounds or incorrectly used"),
    list(quote(fGenerateVARData(y, 2, 1, beta[0, , drop = FALSE], U)), "Mat::row(): index out of bounds"),
    list(quote(fGenerateVARData(y, 2, 1, beta[1, , drop = FALSE], U)),
         "Mat::rows(): indices out of bounds or incorrectly used"),
    list(quote(fGenerateVARData(y, 2, 0, beta[1:3, ], U)), "Mat::operator(): index out of bounds"),
    list(quote(fGenerateVARData(y, 2, 1, beta, U[1:3, ])), "Mat::operator(): index out of bounds"),
    # data without columns, or coefficients and residuals of more series than the data hold
    list(quote(fGenerateVARData(y[, 0, drop = FALSE], 1, 1, beta, U)),
         "fGenerateVARData: y must have at least one column."),
    list(quote(fGenerateVARData(y[, 0, drop = FALSE], 1, 1, beta[, 0, drop = FALSE], U[, 0, drop = FALSE])),
         "fGenerateVARData: y must have at least one column."),
    list(quote(fGenerateVARData(y[, 1, drop = FALSE], 1, 1, beta, U)),
         "fGenerateVARData: beta and residuals must have one column per column of y."),
    list(quote(fGenerateVARData(y, 2, 1, beta, cbind(U, 0))),
         "fGenerateVARData: beta and residuals must have one column per column of y."))
  for (case in cases) {
    e <- condition_of(eval(case[[1]]))
    expect_false(is.null(e), info = deparse(case[[1]]))
    expect_equal(conditionMessage(e), case[[2]], info = deparse(case[[1]]))
  }
})
