# ---- Variance decomposition of recursive responses ----

test_that("FEVD shares sum to one and match a decomposition computed from the responses", {
  fx <- fitted_var_fixture(H = 10)
  irf <- fCholeskyIRF(fx$wold, fx$P)
  fevd <- fFEVDChol(irf, 0)
  expect_named(fevd, "fevd")
  F <- fevd$fevd
  expect_equal(dim(F), c(3, 3, 11))
  for (h in 1:11) {
    expect_equal(rowSums(F[, , h]), rep(1, 3), tolerance = 1e-14)
    # forecast-error covariance of the h-step forecast: sum of Psi_l sigma Psi_l'
    mse <- Reduce(`+`, lapply(1:h, function(l) fx$wold[, , l] %*% fx$fit$sigma %*% t(fx$wold[, , l])))
    contrib <- Reduce(`+`, lapply(1:h, function(l) irf[, , l]^2))
    expect_equal(F[, , h], contrib / diag(mse), tolerance = 1e-12)
  }
  one <- fFEVDChol(irf, 3)$fevd
  expect_equal(dim(one), c(3, 11))
  expect_equal(one, F[, 3, ])
})

test_that("FEVD hand case, equal shares only without variance, and shares in each variable's units", {
  irf <- array(c(1, 1, 0, 1), c(2, 2, 1))  # rows: variable 1 = (1, 0), variable 2 = (1, 1)
  expect_equal(fFEVDChol(irf, 0)$fevd[, , 1], matrix(c(1, 0.5, 0, 0.5), 2))
  silent <- array(0, c(2, 2, 3))
  silent[1, , ] <- 1
  silent[2, , 3] <- c(0, 2)  # variable 2 responds from the third horizon on
  F <- fFEVDChol(silent, 0)$fevd
  expect_equal(F[2, , 1], c(0.5, 0.5))
  expect_equal(F[2, , 2], c(0.5, 0.5))
  expect_equal(F[2, , 3], c(0, 1))
  # A nonzero total gives ordinary shares whatever its size: variable 1's impact is tiny next to its
  # later responses, variable 2's a little less so, and variable 3 is tiny in its units throughout. At
  # the impact each has seen only shock 1.
  tiny <- array(0, c(3, 3, 2))
  tiny[1, 1, 1] <- sqrt(0.5e-15)
  tiny[2, 1, 1] <- sqrt(2e-15)
  tiny[1:2, 2, 2] <- 1
  tiny[3, 1, 1] <- 1e-10
  tiny[3, 2, 2] <- 1e-10
  F <- fFEVDChol(tiny, 0)$fevd
  expect_equal(F[, , 1], matrix(c(1, 1, 1, 0, 0, 0, 0, 0, 0), 3))
  expect_equal(F[3, , 2], c(0.5, 0.5, 0))
  expect_equal(F[1, , 2], c(0.5e-15, 1, 0) / (1 + 0.5e-15))
  nan_irf <- array(1, c(2, 2, 2))
  nan_irf[1, 2, 2] <- NaN
  expect_equal(fFEVDChol(nan_irf, 0)$fevd[1, , 2], c(0.5, 0.5))
})

test_that("shares at a horizon depend only on the responses up to it, also in an explosive system", {
  # Responses A^h P with a root of 1.5: they grow by about 1e17 over 100 horizons. Variable 1 responds
  # to shock 1 only, so its shares are (1, 0) at every horizon.
  A <- matrix(c(1.5, 0.2, 0, 0.5), 2)
  P <- matrix(c(1, 0.3, 0, 1), 2)
  irf <- array(0, c(2, 2, 101))
  M <- diag(2)
  for (h in 0:100) {
    irf[, , h + 1] <- M %*% P
    M <- A %*% M
  }
  F <- fFEVDChol(irf, 0)$fevd
  expect_identical(F[, , 1:41], fFEVDChol(irf[, , 1:41], 0)$fevd)
  expect_equal(F[1, , ], matrix(c(1, 0), 2, 101))
  expect_equal(F[2, , 1], c(0.09, 1) / 1.09)
})

