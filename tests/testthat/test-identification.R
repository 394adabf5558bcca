# ---- Recursive responses ----

test_that("recursive responses are Wold slices times the lower Cholesky factor", {
  fx <- fitted_var_fixture(H = 12)
  P <- t(chol(fx$fit$sigma))  # base R's upper factor, transposed
  irf <- fCholeskyIRF(fx$wold, P)
  expect_equal(dim(irf), c(3, 3, 13))
  for (h in 1:13) expect_equal(irf[, , h], fx$wold[, , h] %*% P, tolerance = 1e-12)
  # impact responses reproduce the residual covariance
  expect_equal(irf[, , 1] %*% t(irf[, , 1]), fx$fit$sigma, tolerance = 1e-12)
  expect_equal(irf[1, 2:3, 1], c(0, 0))
  expect_equal(irf[2, 3, 1], 0)
  # the package's own Wold responses give the same structural responses
  expect_equal(fCholeskyIRF(fWoldIRF(fx$fit, 12), P), irf, tolerance = 1e-12)
})

test_that("the identity impact returns the Wold cube and zero slices stay empty", {
  fx <- fitted_var_fixture(H = 4)
  expect_identical(fCholeskyIRF(fx$wold, diag(3)), fx$wold)
  empty <- array(0, c(3, 3, 0))
  expect_equal(dim(fCholeskyIRF(empty, diag(3))), c(3, 3, 0))
  expect_equal(dim(fBQIRF(empty, diag(3))), c(3, 3, 0))
  expect_error(fBQIRF(empty, diag(3), c(1, 1)), "Cube::operator(): index out of bounds", fixed = TRUE)
})

test_that("non-conformable impact matrices fail with the library's errors", {
  w <- array(rnorm(12), c(2, 2, 3))
  e <- condition_of(fCholeskyIRF(w, diag(3)))
  expect_s3_class(e, "std::logic_error")
  expect_match(conditionMessage(e), "matrix multiplication: incompatible matrix dimensions", fixed = TRUE)
  expect_error(fCholeskyIRF(w, matrix(1, 2, 3)), "Mat::init(): size is fixed and hence cannot be changed",
               fixed = TRUE)
  expect_error(fBQIRF(w, matrix(1, 2, 3)), "Mat::init(): size is fixed", fixed = TRUE)
})

# ---- Long-run responses ----

test_that("long-run responses cumulate to a lower triangular matrix and reproduce sigma on impact", {
  fx <- fitted_var_fixture(H = 400)
  beta <- fx$fit$beta
  A_sum <- t(beta[2:4, ]) + t(beta[5:7, ])
  C1 <- solve(diag(3) - A_sum)
  B <- C1 %*% t(chol(C1 %*% fx$fit$sigma %*% t(C1)))
  B <- solve(C1, t(chol(C1 %*% fx$fit$sigma %*% t(C1))))
  irf <- fBQIRF(fx$wold, B)
  total <- apply(irf, c(1, 2), sum)
  expect_equal(total[upper.tri(total)], c(0, 0, 0), tolerance = 1e-8)
  expect_true(all(diag(total) > 0))
  expect_equal(irf[, , 1] %*% t(irf[, , 1]), fx$fit$sigma, tolerance = 1e-10)
  for (h in c(1, 2, 50)) expect_equal(irf[, , h], fx$wold[, , h] %*% B, tolerance = 1e-12)
})

test_that("scaling sets the chosen impact response to the shock size and keeps every ratio", {
  fx <- fitted_var_fixture(H = 6)
  B <- fx$P
  plain <- fBQIRF(fx$wold, B)
  for (case in list(list(s = c(2, 0.25), k = 2), list(s = c(2.9, 1), k = 2),
                    list(s = c(3, -1), k = 3), list(s = c(1, 2, 99), k = 1))) {
    scaled <- fBQIRF(fx$wold, B, case$s)
    k <- case$k
    expect_equal(scaled[k, k, 1], case$s[2], tolerance = 1e-14)
    expect_equal(scaled, plain * case$s[2] / plain[k, k, 1], tolerance = 1e-13)
  }
  # an impact response of 0.5 doubled by c(1, 1): every shock, not only the first
  half <- array(0.5, c(2, 2, 3))
  expect_equal(fBQIRF(half, diag(2), c(1, 1)), array(1, c(2, 2, 3)))
  # zero size: signed zeros; zero impact response: NaN everywhere
  zeros <- fBQIRF(half, diag(2), c(1, 0))
  expect_true(all(zeros == 0))
  expect_equal(1 / fBQIRF(half, -diag(2), c(1, 0))[1, 1, 1], Inf)
  w0 <- half; w0[1, 1, 1] <- 0
  expect_true(all(is.nan(fBQIRF(w0, diag(2), c(1, 0)))))
  expect_equal(fBQIRF(w0, diag(2), c(1, 1))[, , 2], matrix(Inf, 2, 2))
})

