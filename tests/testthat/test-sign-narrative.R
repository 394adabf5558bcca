# Narrative sign and dominance restrictions and their importance weight.

narr_fixture <- function() {
  set.seed(42)
  U <- matrix(rnorm(20), 10, 2)
  B <- matrix(c(1, 0.5, 0.3, 2), 2)  # columns = shocks
  list(U = U, B = B, eps = solve(B, t(U)))  # eps[, t] = shocks of residual row t
}

test_that("without restrictions every impact matrix passes with weight 1", {
  f <- narr_fixture()
  for (n_mc in c(0, 50)) {
    r <- fCheckNarrative_cpp(f$B, f$U, n_mc = n_mc, seed = 3)
    expect_identical(r, list(pass = TRUE, weight = 1))
  }
})

test_that("sign restrictions follow the shocks B^-1 u at their periods", {
  f <- narr_fixture()
  for (t in 1:10) for (s in 1:2) for (sg in c(-1, 1)) {
    r <- fCheckNarrative_cpp(f$B, f$U, narr_sign_shock = s, narr_sign_period = t,
                             narr_sign_sign = sg, n_mc = 0, seed = 1)
    expect_identical(r$pass, sg * f$eps[s, t] > 0, info = paste(t, s, sg))
  }
  # two restrictions: both must hold
  ok <- which(f$eps[1, ] > 0 & f$eps[2, ] < 0)[1]
  bad <- which(f$eps[1, ] > 0 & f$eps[2, ] > 0)[1]
  expect_true(fCheckNarrative_cpp(f$B, f$U, c(1, 2), c(ok, ok), c(1, -1), n_mc = 0, seed = 1)$pass)
  expect_false(fCheckNarrative_cpp(f$B, f$U, c(1, 2), c(ok, bad), c(1, -1), n_mc = 0, seed = 1)$pass)
  # a fractional index is truncated: shock 2.9 is shock 2
  expect_identical(
    fCheckNarrative_cpp(f$B, f$U, 2.9, 3, 1, n_mc = 0, seed = 1)$pass, f$eps[2, 3] > 0)
})

test_that("dominance compares one shock's contribution with the others' in absolute value", {
  f <- narr_fixture()
  for (t in 1:10) for (s in 1:2) for (v in 1:2) {
    contrib <- abs(f$B[v, ] * f$eps[, t])
    r <- fCheckNarrative_cpp(f$B, f$U, narr_dom_shock = s, narr_dom_period = t, narr_dom_var = v,
                             n_mc = 0, seed = 1)
    expect_identical(r$pass, sum(contrib[-s]) < contrib[s], info = paste(t, s, v))
  }
})

test_that("a singular impact matrix fails the check", {
  f <- narr_fixture()
  B <- matrix(c(1, 2, 2, 4), 2)
  expect_false(fCheckNarrative_cpp(B, f$U, 1, 1, 1, n_mc = 0, seed = 1)$pass)
})

test_that("the importance weight matches the closed form of the ratio of two normals", {
  # Shock 1 positive and dominant in variable 1 at one period: |e1 / e2| > r with r = |B12 / B11|
  # has probability 1 - (2 / pi) atan(r) (the ratio is Cauchy), halved by the sign restriction.
  B <- matrix(c(1, 0.5, 0.7, 2), 2)
  U <- matrix(c(1, 0.2), 1, 2)
  n_mc <- 40000
  prob <- (1 - 2 / pi * atan(0.7)) / 2
  r <- fCheckNarrative_cpp(B, U, 1, 1, 1, 1, 1, 1, n_mc = n_mc, seed = 11)
  expect_lt(abs(1 / r$weight - prob), 4 * sqrt(prob * (1 - prob) / n_mc))
  # one sign restriction alone holds for half of the draws, two at different periods for a quarter
  U2 <- rbind(U, U)
  w1 <- fCheckNarrative_cpp(B, U2, 2, 1, -1, n_mc = n_mc, seed = 2)$weight
  w2 <- fCheckNarrative_cpp(B, U2, c(1, 2), c(1, 2), c(1, 1), n_mc = n_mc, seed = 2)$weight
  expect_lt(abs(1 / w1 - 0.5), 4 * sqrt(0.25 / n_mc))
  expect_lt(abs(1 / w2 - 0.25), 4 * sqrt(0.25 * 0.75 / n_mc))
  # the weight does not depend on whether the actual residuals pass
  expect_false(fCheckNarrative_cpp(B, U, 1, 1, -1, n_mc = 10, seed = 1)$pass)
  expect_gt(fCheckNarrative_cpp(B, U, 1, 1, -1, n_mc = 10, seed = 1)$weight, 1)
})

test_that("a restriction that can never hold gets the weight n_mc", {
  B <- matrix(c(0, 1, 1, 1), 2)  # shock 1 does not move variable 1
  U <- matrix(c(1, 1), 1, 2)
  r <- fCheckNarrative_cpp(B, U, narr_dom_shock = 1, narr_dom_period = 1, narr_dom_var = 1,
                           n_mc = 37, seed = 5)
  expect_identical(r$weight, 37)
})