test_that("shares of responses near 1e200 and 1e-200 neither overflow nor underflow", {
  # Variables 1 and 2 are the same responses in units 1e200 and 1e-200, and variable 4 in units 1e-310
  # (subnormal, so with fewer significant bits); variable 3 grows from 1e-200 to 1e200. The reference
  # shares are formed in R on each variable's responses up to a horizon divided by the largest of them.
  set.seed(21)
  Z <- array(rnorm(96), c(4, 4, 6))
  irf <- Z
  irf[1, , ] <- Z[1, , ] * 1e200
  irf[2, , ] <- Z[1, , ] * 1e-200
  irf[4, , ] <- Z[1, , ] * 1e-310
  for (h in 1:6) irf[3, , h] <- Z[3, , h] * 10^(80 * h - 280)
  rescaled_shares <- function(irf) {
    out <- irf
    for (i in seq_len(dim(irf)[1])) for (h in seq_len(dim(irf)[3])) {
      x <- matrix(irf[i, , 1:h], dim(irf)[2], h)
      acc <- rowSums((x / max(abs(x)))^2)
      out[i, , h] <- acc / sum(acc)
    }
    out
  }
  F <- fFEVDChol(irf, 0)$fevd
  expect_equal(F, rescaled_shares(irf), tolerance = 1e-13)
  expect_equal(F[1, , ], F[2, , ], tolerance = 1e-15)
  expect_equal(F[1, , ], fFEVDChol(Z, 0)$fevd[1, , ], tolerance = 1e-15)
  expect_equal(F[4, , ], F[1, , ], tolerance = 1e-11)
})

test_that("FEVD argument errors and empty horizons", {
  expect_error(fFEVDChol(array(1, c(2, 3, 5)), 9), "chol_irf must be N x N x (horizon+1)", fixed = TRUE)
  irf <- array(1, c(3, 3, 2))
  for (bad in c(4, -1)) {
    expect_error(fFEVDChol(irf, bad), "shock must be between 1 and N (3)", fixed = TRUE)
  }
  empty <- array(0, c(2, 2, 0))
  expect_equal(dim(fFEVDChol(empty, 0)$fevd), c(2, 2, 0))
  expect_equal(dim(fFEVDChol(empty, 2)$fevd), c(2, 0))
})

# ---- Spectral variance shares ----

test_that("white noise: the share over any band is the impact share", {
  B <- matrix(c(1, 0.5, -0.2, 0, 2, 0.3, 0, 0, 0.7), 3)
  irf <- array(0, c(3, 3, 6))
  irf[, , 1] <- B
  impact_share <- B^2 / rowSums(B^2)
  for (full in c(FALSE, TRUE)) {
    for (j in 1:3) {
      s <- fSpectralFEVD(irf, irf[, j, ], c(6, 32), 25, full)
      expect_equal(dim(s), c(3, 1))
      expect_equal(s[, 1], impact_share[, j], tolerance = 1e-12)
    }
  }
})

