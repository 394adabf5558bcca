# The nonlinear design written with base R: sign, cubic or state, with the shock column s (1-based).
nl_design_r <- function(X, s, specification, state = NULL, common = integer(0)) {
  sh <- X[, s]
  if (specification %in% 0:1) {
    terms <- if (specification == 0) cbind(pmax(sh, 0), pmin(sh, 0)) else cbind(sh, sh^3)
    before <- X[, seq_len(s - 1), drop = FALSE]
    after <- X[, setdiff(seq_len(ncol(X)), seq_len(s)), drop = FALSE]
    return(list(D = unname(cbind(1, before, terms, after)), c1 = s + 1, c2 = s + 2))
  }
  inter <- setdiff(seq_len(ncol(X)), common)
  Fs <- state; G <- 1 - state
  m <- length(inter)
  l <- match(s, inter)
  list(D = unname(cbind(Fs, Fs * X[, inter, drop = FALSE], G, G * X[, inter, drop = FALSE],
                        X[, sort(common), drop = FALSE])),
       c1 = 1 + l, c2 = m + 2 + l)
}

nllp_fit_r <- function(Y, design, h, j, lag_total, long_diff = FALSE, y_pre = NA, prewhite = FALSE,
                       rows = NULL) {
  T <- nrow(design$D)
  dep <- lp_dependent_r(Y, T, h, j, long_diff, y_pre)
  if (is.null(rows)) rows <- which(!is.na(dep))
  y <- dep[rows]
  Dr <- design$D[rows, , drop = FALSE]
  fit <- lm(y ~ 0 + Dr)
  L <- min(length(rows) - 1, max(0, lag_total))
  V <- unname(sandwich::NeweyWest(fit, lag = L, prewhite = prewhite, adjust = FALSE))
  b <- unname(coef(fit))
  c1 <- design$c1; c2 <- design$c2
  list(fit = fit, b = b, se = sqrt(diag(V)), b1 = b[c1], b2 = b[c2], se1 = sqrt(V[c1, c1]),
       se2 = sqrt(V[c2, c2]), cov = V[c1, c2], diff = b[c1] - b[c2],
       diff_se = sqrt(V[c1, c1] + V[c2, c2] - 2 * V[c1, c2]), n = length(rows))
}

nllp_data <- function(T, k, n_y, extra = 0, seed = 1) {
  d <- lp_data(T, k, n_y, extra, seed)
  set.seed(seed + 1000)
  d$state <- plogis(as.numeric(stats::filter(rnorm(T), 0.8, method = "recursive")))
  d$Y <- d$Y + 0.5 * c(pmax(d$X[, 1], 0), rep(0, extra))
  d
}

expect_nllp_matches <- function(res, Y, design, H, base, offset, long_diff = FALSE, pre = NULL,
                                prewhite = FALSE, specification = 0, info = "") {
  for (h in 0:H) for (j in seq_len(ncol(Y))) {
    y_pre <- if (is.null(pre)) NA else pre[1, j]
    ref <- nllp_fit_r(Y, design, h, j, base + offset + h, long_diff, y_pre, prewhite)
    inf <- sprintf("%s h %d outcome %d", info, h, j)
    expect_equal(res$irfs[h + 1, j, ], c(ref$b1, ref$b2), tolerance = 1e-10, info = inf)
    expect_equal(res$irfs_se[h + 1, j, ], c(ref$se1, ref$se2), tolerance = 1e-9, info = inf)
    expect_equal(res$irfs_cov[h + 1, j], ref$cov, tolerance = 1e-9, info = inf)
    expect_equal(res$nobs[h + 1, j], ref$n, info = inf)
    if (specification == 1) {
      expect_true(is.nan(res$diff[h + 1, j]) && is.nan(res$diff_se[h + 1, j]), info = inf)
    } else {
      expect_equal(res$diff[h + 1, j], ref$diff, tolerance = 1e-10, info = inf)
      expect_equal(res$diff_se[h + 1, j], ref$diff_se, tolerance = 1e-9, info = inf)
    }
  }
}

