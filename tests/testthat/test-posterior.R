posterior_data <- function(T, N, seed) {
  A <- matrix(0.1, N, N) + diag(0.4, N)
  simulate_var1(T, A, seed = seed)
}

test_that("posterior draws are determined by the seed, with the prefix and seed-shift properties", {
  y <- posterior_data(60, 2, seed = 1)
  a <- fVARPosterior_cpp(y, 2, 1, 6, 11)
  expect_named(a, c("beta_draws", "sigma_draws"))
  expect_equal(dim(a$beta_draws), c(5, 2, 6))
  expect_equal(dim(a$sigma_draws), c(2, 2, 6))
  expect_identical(fVARPosterior_cpp(y, 2, 1, 6, 11), a)
  b <- fVARPosterior_cpp(y, 2, 1, 3, 11)
  expect_identical(b$beta_draws, a$beta_draws[, , 1:3])
  expect_identical(b$sigma_draws, a$sigma_draws[, , 1:3])
  for (i in 1:5) {
    shifted <- fVARPosterior_cpp(y, 2, 1, 1, 11 + i)
    expect_identical(shifted$beta_draws[, , 1], a$beta_draws[, , i + 1])
    expect_identical(shifted$sigma_draws[, , 1], a$sigma_draws[, , i + 1])
  }
  # negative seeds are valid and reproducible; the stream does not depend on R's generator
  set.seed(1); neg1 <- fVARPosterior_cpp(y, 2, 1, 2, -5)
  set.seed(2); neg2 <- fVARPosterior_cpp(y, 2, 1, 2, -5)
  expect_identical(neg1, neg2)
  expect_false(identical(neg1$beta_draws, fVARPosterior_cpp(y, 2, 1, 2, 5)$beta_draws))
  expect_identical(fVARPosterior_cpp(y, 2, 1, 2, -1)$beta_draws[, , 2],
                   fVARPosterior_cpp(y, 2, 1, 1, 0)$beta_draws[, , 1])
})

test_that("every covariance draw is exactly symmetric and positive definite", {
  y <- posterior_data(80, 4, seed = 2)
  d <- fVARPosterior_cpp(y, 2, 1, 50, 3)
  for (i in 1:50) {
    s <- d$sigma_draws[, , i]
    expect_identical(s, t(s))
    expect_true(all(eigen(s, symmetric = TRUE, only.values = TRUE)$values > 0))
  }
})

test_that("with N = 1 the scaled draws follow the chi-squared and normal laws", {
  set.seed(4)
  y <- matrix(arima.sim(list(ar = 0.6), 120), ncol = 1)
  n <- 3000
  d <- fVARPosterior_cpp(y, 1, 1, n, 77)
  fit <- fVAR(y, 1, 1)
  X <- var_design_r(y, 1, 1)$X
  nu <- nrow(X)
  sigma <- d$sigma_draws[1, 1, ]
  expect_gt(ks.test(nu * fit$sigma[1, 1] / sigma, "pchisq", df = nu)$p.value, 1e-3)
  # given Sigma, B - beta_hat ~ N(0, Sigma (X'X)^-1)
  V <- solve(crossprod(X))
  for (k in 1:2) {
    z <- (d$beta_draws[k, 1, ] - fit$beta[k, 1]) / sqrt(sigma * V[k, k])
    expect_gt(ks.test(z, "pnorm")$p.value, 1e-3)
  }
})

test_that("coefficient draws have the matrix-normal law given each covariance draw (N = 2)", {
  y <- posterior_data(70, 2, seed = 5)
  exog <- matrix(rnorm(70), 70, 1)
  n <- 1500
  d <- fVARPosterior_cpp(y, 2, 1, n, 21, exog)
  fit <- fVAR(y, 2, 1, exog)
  R <- chol(crossprod(var_design_r(y, 2, 1, exog)$X))
  # R (B - beta_hat) chol(Sigma)^-T has independent standard normal entries
  z <- unlist(lapply(seq_len(n), function(i) {
    L <- t(chol(d$sigma_draws[, , i]))
    R %*% (d$beta_draws[, , i] - fit$beta) %*% t(solve(L))
  }))
  expect_gt(ks.test(z, "pnorm")$p.value, 1e-3)
  expect_equal(sd(z), 1, tolerance = 0.03)
})