test_that("spectral shares against a direct transfer-function computation", {
  fx <- fitted_var_fixture(H = 30)
  irf <- fCholeskyIRF(fx$wold, fx$P)
  power_r <- function(resp, w) Mod(sum(resp * exp(-1i * w * (seq_along(resp) - 1))))^2
  share_r <- function(grid, j) {
    sapply(1:3, function(i) {
      num <- sum(sapply(grid, function(w) power_r(irf[i, j, ], w)))
      den <- sum(sapply(grid, function(w) sum(sapply(1:3, function(k) power_r(irf[i, k, ], w)))))
      num / den
    })
  }
  band_grid <- seq(2 * pi / 32, 2 * pi / 6, length.out = 20)
  full_grid <- (1:64) * pi / 64
  full_grid <- full_grid[full_grid >= 2 * pi / 32 & full_grid <= 2 * pi / 6]
  total_band <- 0
  for (j in 1:3) {
    sb <- fSpectralFEVD(irf, irf[, j, ], c(6, 32), 20, FALSE)[, 1]
    expect_equal(sb, share_r(band_grid, j), tolerance = 1e-10)
    expect_equal(fSpectralFEVD(irf, irf[, j, ], c(6, 32), 64, TRUE)[, 1], share_r(full_grid, j),
                 tolerance = 1e-10)
    total_band <- total_band + sb
  }
  expect_equal(total_band, rep(1, 3), tolerance = 1e-12)
  # the reversed band gives the same band-grid shares; one frequency is the short-period edge
  expect_equal(fSpectralFEVD(irf, irf[, 2, ], c(32, 6), 20, FALSE),
               fSpectralFEVD(irf, irf[, 2, ], c(6, 32), 20, FALSE), tolerance = 1e-12)
  expect_equal(fSpectralFEVD(irf, irf[, 2, ], c(6, 32), 1, FALSE)[, 1], share_r(2 * pi / 6, 2),
               tolerance = 1e-10)
})

test_that("full grid and band grid agree when they hold the same frequencies", {
  # full grid k pi / 16 for k = 1..5 lies in [2 pi / 32, 2 pi / 6], k = 1 on the lower edge; a band grid
  # from pi / 16 to 5 pi / 16 with 5 points has the same frequencies
  fx <- fitted_var_fixture(H = 20)
  irf <- fCholeskyIRF(fx$wold, fx$P)
  full <- fSpectralFEVD(irf, irf[, 1, ], c(6, 32), 16, TRUE)
  band <- fSpectralFEVD(irf, irf[, 1, ], c(32 / 5, 32), 5, FALSE)
  expect_equal(full, band, tolerance = 1e-12)
  expect_false(isTRUE(all.equal(full, fSpectralFEVD(irf, irf[, 1, ], c(6, 32), 15, TRUE))))
})

test_that("spectral shares: one shock, ignored extras, no frequency and bad shapes", {
  irf <- array(rnorm(2 * 1 * 5), c(2, 1, 5))
  expect_equal(fSpectralFEVD(irf, irf[, 1, ], c(4, 20), 7, FALSE)[, 1], c(1, 1), tolerance = 1e-14)
  irf3 <- array(rnorm(2 * 2 * 5), c(2, 2, 5))
  wide <- cbind(rbind(irf3[, 1, ], 9), 9)
  expect_equal(fSpectralFEVD(irf3, wide, c(4, 20, 99), 7, FALSE),
               fSpectralFEVD(irf3, irf3[, 1, ], c(4, 20), 7, FALSE))
  for (args in list(list(c(32, 6), 16, TRUE), list(c(6, 32), 0, TRUE), list(c(6, 32), 0, FALSE),
                    list(c(6, 32), -3, FALSE), list(c(6, 32), -3, TRUE))) {
    res <- fSpectralFEVD(irf3, irf3[, 1, ], args[[1]], args[[2]], args[[3]])
    expect_equal(dim(res), c(2, 1))
    expect_true(all(is.nan(res)))
  }
  expect_error(fSpectralFEVD(irf3, irf3[, 1, ], 6, 5, FALSE), "Mat::operator(): index out of bounds",
               fixed = TRUE)
  expect_error(fSpectralFEVD(irf3, irf3[, 1, ], 6, 5, TRUE), "Mat::operator(): index out of bounds",
               fixed = TRUE)
  expect_error(fSpectralFEVD(irf3, irf3[, 1, 1:4], c(6, 32), 5, FALSE),
               "Mat::operator(): index out of bounds", fixed = TRUE)
  expect_error(fSpectralFEVD(array(0, c(2, 2, 0)), matrix(0, 2, 0), c(6, 32), 5, FALSE),
               "Mat::operator(): index out of bounds", fixed = TRUE)
  # nothing used: the response matrix is not read
  expect_true(all(is.nan(fSpectralFEVD(irf3, matrix(0, 0, 0), c(6, 32), 0, FALSE))))
})