test_that("sign, cubic and state designs match lm with sandwich::NeweyWest", {
  skip_if_not_installed("sandwich")
  d <- nllp_data(120, 3, 2, extra = 3, seed = 71)
  Y <- d$Y; Y[1:2, 2] <- NA
  cases <- list(
    list(spec = 0, shock = 0, common = integer(0), H = 3, nrow_y = 123, ld = FALSE),
    list(spec = 1, shock = 1, common = integer(0), H = 2, nrow_y = 120, ld = FALSE),
    list(spec = 2, shock = 0, common = c(2L), H = 3, nrow_y = 120, ld = TRUE),
    list(spec = 2, shock = 1, common = c(2L, 0L), H = 1, nrow_y = 123, ld = FALSE))
  for (k in seq_along(cases)) {
    cs <- cases[[k]]
    Yk <- Y[seq_len(cs$nrow_y), , drop = FALSE]
    design <- nl_design_r(d$X, cs$shock + 1, cs$spec, d$state, cs$common + 1)
    res <- run_nllp(Yk, d$X, cs$H, shock_col = cs$shock, design = cs$spec, state = d$state,
                    common_cols = cs$common, nw_lags_base = 2, lag_offset = -1, long_diff = cs$ld)
    expect_named(res, c("irfs", "irfs_se", "irfs_cov", "diff", "diff_se", "nobs"))
    expect_equal(dim(res$irfs), c(cs$H + 1, 2, 2))
    expect_nllp_matches(res, Yk, design, cs$H, 2, -1, long_diff = cs$ld, specification = cs$spec,
                        info = paste("case", k))
    full <- run_nllp(Yk, d$X, cs$H, shock_col = cs$shock, design = cs$spec, state = d$state,
                     common_cols = cs$common, nw_lags_base = 2, lag_offset = -1, long_diff = cs$ld,
                     return_coefs = TRUE)
    expect_equal(full$irfs_se, res$irfs_se, tolerance = 1e-12)
    for (h in 0:cs$H) for (j in 1:2) {
      ref <- nllp_fit_r(Yk, design, h, j, 1 + h, cs$ld)
      expect_equal(full$betas[[h + 1]][, j], ref$b, tolerance = 1e-10)
      expect_equal(full$ses[[h + 1]][, j], ref$se, tolerance = 1e-9)
      expect_equal(full$ses[[h + 1]][c(design$c1, design$c2), j], full$irfs_se[h + 1, j, ])
    }
  }
})

test_that("prewhitened nonlinear standard errors match NeweyWest(prewhite = TRUE)", {
  skip_if_not_installed("sandwich")
  d <- nllp_data(200, 2, 1, extra = 2, seed = 72)
  design <- nl_design_r(d$X, 1, 0)
  res <- run_nllp(d$Y, d$X, 2, nw_lags_base = 3, prewhiten = TRUE, return_coefs = TRUE)
  for (h in 0:2) {
    ref <- nllp_fit_r(d$Y, design, h, 1, 3 + h)
    expect_lte(score_var_radius(ref$fit), 0.97)
    pw <- nllp_fit_r(d$Y, design, h, 1, 3 + h, prewhite = TRUE)
    expect_equal(res$irfs_se[h + 1, 1, ], c(pw$se1, pw$se2), tolerance = 1e-9)
    expect_equal(res$irfs_cov[h + 1, 1], pw$cov, tolerance = 1e-9)
    expect_equal(res$ses[[h + 1]][, 1], pw$se, tolerance = 1e-9)
  }
})