test_that("invalid scaling indices fail with the library's bounds errors", {
  w <- array(rnorm(18), c(3, 3, 2))
  for (bad in list(c(0.5, 1), c(4, 1), c(-1, 1), c(NaN, 1), c(NA, 1), c(Inf, 1), c(-Inf, 1),
                   c(1e300, 1), c(4294967297, 1))) {
    e <- condition_of(fBQIRF(w, diag(3), bad))
    expect_s3_class(e, "std::out_of_range")
    expect_equal(conditionMessage(e), "Cube::operator(): index out of bounds", info = toString(bad))
  }
  for (short in list(3, numeric(0))) {
    expect_error(fBQIRF(w, diag(3), short), "Mat::operator(): index out of bounds", fixed = TRUE)
  }
  expect_error(fBQIRF(w, diag(3), "a"), "Not compatible with requested type", fixed = TRUE)
  expect_equal(fBQIRF(w, diag(3), c(1L, 2L)), fBQIRF(w, diag(3), c(1, 2)))
})

# ---- Maximal-response identification ----

test_that("the maximal response beats every other rotation orthogonal to the first shock", {
  fx <- fitted_var_fixture(H = 10)
  H1 <- 11
  for (target in 1:3) {
    res <- fMaxIRF(fx$wold, fx$P, target)
    expect_equal(dim(res), c(3, H1))
    best <- res[target, H1]
    # the maximised response equals the norm of the target's last-horizon responses to shocks 2..N
    r <- fx$wold[target, , H1] %*% fx$P
    expect_equal(best, sqrt(sum(r[-1]^2)), tolerance = 1e-12)
    others <- vapply(random_unit_rotations(100, 3, seed = target),
                     function(q) (fx$wold[, , H1] %*% fx$P %*% q)[target], 0)
    expect_true(all(others <= best + 1e-12))
    # the identified impact vector is S q with q orthogonal to the first orthogonalised shock
    q <- solve(fx$P, res[, 1])
    expect_equal(q[1], 0, tolerance = 1e-12)
    expect_equal(sum(q^2), 1, tolerance = 1e-12)
    for (h in 1:H1) expect_equal(res[, h], drop(fx$wold[, , h] %*% res[, 1]), tolerance = 1e-12)
  }
})

test_that("maximal response: N = 2, a single slice and an unidentified target", {
  S <- matrix(c(1, 0.5, 0, 2), 2)
  w <- array(c(1, 0, 0, 1, 0.3, -0.4, 0.2, -0.9), c(2, 2, 2))
  # g = (row 1 of L S)[2] = -0.9 * 2 < 0: q = (0, -1), response |g|
  res <- fMaxIRF(w, S, 2)
  expect_equal(res[, 1], -S[, 2])
  expect_equal(res[2, 2], 1.8)
  one <- fMaxIRF(w[, , 1, drop = FALSE], S, 1)
  expect_equal(dim(one), c(2, 1))
  expect_equal(one[1, 1], 0)  # variable 1 does not respond on impact to shock 2 when S is lower
  zero_target <- array(c(1, 0, 0, 1, 1, 0, 0, 1), c(2, 2, 2))
  expect_equal(fMaxIRF(zero_target, diag(2), 1), matrix(0, 2, 2))
})

test_that("maximal response refuses non-finite responses or impact factors", {
  fx <- fitted_var_fixture(H = 8)
  W <- fWoldIRF(fx$fit, 8L)
  msg <- "'wold' and 'S' must contain only finite values."
  bad_w <- list(c(1, 2, 9, NA), c(3, 3, 1, NaN), c(2, 1, 5, Inf))
  for (b in bad_w) {
    Wb <- W
    Wb[b[1], b[2], b[3]] <- b[4]
    expect_error(fMaxIRF(Wb, fx$P, 1L), msg, fixed = TRUE, info = paste(b, collapse = " "))
  }
  Pb <- fx$P
  Pb[3, 2] <- NA
  expect_error(fMaxIRF(W, Pb, 1L), msg, fixed = TRUE)
})

test_that("maximal response signs by its own target's last-horizon response", {
  fx <- fitted_var_fixture(H = 8)
  for (target in 1:3) {
    res <- fMaxIRF(fx$wold, fx$P, target)
    expect_gte(res[target, 9], 0)
  }
})