# ---- Convolution of response polynomials ----

test_that("scalar convolution and the identity polynomial", {
  expect_equal(as.vector(fPolyConvolve(array(c(1, 2), c(1, 1, 2)), array(c(3, 4), c(1, 1, 2)), 3)),
               c(3, 10, 8))
  expect_equal(as.vector(fPolyConvolve(array(c(1, 2), c(1, 1, 2)), array(c(3, 4), c(1, 1, 2)), 1)), 3)
  set.seed(5)
  B <- array(rnorm(2 * 3 * 4), c(2, 3, 4))
  I3 <- array(0, c(2, 2, 3))
  I3[, , 1] <- diag(2)
  out <- fPolyConvolve(I3, B, 6)
  expect_equal(out[, , 1:4], B)
  expect_equal(out[, , 5:6], array(0, c(2, 3, 2)))
  expect_equal(fPolyConvolve(I3, B, 2), B[, , 1:2])
})

test_that("matrix convolution against the definition", {
  set.seed(6)
  A <- array(rnorm(3 * 2 * 4), c(3, 2, 4))
  B <- array(rnorm(2 * 2 * 3), c(2, 2, 3))
  full <- fPolyConvolve(A, B, 6)
  for (h in 0:5) {
    ref <- matrix(0, 3, 2)
    for (i in max(0, h - 2):min(h, 3)) ref <- ref + A[, , i + 1] %*% B[, , h - i + 1]
    expect_equal(full[, , h + 1], ref, tolerance = 1e-13)
  }
  expect_equal(fPolyConvolve(A, B, 3), full[, , 1:3])
  one_a <- fPolyConvolve(A[, , 1, drop = FALSE], B, 3)
  for (h in 1:3) expect_equal(one_a[, , h], A[, , 1] %*% B[, , h])
})

test_that("convolution bounds and dimension errors", {
  A <- array(1, c(2, 2, 2))
  B <- array(1, c(2, 2, 3))
  for (n in c(0, 5, -1)) {
    e <- condition_of(fPolyConvolve(A, B, n))
    expect_s3_class(e, "std::out_of_range")
    expect_equal(conditionMessage(e), "Cube::slices(): indices out of bounds or incorrectly used")
  }
  e <- condition_of(fPolyConvolve(array(1, c(2, 3, 2)), B, 0))
  expect_s3_class(e, "std::logic_error")
  expect_match(conditionMessage(e), "matrix multiplication: incompatible matrix dimensions: 2x3 and 2x2",
               fixed = TRUE)
  expect_error(fPolyConvolve(A, array(0, c(2, 2, 0)), 1),
               "Cube::slices(): indices out of bounds or incorrectly used", fixed = TRUE)
  expect_error(fPolyConvolve(matrix(1, 2, 2), B, 1), "exactly 3 dimensions", fixed = TRUE)
})

test_that("an empty inner dimension gives the zero product", {
  # A_i is J x 0 and B_j is 0 x I: each product is an empty sum, so every coefficient is J x I zeros
  A0 <- array(0, c(300, 0, 200))
  B0 <- array(0, c(0, 300, 2))
  expect_identical(fPolyConvolve(A0, B0, 100), array(0, c(300, 300, 100)))
  cases <- list(c(1, 1, 1, 1, 1), c(2, 3, 2, 3, 4), c(4, 1, 3, 1, 2))  # J, I, f, g, n_out
  for (cs in cases) {
    out <- fPolyConvolve(array(0, c(cs[1], 0, cs[3])), array(0, c(0, cs[2], cs[4])), cs[5])
    expect_identical(out, array(0, c(cs[1], cs[2], cs[5])), info = paste(cs, collapse = " "))
  }
  # an empty block beside a non-empty one is still a dimension mismatch
  e <- condition_of(fPolyConvolve(array(0, c(2, 0, 1)), array(1, c(3, 2, 1)), 1))
  expect_s3_class(e, "std::logic_error")
  expect_match(conditionMessage(e), "incompatible matrix dimensions: 2x0 and 3x2", fixed = TRUE)
})