test_that("the mean covariance draw is nu sigma_hat / (nu - N - 1)", {
  y <- posterior_data(40, 2, seed = 6)
  n <- 6000
  d <- fVARPosterior_cpp(y, 1, 1, n, 8)
  nu <- 39
  target <- nu * fVAR(y, 1, 1)$sigma / (nu - 2 - 1)
  draws <- matrix(d$sigma_draws, 4, n)
  mc_se <- apply(draws, 1, sd) / sqrt(n)
  expect_true(all(abs(rowMeans(draws) - as.vector(target)) < 4 * mc_se))
})

test_that("design details: c = 0 has no intercept column, extra exogenous rows are ignored", {
  y <- posterior_data(50, 2, seed = 9)
  expect_equal(dim(fVARPosterior_cpp(y, 2, 0, 1, 1)$beta_draws), c(4, 2, 1))
  exog <- matrix(rnorm(60), 60, 1)
  expect_identical(fVARPosterior_cpp(y, 1, 1, 3, 2, exog),
                   fVARPosterior_cpp(y, 1, 1, 3, 2, exog[1:50, , drop = FALSE]))
})

test_that("posterior errors", {
  y <- posterior_data(40, 2, seed = 10)
  expect_error(fVARPosterior_cpp(y, 1, 1, 0, 1), "ndraws must be positive.", fixed = TRUE)
  # nu = T - p = 3 is not above N = 3
  expect_error(fVARPosterior_cpp(matrix(rnorm(12), 4, 3), 1, 0, 5, 1),
               paste("Posterior draws require nobs > nvar; the inverse-Wishart degrees of freedom (3)",
                     "are too few for 3 variables."), fixed = TRUE)
  # an exogenous column of ones duplicates the intercept
  expect_error(fVARPosterior_cpp(y, 1, 1, 5, 1, matrix(1, 40, 1)),
               "X'X is not positive definite; the VAR design is rank deficient.", fixed = TRUE)
  # no residual degrees of freedom left: the covariance is NaN
  expect_error(fVARPosterior_cpp(y[1:5, ], 2, 1, 5, 1),
               "The residual covariance matrix is not positive definite.", fixed = TRUE)
  expect_error(fVARPosterior_cpp(y, 1, 1, 5, 1, 1:40), "Not a matrix.", fixed = TRUE)
  expect_error(fVARPosterior_cpp(y, 40, 1, 5, 1),
               "Mat::rows(): indices out of bounds or incorrectly used", fixed = TRUE)
})

test_that("a design without columns stops before any product", {
  set.seed(1)
  y <- matrix(rnorm(240), 80, 3)
  msg <- "The VAR design has no columns: use p >= 1, an intercept (c = 1) or exogenous regressors."
  cases <- list(list(p = 0L, c = 0L, exog = NULL), list(p = 0L, c = 0L, exog = matrix(0, 80, 0)),
                list(p = 0L, c = 2L, exog = NULL), list(p = 1L, c = 0L, exog = NULL, y = matrix(0, 80, 0)))
  for (k in seq_along(cases)) {
    cs <- cases[[k]]
    yk <- if (is.null(cs$y)) y else cs$y
    expect_error(fVARPosterior_cpp(yk, cs$p, cs$c, 10L, 1L, cs$exog), msg, fixed = TRUE, info = k)
  }
  # one column is enough: p = 0 with an intercept centres the draws on the sample means
  # (posterior sd of a mean about sqrt(sigma_jj / 80); five standard errors of the mean of 2000 draws)
  d <- fVARPosterior_cpp(y, 0L, 1L, 2000L, 1L)
  expect_equal(dim(d$beta_draws), c(1, 3, 2000))
  sd_post <- sqrt(apply(d$sigma_draws, 1:2, mean)[cbind(1:3, 1:3)] / 80)
  expect_true(all(abs(apply(d$beta_draws, 2, mean) - colMeans(y)) < 5 * sd_post / sqrt(2000)))
})

test_that("draw arrays beyond the address space end in R's allocation error", {
  # K N ndraws = 421 * 20 * (2^31 - 1) doubles (145 TB): R refuses the draw array with its own error,
  # raised under unwind protection so that the estimate's matrices are released on the way out
  y <- matrix(rnorm(500 * 20), 500, 20)
  e <- condition_of(fVARPosterior_cpp(y, 21, 1, .Machine$integer.max, 1))
  expect_false(is.null(e))
  expect_match(conditionMessage(e), "cannot allocate", fixed = TRUE)
  # the session goes on: a regular call still works
  expect_equal(dim(fVARPosterior_cpp(posterior_data(40, 2, seed = 10), 1, 1, 2, 1)$beta_draws), c(3, 2, 2))
})