test_that("one-shock schemes check their arguments in order", {
  w <- array(rnorm(27), c(3, 3, 3))
  cases <- list(
    list(array(0, c(3, 3, 0)), diag(3), 9, "'wold' must contain at least one horizon slice."),
    list(array(1, c(1, 1, 3)), diag(5), 9, "'wold' must be a square N x N x H array with N >= 2."),
    list(array(1, c(3, 2, 3)), diag(3), 1, "'wold' must be a square N x N x H array with N >= 2."),
    list(w, diag(2), 0, "'S' must be an N x N matrix conformable with 'wold'."),
    list(w, matrix(1, 3, 4), 1, "'S' must be an N x N matrix conformable with 'wold'."))
  for (f in list(fMaxIRF, fUhligIRF, fUhligMaxShare)) {
    for (case in cases) expect_error(f(case[[1]], case[[2]], case[[3]]), case[[4]], fixed = TRUE)
  }
  # doubles beyond the integer range arrive as NA (R's coercion, with its warning) and are rejected
  for (bad in c(0, 4, -1, NA, 1e10, -Inf, NaN)) {
    expect_error(suppressWarnings(fMaxIRF(w, diag(3), bad)), "'var_idx' is out of range.", fixed = TRUE)
    expect_error(suppressWarnings(fUhligIRF(w, diag(3), bad)), "'idx' is out of range.", fixed = TRUE)
    expect_error(suppressWarnings(fUhligMaxShare(w, diag(3), bad)), "'idx' is out of range.",
                 fixed = TRUE)
  }
})

# ---- Maximal-share identification ----

test_that("the maximal share beats every other rotation and matches the eigenvector of M22", {
  fx <- fitted_var_fixture(H = 10)
  for (idx in 1:3) {
    q <- fUhligMaxShare(fx$wold, fx$P, idx)
    expect_equal(dim(q), c(3, 1))
    expect_equal(q[1], 0)
    expect_equal(sum(q^2), 1, tolerance = 1e-12)
    best <- max_share_objective_r(fx$wold, fx$P, idx, q)
    others <- vapply(random_unit_rotations(100, 3, seed = 10 + idx),
                     function(r) max_share_objective_r(fx$wold, fx$P, idx, r), 0)
    expect_true(all(others <= best * (1 + 1e-12)))
    # M = sum over slices l of (H1 - l) v_l v_l'
    V <- t(sapply(1:11, function(h) fx$wold[idx, , h] %*% fx$P))
    M <- crossprod(V * sqrt(11:1))
    top <- eigen(M[-1, -1], symmetric = TRUE)$vectors[, 1]
    expect_true(equal_up_to_sign(q[-1], top, 1e-10))
  }
})

test_that("maximal share weights each horizon's cumulated contributions", {
  # Target row v0 = (1, 1, 0), v1 = (0, 0.2, 1.3) with S = I: the cumulated objective weights v0 v0'
  # twice and v1 v1' once; weighting both once would give a different direction.
  w <- array(0, c(3, 3, 2))
  w[, , 1] <- diag(3)
  w[1, , 1] <- c(1, 1, 0)
  w[1, , 2] <- c(0, 0.2, 1.3)
  q <- fUhligMaxShare(w, diag(3), 1)[, 1]
  cumulated <- eigen(matrix(c(2.04, 0.26, 0.26, 1.69), 2))$vectors[, 1]
  single <- eigen(matrix(c(1.04, 0.26, 0.26, 1.69), 2))$vectors[, 1]
  expect_true(equal_up_to_sign(q[-1], cumulated, 1e-12))
  expect_false(equal_up_to_sign(q[-1], single, 1e-3))
  # three slices weight v0 v0' three times, v1 v1' twice and v2 v2' once
  w3 <- array(rnorm(27), c(3, 3, 3))
  q3 <- fUhligMaxShare(w3, diag(3), 2)[, 1]
  v <- t(w3[2, , ])
  M <- 3 * tcrossprod(v[1, ]) + 2 * tcrossprod(v[2, ]) + tcrossprod(v[3, ])
  expect_true(equal_up_to_sign(q3[-1], eigen(M[-1, -1], symmetric = TRUE)$vectors[, 1], 1e-10))
})

test_that("one slice: the maximal share and the maximal response identify the same shock", {
  fx <- fitted_var_fixture(H = 0)
  # (variable 1 has no impact response to shocks 2..N under a lower-triangular factor)
  for (idx in 2:3) {
    share <- fUhligIRF(fx$wold, fx$P, idx)
    response <- fMaxIRF(fx$wold, fx$P, idx)
    expect_true(equal_up_to_sign(share, response, 1e-10), info = idx)
  }
})