# ---- Historical decomposition by shock ----

test_that("all parts sum back to the data, for a fitted and for an arbitrary beta", {
  fx <- exog_var_fixture()
  y <- fx$y; T <- nrow(y); p <- 2
  P <- t(chol(fx$fit$sigma))
  set.seed(3)
  other_beta <- fx$fit$beta + matrix(rnorm(length(fx$fit$beta), sd = 0.05), nrow(fx$fit$beta))
  for (beta in list(fx$fit$beta, other_beta)) {
    hd <- fHDShock_cpp(y, beta, P, p, 1, fx$exog)
    expect_named(hd, c("shock", "init", "const", "exo", "endo"))
    expect_equal(dim(hd$shock), c(T, 3, 3))
    expect_equal(dim(hd$exo), c(T, 3, 2))
    rows <- (p + 1):T
    expect_equal(hd$endo[rows, ], y[rows, ], tolerance = 1e-10)
    parts <- hd$init + hd$const + apply(hd$shock, c(1, 2), sum) + apply(hd$exo, c(1, 2), sum)
    expect_equal(parts[rows, ], hd$endo[rows, ], tolerance = 1e-12)
    # deterministic parts against a shock-free simulation of the same coefficients
    det <- deterministic_path_r(y, beta, p, 1, fx$exog)
    expect_equal((hd$init + hd$const + apply(hd$exo, c(1, 2), sum))[rows, ], det[rows, ],
                 tolerance = 1e-10)
  }
})

test_that("shock contributions are moving-average sums of the structural shocks", {
  fx <- fitted_var_fixture(H = 0, T = 60)
  y <- fx$y; T <- nrow(y); p <- 2
  B <- fx$P %*% fGenerateQ(3)  # any nonsingular impact matrix
  hd <- fHDShock_cpp(y, fx$fit$beta, B, p, 1)
  eps <- solve(B, t(fx$fit$residuals))
  wold <- wold_recursion_r(fx$fit$beta, 1, p, T - p - 1)
  for (t in c(p + 1, p + 5, T)) {
    for (j in 1:3) {
      ref <- Reduce(`+`, lapply(0:(t - p - 1), function(h) wold[, , h + 1] %*% B[, j] * eps[j, t - p - h]))
      expect_equal(hd$shock[t, , j], drop(ref), tolerance = 1e-10)
    }
  }
  # identity impact: slice j is driven by equation j's residuals alone
  id <- fHDShock_cpp(y, fx$fit$beta, diag(3), p, 1)
  expect_equal(id$shock[p + 1, , 2], c(0, fx$fit$residuals[1, 2], 0))
})

test_that("pre-sample rows, missing intercept and missing exogenous columns", {
  fx <- fitted_var_fixture(H = 0, T = 40)
  y <- fx$y
  fit1 <- fVAR(y, 1, 0)
  hd1 <- fHDShock_cpp(y, fit1$beta, t(chol(fit1$sigma)), 1, 0)
  expect_equal(hd1$init[1, ], y[1, ])
  expect_false(anyNA(hd1$init))
  for (part in list(hd1$const, hd1$endo, hd1$shock[, , 1], hd1$shock[, , 3])) {
    expect_true(all(is.nan(part[1, ])))
    expect_false(anyNA(part[-1, ]))
  }
  expect_true(all(hd1$const[-1, ] == 0))
  expect_equal(dim(hd1$exo), c(40, 3, 1))
  expect_true(all(hd1$exo == 0))
  hd2 <- fHDShock_cpp(y, fx$fit$beta, fx$P, 2, 1)
  expect_true(all(is.nan(hd2$init[1, ])))
  expect_equal(hd2$init[2, ], y[2, ])
  expect_true(all(is.nan(hd2$endo[1:2, ])))
  expect_equal(fHDShock_cpp(y, fx$fit$beta, fx$P, 2, 1, matrix(0, 40, 0)), hd2)
  # T = p + 1: exactly one decomposed row
  short <- fHDShock_cpp(y[1:3, ], fx$fit$beta, fx$P, 2, 1)
  expect_equal(sum(!is.nan(short$endo[, 1])), 1)
  expect_equal(short$endo[3, ], y[3, ], tolerance = 1e-12)
})