test_that("the shared, per-horizon and per-group Gram strategies agree", {
  d <- nllp_data(90, 2, 1, extra = 4, seed = 73)
  y1 <- d$Y[, 1]
  y2 <- y1 + rnorm(length(y1)); y2[1:3] <- NA   # a second outcome with its own sample
  for (spec in 0:2) {
    args <- list(X = d$X, H = 4, design = spec, state = d$state, nw_lags_base = 1)
    call <- function(Y) do.call(run_nllp, c(list(Y = Y), args))
    shared <- call(matrix(y1))                          # every horizon on rows 1..90
    grouped_long <- call(cbind(y1, y2))                 # outcomes differ: per group
    per_h <- call(matrix(y1[1:90]))                     # last row moves with h
    grouped_short <- call(cbind(y1, y2)[1:90, ])
    for (el in c("irfs", "irfs_se")) {
      expect_equal(shared[[el]][, 1, ], grouped_long[[el]][, 1, ], tolerance = 1e-10)
      expect_equal(per_h[[el]][, 1, ], grouped_short[[el]][, 1, ], tolerance = 1e-10)
    }
    expect_equal(shared$irfs_cov[, 1], grouped_long$irfs_cov[, 1], tolerance = 1e-10)
    expect_equal(per_h$irfs_cov[, 1], grouped_short$irfs_cov[, 1], tolerance = 1e-10)
    # the per-horizon updates agree with a fresh fit at the shortest horizon
    design <- nl_design_r(d$X, 1, spec, d$state)
    ref <- nllp_fit_r(matrix(y1[1:90]), design, 0, 1, 1)
    expect_equal(per_h$irfs[1, 1, ], c(ref$b1, ref$b2), tolerance = 1e-10)
  }
})

test_that("balanced samples use the same rows at every horizon", {
  d <- nllp_data(60, 2, 2, extra = 3, seed = 74)
  res <- run_nllp(d$Y, d$X, 3, balanced = TRUE)
  expect_equal(res$nobs, matrix(60L, 4, 2))
  design <- nl_design_r(d$X, 1, 0)
  ref <- nllp_fit_r(d$Y, design, 3, 2, 4, rows = 1:60)
  expect_equal(res$irfs[4, 2, ], c(ref$b1, ref$b2), tolerance = 1e-10)
  expect_equal(res$irfs_se[4, 2, ], c(ref$se1, ref$se2), tolerance = 1e-9)
  ld <- run_nllp(d$Y, d$X, 3, balanced = TRUE, long_diff = TRUE)
  expect_equal(ld$nobs, matrix(59L, 4, 2))
  ld_pre <- run_nllp(d$Y, d$X, 3, balanced = TRUE, long_diff = TRUE, Y_pre = matrix(c(0.1, 0.2), 1))
  expect_equal(ld_pre$nobs, matrix(60L, 4, 2))
  ref <- nllp_fit_r(d$Y, design, 2, 1, 3, long_diff = TRUE, y_pre = 0.1, rows = 1:60)
  expect_equal(ld_pre$irfs[3, 1, ], c(ref$b1, ref$b2), tolerance = 1e-10)
  expect_error(run_nllp(d$Y[1:62, ], d$X, 3, balanced = TRUE),
               "fNLLP: balanced = TRUE needs nrow(Y) >= nrow(X) + H.", fixed = TRUE)
  expect_error(run_nllp(d$Y, d$X, .Machine$integer.max, balanced = TRUE),
               "fNLLP: balanced = TRUE needs nrow(Y) >= nrow(X) + H.", fixed = TRUE)
})

test_that("designs without an inverse stop naming the horizon", {
  set.seed(75)
  T <- 50
  s <- abs(rnorm(T))
  Y <- matrix(rnorm(T + 2), T + 2, 1)
  msg <- function(h) sprintf(paste0(
    "fNLLP_cpp: the regression design is rank deficient at horizon %d. The shock coefficients are not ",
    "identified. Drop collinear columns (in the state design the intercept is already split into the ",
    "state and one minus the state, so do not add a constant-like column)."), h)
  expect_error(run_nllp(Y, matrix(s), 2), msg(0), fixed = TRUE)
  state <- plogis(rnorm(T))
  expect_error(run_nllp(Y, cbind(rnorm(T), 1), 2, design = 2, state = state, common_cols = 1L),
               msg(0), fixed = TRUE)
  # a dummy for the last date vanishes from the sample from horizon 1 on (per-horizon Gram)
  x <- rnorm(T)
  expect_error(run_nllp(Y[1:T, , drop = FALSE], cbind(x, c(rep(0, T - 1), 1)), 2), msg(1), fixed = TRUE)
  # and when outcomes differ (per-group inverses)
  Y2 <- cbind(Y[1:T], c(NA, Y[2:T]))
  expect_error(run_nllp(Y2, cbind(x, c(rep(0, T - 1), 1)), 2), msg(1), fixed = TRUE)
})