test_that("N = 2 gives (0, 1) and the share signs by the first variable", {
  w <- array(rnorm(8), c(2, 2, 2))
  S <- matrix(c(1, 0.3, 0, 0.8), 2)
  expect_equal(fUhligMaxShare(w, S, 2), matrix(c(0, 1), 2, 1))
  res <- fUhligIRF(w, S, 2)
  a <- S[, 2] * (if (sum(w[1, , 2] * S[, 2]) < 0) -1 else 1)
  expect_equal(res, responses_r(w, a), tolerance = 1e-14)
  # first variable's last response negative, target's positive: the responses are negated
  v <- array(0, c(2, 2, 2))
  v[, , 1] <- diag(2)
  v[, , 2] <- matrix(c(0, 0, -1, 1), 2)  # response to shock 2 at the last horizon: (-1, 1)
  flipped <- fUhligIRF(v, diag(2), 2)
  expect_equal(flipped[, 2], c(1, -1))
  expect_lt(flipped[2, 2], 0)
  # with idx = 1 the rule coincides with signing by the target
  expect_gte(fUhligIRF(v, diag(2), 1)[1, 2], 0)
})

test_that("non-finite target responses fail silently; other rows do not matter", {
  w <- array(rnorm(27), c(3, 3, 3))
  bad <- w
  bad[2, 3, 2] <- NaN
  out <- capture.output(e <- condition_of(fUhligMaxShare(bad, diag(3), 2)), type = "message")
  expect_equal(out, character(0))
  expect_s3_class(e, "std::out_of_range")
  expect_equal(conditionMessage(e), "Mat::col(): index out of bounds")
  inf <- w
  inf[2, 1, 1] <- Inf
  expect_error(fUhligIRF(inf, diag(3), 2), "Mat::col(): index out of bounds", fixed = TRUE)
  elsewhere <- w
  elsewhere[1, 2, 3] <- NaN
  expect_equal(fUhligMaxShare(elsewhere, diag(3), 2), fUhligMaxShare(w, diag(3), 2))
})

# ---- Random orthogonal matrices ----

# Standard normals as the package's normal fill draws them from R's uniform stream (polar pairs).
polar_normals_r <- function(n) {
  rand_max <- 2147483647
  out <- numeric(n)
  i <- 1
  while (i + 1 <= n) {
    repeat {
      a <- 2 * runif(1, 0, rand_max) * (1 / rand_max) - 1
      b <- 2 * runif(1, 0, rand_max) * (1 / rand_max) - 1
      w <- a * a + b * b
      if (w < 1) break
    }
    k <- sqrt((-2 * log(w)) / w)
    out[i] <- a * k
    out[i + 1] <- b * k
    i <- i + 2
  }
  if (i == n) {
    repeat {
      a <- 2 * runif(1) - 1
      b <- 2 * runif(1) - 1
      w <- a * a + b * b
      if (w < 1) break
    }
    out[i] <- a * sqrt((-2 * log(w)) / w)
  }
  out
}

test_that("fGenerateQ is the sign-fixed QR factor of normals from R's stream", {
  for (N in c(1, 2, 3, 5)) {
    set.seed(40 + N)
    Q <- fGenerateQ(N)
    after <- .Random.seed
    set.seed(40 + N)
    X <- matrix(polar_normals_r(N * N), N, N)
    expect_identical(.Random.seed, after)
    d <- qr(X)
    ref <- qr.Q(d) %*% diag(sign(diag(qr.R(d))), N)
    expect_equal(Q, ref, tolerance = 1e-12, info = N)
    expect_equal(crossprod(Q), diag(N), tolerance = 1e-12)
  }
  set.seed(7)
  a <- fGenerateQ(4)
  set.seed(7)
  expect_identical(fGenerateQ(4), a)
})

test_that("fGenerateQ with N = 1 is the sign of the normal and N < 1 draws nothing", {
  set.seed(3)
  z <- polar_normals_r(1)
  set.seed(3)
  expect_equal(fGenerateQ(1), matrix(sign(z), 1, 1))
  set.seed(5)
  before <- .Random.seed
  for (N in c(0, -3)) {
    expect_error(fGenerateQ(N), "N must be positive.", fixed = TRUE)
    expect_identical(.Random.seed, before)
  }
})