test_that("historical decomposition by shock checks its arguments", {
  fx <- exog_var_fixture(T = 40)
  y <- fx$y; b <- fx$fit$beta
  expect_error(fHDShock_cpp(y, b, matrix(1, 3, 4), 2, 1, fx$exog), "B must be N x N.", fixed = TRUE)
  expect_error(fHDShock_cpp(y, cbind(b, 1), diag(3), 2, 1, fx$exog),
               "beta must have one column per variable.", fixed = TRUE)
  expect_error(fHDShock_cpp(y, rbind(b, 1), diag(3), 2, 1, fx$exog),
               "beta and the VAR design are incompatible.", fixed = TRUE)
  expect_error(fHDShock_cpp(y, b, diag(3), 2, 1, fx$exog[1:30, ]), "Mat::rows()", fixed = TRUE)
  expect_error(fHDShock_cpp(y, b, diag(3), 40, 1, fx$exog), "Mat::rows()", fixed = TRUE)
  expect_error(fHDShock_cpp(y, b, diag(3), 2, 1, as.vector(fx$exog)), "Not a matrix.", fixed = TRUE)
  expect_error(fHDShock_cpp(y, b[1, , drop = FALSE], diag(3), 0, 1), "Mat::rows()", fixed = TRUE)
  expect_error(fHDShock_cpp(y, b[1:4, ], diag(3), 0, 1), "beta and the VAR design are incompatible.",
               fixed = TRUE)
  # a singular impact matrix falls back to the approximate solution; a non-finite one stops
  msg <- capture.output(sing <- fHDShock_cpp(y, b, diag(3)[, c(1, 2, 2)], 2, 1, fx$exog), type = "message")
  expect_match(paste(msg, collapse = ""), "solve(): system is singular", fixed = TRUE)
  expect_gt(max(abs(sing$endo[-(1:2), ] - y[-(1:2), ])), 1e-3)
  nan_B <- diag(3); nan_B[1, 1] <- NaN
  capture.output(e <- condition_of(fHDShock_cpp(y, b, nan_B, 2, 1, fx$exog)), type = "message")
  expect_equal(conditionMessage(e), "The impact matrix B is singular.")
  # extra exogenous rows are ignored
  longer <- rbind(fx$exog, matrix(99, 5, 2))
  expect_equal(fHDShock_cpp(y, b, diag(3), 2, 1, longer), fHDShock_cpp(y, b, diag(3), 2, 1, fx$exog))
})

# ---- Historical decomposition of one series ----