test_that("fNLLP argument errors come in the documented order", {
  d <- nllp_data(30, 2, 1, seed = 76)
  Y <- d$Y; X <- d$X; st <- d$state
  X_inf <- X; X_inf[2, 2] <- Inf
  Y_na <- Y; Y_na[30, 1] <- NA
  Y_inf <- Y; Y_inf[3, 1] <- Inf
  st_na <- st; st_na[4] <- NA
  cases <- list(
    list(quote(run_nllp(matrix(0, 30, 0), X, 1)), "fNLLP_cpp: Y must have at least one column."),
    list(quote(run_nllp(Y, matrix(0, 30, 0), 1)), "fNLLP_cpp: X must have at least one column."),
    list(quote(run_nllp(Y, X, -1)), "fNLLP_cpp: H must be non-negative."),
    list(quote(run_nllp(Y, X, 1, nw_lags_base = -1)), "fNLLP_cpp: nw_lags_base must be non-negative."),
    list(quote(run_nllp(Y, X_inf, 1)), "fNLLP_cpp: X must be finite (no NA/NaN/Inf)."),
    list(quote(run_nllp(Y_na, X, 0, balanced = TRUE)),
         "fNLLP_cpp: with balanced = TRUE, Y must be finite (no NA/NaN/Inf)."),
    list(quote(run_nllp(Y_inf, X, 1)), "fNLLP_cpp: Y must not contain Inf (NA marks a missing outcome)."),
    list(quote(run_nllp(Y, X, 1, design = 2, state = st_na)),
         "fNLLP_cpp: state must be finite (no NA/NaN/Inf)."),
    list(quote(run_nllp(Y, X, 1, common_cols = c(1L, -1L))),
         "fNLLP_cpp: common_cols must be non-negative (0-indexed)."),
    list(quote(run_nllp(Y, X, 1, common_cols = NA_integer_)),
         "fNLLP_cpp: common_cols must be non-negative (0-indexed)."),
    list(quote(run_nllp(Y, X, 1, Y_pre = matrix(Inf))),
         "fNLLP_cpp: Y_pre must not contain Inf (or NA with balanced = TRUE)."),
    list(quote(run_nllp(Y, X, 0, balanced = TRUE, Y_pre = matrix(NA_real_))),
         "fNLLP_cpp: Y_pre must not contain Inf (or NA with balanced = TRUE)."),
    list(quote(run_nllp(Y, X, 1, design = 3)),
         "fNLLP: specification must be 0 (sign), 1 (cubic) or 2 (state)."),
    list(quote(run_nllp(Y, X, 1, shock_col = 2)), "fNLLP: shock_col must index a column of X."),
    list(quote(run_nllp(Y[1:29, , drop = FALSE], X, 1)), "fNLLP: Y must have at least as many rows as X."),
    list(quote(run_nllp(Y, X, 1, design = 2, state = st[-1])),
         "fNLLP: state must have nrow(X) elements."),
    list(quote(run_nllp(Y, X, 1, design = 2, state = st, common_cols = 2L)),
         "fNLLP: common_cols must index columns of X."),
    list(quote(run_nllp(Y, X, 1, design = 2, state = st, common_cols = 0L)),
         "fNLLP: the shock cannot be a common column."),
    list(quote(run_nllp(Y, X, 1, long_diff = TRUE, Y_pre = matrix(1, 1, 3))),
         "fNLLP: Y_pre must be a 1 x ncol(Y) matrix, or empty."),
    list(quote(run_nllp(Y[1:4, , drop = FALSE], X[1:4, ], 0, balanced = TRUE)),
         "fNLLP: not enough observations for the largest horizon."),
    list(quote(run_nllp(Y[1:5, , drop = FALSE], X[1:5, ], 0, balanced = TRUE, long_diff = TRUE)),
         "fNLLP: not enough observations for the largest horizon."),
    list(quote(run_nllp(Y, X, 26)),
         "fNLLP: not enough observations for outcome column 1 at horizon 26 (4 rows for 4 design columns)."),
    list(quote(run_nllp(Y, X, .Machine$integer.max)),
         "fNLLP: not enough observations for outcome column 1 at horizon 26 (4 rows for 4 design columns)."),
    # an X without rows is refused by the sample checks, before any design is built
    list(quote(run_nllp(Y, X[0, ], 1)),
         "fNLLP: not enough observations for outcome column 1 at horizon 0 (0 rows for 4 design columns)."),
    list(quote(run_nllp(Y, X[0, ], 1, balanced = TRUE)), "fNLLP: not enough observations for the largest horizon."),
    list(quote(run_nllp(Y, X[0, ], 1, design = 2, state = numeric(0), common_cols = 1L)),
         "fNLLP: not enough observations for outcome column 1 at horizon 0 (0 rows for 5 design columns)."))
  for (case in cases) {
    e <- condition_of(eval(case[[1]]))
    expect_false(is.null(e), info = deparse(case[[1]]))
    expect_equal(conditionMessage(e), case[[2]], info = deparse(case[[1]]))
  }
  # the state and common columns are read only by the state design
  expect_silent(run_nllp(Y, X, 1, state = numeric(0), common_cols = 5L))
  expect_silent(run_nllp(Y[1:6, , drop = FALSE], X[1:6, ], 0, balanced = TRUE, long_diff = TRUE))
})