test_that("the weight is reproducible from the seed and ignores R's generator", {
  f <- narr_fixture()
  set.seed(1)
  a <- fCheckNarrative_cpp(f$B, f$U, 1, 2, 1, 2, 3, 1, n_mc = 500, seed = -7)
  runif(3)
  b <- fCheckNarrative_cpp(f$B, f$U, 1, 2, 1, 2, 3, 1, n_mc = 500, seed = -7)
  expect_identical(a, b)
  seeds <- vapply(1:6, function(s)
    fCheckNarrative_cpp(f$B, f$U, 1, 2, 1, 2, 3, 1, n_mc = 500, seed = s)$weight, 0)
  expect_gt(length(unique(seeds)), 1)
})

test_that("argument errors", {
  f <- narr_fixture()
  B <- f$B; U <- f$U
  cases <- list(
    list(quote(fCheckNarrative_cpp(B, U, 1:2, 1, c(1, 1), n_mc = 0, seed = 1)),
         "narr_sign: shock, period and sign must have the same length."),
    list(quote(fCheckNarrative_cpp(B, U, narr_dom_shock = 1, narr_dom_period = 1:2,
                                   narr_dom_var = 1, n_mc = 0, seed = 1)),
         "narr_dom: shock, period and var must have the same length."),
    list(quote(fCheckNarrative_cpp(B, U, 3, 1, 1, n_mc = 0, seed = 1)),
         "narr_sign shock index 3 is out of range (allowed: 1..2)."),
    list(quote(fCheckNarrative_cpp(B, U, 1, 0, 1, n_mc = 0, seed = 1)),
         "narr_sign period index 0 is out of range (allowed: 1..10)."),
    list(quote(fCheckNarrative_cpp(B, U, 1, 11, 1, n_mc = 0, seed = 1)),
         "narr_sign period index 11 is out of range (allowed: 1..10)."),
    list(quote(fCheckNarrative_cpp(B, U, -1, 1, 1, n_mc = 0, seed = 1)),
         "narr_sign shock index 4294967295 is out of range (allowed: 1..2)."),
    list(quote(fCheckNarrative_cpp(B, U, narr_dom_shock = 1, narr_dom_period = 1,
                                   narr_dom_var = 0.5, n_mc = 0, seed = 1)),
         "narr_dom var index 0 is out of range (allowed: 1..2)."),
    list(quote(fCheckNarrative_cpp(B, U, narr_dom_shock = 1, narr_dom_period = 12,
                                   narr_dom_var = 1, n_mc = 0, seed = 1)),
         "narr_dom period index 12 is out of range (allowed: 1..10)."),
    list(quote(fCheckNarrative_cpp(B, U, narr_dom_shock = 5, narr_dom_period = 1,
                                   narr_dom_var = 1, n_mc = 0, seed = 1)),
         "narr_dom shock index 5 is out of range (allowed: 1..2)."),
    # indices are range-checked before any conversion: huge, infinite and missing values are refused
    list(quote(fCheckNarrative_cpp(B, U, 2^32 + 1, 1, 1, n_mc = 0, seed = 1)),
         "narr_sign shock index 4294967297 is out of range (allowed: 1..2)."),
    list(quote(fCheckNarrative_cpp(B, U, 1, 1e300, 1, n_mc = 0, seed = 1)),
         "narr_sign period index 1e+300 is out of range (allowed: 1..10)."),
    list(quote(fCheckNarrative_cpp(B, U, 1, Inf, 1, n_mc = 0, seed = 1)),
         "narr_sign period index Inf is out of range (allowed: 1..10)."),
    list(quote(fCheckNarrative_cpp(B, U, NA, 1, 1, n_mc = 0, seed = 1)),
         "narr_sign shock index NA is out of range (allowed: 1..2)."),
    # sign values are checked only after every index passed
    list(quote(fCheckNarrative_cpp(B, U, 1, 1, 2, n_mc = 0, seed = 1)),
         "narr_sign sign entries must be +1 or -1."),
    list(quote(fCheckNarrative_cpp(B, U, c(1, 1), c(1, 2), c(0, 1), n_mc = 0, seed = 1)),
         "narr_sign sign entries must be +1 or -1."),
    list(quote(fCheckNarrative_cpp(B, U, 1, 1, 0, narr_dom_shock = 1, narr_dom_period = 1,
                                   narr_dom_var = 3, n_mc = 0, seed = 1)),
         "narr_dom var index 3 is out of range (allowed: 1..2)."),
    list(quote(fCheckNarrative_cpp(B[, 1, drop = FALSE], U, n_mc = 0, seed = 1)),
         "B must be square and finite; residuals must be finite with matching columns."),
    list(quote(fCheckNarrative_cpp(B, U[, 1, drop = FALSE], n_mc = 0, seed = 1)),
         "B must be square and finite; residuals must be finite with matching columns."),
    list(quote(fCheckNarrative_cpp(B, replace(U, 3, NaN), n_mc = 0, seed = 1)),
         "B must be square and finite; residuals must be finite with matching columns."),
    list(quote(fCheckNarrative_cpp(matrix(0, 0, 0), U[, 0], n_mc = 0, seed = 1)),
         "B must be square and finite; residuals must be finite with matching columns."),
    list(quote(fCheckNarrative_cpp(B, U, n_mc = -1, seed = 1)), "n_mc must be non-negative."))
  for (case in cases) {
    e <- condition_of(eval(case[[1]]))
    expect_s3_class(e, "Rcpp::exception")
    expect_identical(conditionMessage(e), case[[2]], info = deparse(case[[1]]))
  }
})