test_that("fGenerateQ draws Haar matrices: trace moments 0 and 1", {
  set.seed(2024)
  tr <- replicate(4000, sum(diag(fGenerateQ(4))))
  expect_lt(abs(mean(tr)), 0.06)
  expect_lt(abs(mean(tr^2) - 1), 0.1)
  # a determinant of both signs: the sign fix does not restrict to rotations
  dets <- replicate(200, det(fGenerateQ(3)))
  expect_true(all(abs(abs(dets) - 1) < 1e-12))
  expect_true(any(dets < 0) && any(dets > 0))
})

# ---- Sign check ----

test_that("fCheckRestrictions classifies response patterns", {
  irf <- array(0, c(3, 3, 4))
  irf[, 2, 1] <- c(1, -2, 3)
  irf[, 2, 2] <- c(2, -1, 0.5)
  irf[, 2, 3] <- c(-1, 2, -3)
  irf[, 2, 4] <- c(1, 0, 2)
  cases <- list(
    list(restr = c(1, -1, 1), hor = c(1, 2), out = 1L),
    list(restr = c(1, -1, 1), hor = 3, out = 0L),
    list(restr = c(1, -1, 1), hor = c(1, 3), out = -1L),
    list(restr = c(1, -1, 0), hor = 1:2, out = 1L),
    list(restr = c(1, 1, 0), hor = 1, out = -1L),   # half right at the only horizon
    list(restr = c(-1, 2, -5), hor = 3, out = 1L),  # any negative/positive magnitude counts
    list(restr = c(1, -1, 1), hor = 4, out = -1L),  # an exact zero is never the required sign
    list(restr = c(0, -1, 0), hor = 4, out = 0L),   # ... and with J = 1 it is all wrong
    list(restr = c(0, 0, 0), hor = c(1, 99), out = 1L),
    list(restr = c(1, -1, 1), hor = integer(0), out = 1L),
    list(restr = c(1, -1, 1), hor = c(1, 3, 99), out = -1L))  # mixed before reaching 99
  for (k in seq_along(cases)) {
    cs <- cases[[k]]
    res <- fCheckRestrictions(irf, 2, cs$restr, cs$hor)
    expect_identical(res, cs$out, info = k)
  }
  expect_error(fCheckRestrictions(irf, 2, c(1, -1, 1), c(3, 99)),
               "hor_vec contains a horizon outside the IRF cube.", fixed = TRUE)
  expect_identical(fCheckRestrictions(irf, 2, c(1, -1, 1), c(2.9, 1.2)), 1L)
})

test_that("fCheckRestrictions refuses a missing restriction", {
  irf <- array(0, c(3, 3, 2))
  irf[1, 1, ] <- -1
  irf[2, 1, ] <- 1
  for (r in list(c(NA, 1, 0), c(1, NaN, 0), c(0, 0, NA))) {
    expect_error(fCheckRestrictions(irf, 1, r, 1:2), "restr must not contain NA or NaN.", fixed = TRUE,
                 info = paste(r, collapse = " "))
  }
  # an infinite restriction is still a sign: variable 1 falls and variable 2 rises at both horizons
  expect_identical(fCheckRestrictions(irf, 1, c(-Inf, Inf, 0), 1:2), 1L)
  expect_identical(fCheckRestrictions(irf, 1, c(Inf, -Inf, 0), 1:2), 0L)
})

test_that("fCheckRestrictions rejects bad shocks, horizons and shapes", {
  irf <- array(1, c(3, 3, 4))
  expect_error(fCheckRestrictions(irf, 0, c(1, 1, 1), 1), "shock must be between 1 and N.", fixed = TRUE)
  expect_error(fCheckRestrictions(irf, 4, c(1, 1, 1), 1), "shock must be between 1 and N.", fixed = TRUE)
  for (bad in list(c(1, 0), -1, c(2, NA), NaN, 0.5, -Inf)) {
    expect_error(fCheckRestrictions(irf, 1, c(1, 1, 1), bad), "hor_vec must use 1-indexed horizons.",
                 fixed = TRUE, info = toString(bad))
  }
  for (huge in list(Inf, 1e300, 2^32, 2^32 + 5)) {
    expect_error(fCheckRestrictions(irf, 1, c(1, 1, 1), huge),
                 "hor_vec contains a horizon outside the IRF cube.", fixed = TRUE)
  }
  expect_error(fCheckRestrictions(array(1, c(3, 2, 4)), 1, c(1, 1, 1), 1),
               "irf must be an N x N x H cube.", fixed = TRUE)
  expect_error(fCheckRestrictions(irf, 1, c(1, 1), 1), "restr must have length N.", fixed = TRUE)
  expect_type(fCheckRestrictions(irf, 1, c(1, 1, 1), 1), "integer")
})