test_that("fNLLP does not depend on the thread count and caps threads at H + 1", {
  d <- nllp_data(100, 3, 3, extra = 2, seed = 77)
  Y <- d$Y; Y[1:2, 2] <- NA
  for (pw in c(FALSE, TRUE)) {
    a <- run_nllp(Y, d$X, 5, design = 2, state = d$state, common_cols = 2L, prewhiten = pw,
                  return_coefs = TRUE, nthreads = 1)
    b <- run_nllp(Y, d$X, 5, design = 2, state = d$state, common_cols = 2L, prewhiten = pw,
                  return_coefs = TRUE, nthreads = 8)
    expect_identical(a, b)
  }
  out <- capture.output(invisible(run_nllp(Y, d$X, 1, nthreads = 8, verbose = TRUE)))
  expect_identical(out, "fNLLP: using 1 thread(s) for parallel horizon loop...")  # too little work for a team
})

test_that("an outcome the design fits exactly is NaN in every statistic, with one warning", {
  text <- function(n) no_variation_warning("fNLLP_cpp", n)
  set.seed(21)
  T <- 70
  X <- matrix(rnorm(2 * T), T, 2)
  noisy <- cumsum(rnorm(T + 2))
  Y <- cbind(5.1, noisy)
  state <- plogis(rnorm(T))
  for (design in 0:2) {
    args <- list(X = X, H = 2, design = design, state = if (design == 2) state else numeric(0),
                 common_cols = if (design == 2) 1L else integer(0))
    expect_warning(res <- do.call(run_nllp, c(list(Y = Y), args)), text(3), fixed = TRUE)
    one <- do.call(run_nllp, c(list(Y = matrix(noisy)), args))
    expect_true(all(is.nan(res$irfs[, 1, ])) && all(is.nan(res$irfs_se[, 1, ])))
    expect_true(all(is.nan(res$irfs_cov[, 1])) && all(is.nan(res$diff[, 1])) && all(is.nan(res$diff_se[, 1])))
    for (m in c("irfs", "irfs_se")) expect_identical(res[[m]][, 2, ], one[[m]][, 1, ], info = m)
    for (m in c("irfs_cov", "diff", "diff_se")) expect_identical(res[[m]][, 2], one[[m]][, 1], info = m)
  }
  expect_warning(res <- run_nllp(Y, X, 1, return_coefs = TRUE), text(2), fixed = TRUE)
  expect_true(all(is.nan(res$betas[[1]][, 1])) && all(is.nan(res$ses[[2]][, 1])))
  expect_true(all(is.finite(res$betas[[2]][, 2])))
})