test_that("one series: shocks plus deterministic path give the data, and both decompositions agree", {
  fx <- fitted_var_fixture(H = 0, T = 80)
  y <- fx$y; p <- 2; T <- nrow(y)
  K <- fx$P %*% fGenerateQ(3)
  det <- deterministic_path_r(y, fx$fit$beta, p, 1)
  by_shock <- fHDShock_cpp(y, fx$fit$beta, K, p, 1)
  for (s in 1:3) {
    hd <- fHistDec(y, fx$fit, K, s)
    expect_named(hd, c("histdec", "ystar"))
    expect_equal(dim(hd$histdec), c(T - p, 3))
    expect_equal(dim(hd$ystar), c(T - p, 1))
    expect_equal(rowSums(hd$histdec) + det[(p + 1):T, s], y[(p + 1):T, s], tolerance = 1e-10)
    expect_equal(hd$histdec, by_shock$shock[(p + 1):T, s, ], tolerance = 1e-10)
    expect_equal(hd$ystar[, 1], y[(p + 1):T, s] - mean(y[(p + 1):T, s]), tolerance = 1e-14)
    expect_equal(sum(hd$ystar), 0, tolerance = 1e-12)
    # first row: K(s, j) E(0, j)
    E0 <- solve(K, fx$fit$residuals[1, ])
    expect_equal(hd$histdec[1, ], K[s, ] * E0, tolerance = 1e-12)
  }
  id <- fHistDec(y, fx$fit, diag(3), 2)$histdec
  wold <- wold_recursion_r(fx$fit$beta, 1, p, 3)
  u <- fx$fit$residuals
  expect_equal(id[4, 3], sum(sapply(0:3, function(h) wold[2, 3, h + 1] * u[4 - h, 3])), tolerance = 1e-12)
})

test_that("one series: argument checks, list reading and edge cases", {
  fx <- fitted_var_fixture(H = 0, T = 30)
  y <- fx$y; fit <- fx$fit
  expect_error(fHistDec(y, fit, diag(4), 1), "K must be an N x N matrix (N = number of variables)",
               fixed = TRUE)
  expect_error(fHistDec(y, fit, matrix(1, 3, 4), 1), "K must be an N x N matrix", fixed = TRUE)
  for (bad in c(0, 4, NA)) {
    expect_error(fHistDec(y, fit, diag(3), bad), "series must be between 1 and N (3)", fixed = TRUE)
  }
  expect_error(fHistDec(y, fit[c("beta", "residuals", "p", "c", "n_exog")], diag(3), 1),
               "Index out of bounds: [index='sigma'].", fixed = TRUE)
  expect_error(fHistDec(y, fit[c("beta", "residuals", "sigma", "p", "c")], diag(3), 1),
               "Index out of bounds: [index='n_exog'].", fixed = TRUE)
  expect_error(fHistDec(y, unname(fit), diag(3), 1), "Object was created without names.", fixed = TRUE)
  # T <= p after the solve; residual rows beyond R are ignored; too few fail while summing
  short <- fit; short$p <- 30L
  expect_error(fHistDec(y, short, diag(3), 1), "Mat::submat(): indices out of bounds", fixed = TRUE)
  neg <- fit; neg$p <- -2L
  expect_error(fHistDec(y, neg, diag(3), 1), "Mat::submat(): indices out of bounds", fixed = TRUE)
  more <- fit; more$residuals <- rbind(fit$residuals, 1e6)
  expect_equal(fHistDec(y, more, diag(3), 1), fHistDec(y, fit, diag(3), 1))
  fewer <- fit; fewer$residuals <- fit$residuals[-1, ]
  expect_error(fHistDec(y, fewer, diag(3), 1), "Mat::operator(): index out of bounds", fixed = TRUE)
  # an empty residual matrix is refused before the solve (which would read it out of range)
  none <- fit; none$residuals <- fit$residuals[0, , drop = FALSE]
  expect_error(fHistDec(y, none, diag(3), 1), "Mat::operator(): index out of bounds", fixed = TRUE)
  wrong_cols <- fit; wrong_cols$residuals <- fit$residuals[0, 1:2, drop = FALSE]
  expect_error(fHistDec(y, wrong_cols, diag(3), 1),
               "solve(): number of rows in given matrices must be the same", fixed = TRUE)
  nan_K <- diag(3); nan_K[2, 2] <- NaN
  capture.output(e <- condition_of(fHistDec(y, fit, nan_K, 1)), type = "message")
  expect_equal(conditionMessage(e), "solve(): solution not found")
  one <- fHistDec(y[1:3, ], within(fit, residuals <- residuals[1, , drop = FALSE]), diag(3), 1)
  expect_equal(one$ystar, matrix(0, 1, 1))
})
