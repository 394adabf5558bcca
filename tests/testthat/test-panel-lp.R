# Panel local projections against lm with fixed-effect dummies and sandwich::vcovCL.

balanced_panel <- function() panel_data(12, 10, seed = 3)

# Units observed over shifting windows that overlap only a little (a weakly connected chain of unit
# and time effects), outcome in large units, shock in small ones.
weak_panel <- function() {
  n_units <- 32
  d <- panel_data(n_units, 90, seed = 8, start = 1 + 10 * ((seq_len(n_units) - 1) %/% 4),
                  len = rep(c(12, 13, 14, 12), length.out = n_units), y_scale = 1e4, x_scale = 1e-3)
  d[-c(4, 17, 30), ]  # gaps inside units
}

test_that("panel LP matches lm with dummies and vcovCL, one-way and two-way, HC0 and CR1", {
  skip_if_not_installed("sandwich")
  cases <- list(
    list(panel = "balanced", fe = c("i", "t"), p_max = 2, H = 3, cumulative = FALSE, controls = "w",
         states = "s", shocks = c("x", "x2")),
    list(panel = "balanced", fe = "i", p_max = 1, H = 2, cumulative = TRUE, controls = character(0),
         states = c("s", "w"), shocks = "x"),
    list(panel = "balanced", fe = character(0), p_max = 0, H = 1, cumulative = FALSE,
         controls = "w", states = "s", shocks = "x"),
    list(panel = "weak", fe = c("i", "t"), p_max = 1, H = 2, cumulative = FALSE, controls = "w",
         states = "s", shocks = "x"))
  n_negative <- 0
  for (cs in cases) {
    d <- if (cs$panel == "balanced") balanced_panel() else weak_panel()
    se_tol <- if (cs$panel == "weak") 1e-5 else 1e-8
    for (cluster in 0:2) for (ssc in 0:1) {
      res <- suppressWarnings(run_panel(d, cs$H, cs$p_max, cs$fe, cs$shocks, cs$states, ssc, cluster,
                                        cs$cumulative, cs$controls))
      for (h in 0:cs$H) {
        info <- sprintf("%s panel, fe %s, cluster %d, ssc %d, h %d", cs$panel,
                        paste(cs$fe, collapse = "+"), cluster, ssc, h)
        pf <- panel_fit_r(d, h, cs$p_max, cs$fe, cs$shocks, cs$states, cs$cumulative, cs$controls)
        N <- nrow(pf$data)
        expect_equal(res$nobs[h + 1], N, info = info)
        G <- c(length(unique(pf$data$t)), length(unique(pf$data$i)))
        Vu <- panel_vcov_r(pf, "i")
        Vt <- panel_vcov_r(pf, "t")
        Vp <- panel_vcov_r(pf, "pair")
        if (ssc == 0) {
          V <- switch(cluster + 1, Vt, Vu, panel_vcov_r(pf, c("i", "t")))
          if (cluster == 2) expect_equal(V, Vu + Vt - Vp, tolerance = 1e-10)
          df <- Inf
        } else {
          # Fixed effects nested in the clusters do not count as parameters.
          L <- c(i = length(unique(pf$data$i)), t = length(unique(pf$data$t)))
          nested <- switch(cluster + 1, "t", "i", c("i", "t"))
          K <- pf$p + 1 + sum(L[setdiff(cs$fe, nested)] - 1)
          f <- function(g) (N - 1) / (N - K) * g / (g - 1)
          if (cluster < 2) {
            # vcovCL's HC1 counts every lm coefficient: rescale its (N - 1)/(N - K) to ours.
            V <- panel_vcov_r(pf, if (cluster == 0) "t" else "i", type = "HC1", cadjust = TRUE) *
              (N - length(coef(pf$fit))) / (N - K)
            df <- G[cluster + 1] - 1
          } else {
            V <- f(G[2]) * Vu + f(G[1]) * Vt - f(max(G)) * Vp
            df <- min(G) - 1
          }
        }
        # A two-way variance need not be positive: such coefficients are NaN and the horizon has status 4.
        ok <- cluster < 2 | diag(V) > 0
        n_negative <- n_negative + sum(!ok)
        V[!ok, ] <- 0
        expect_equal(res$status[h + 1], if (all(ok)) 0L else 4L, info = info)
        expect_true(all(is.nan(c(res$estimate[h + 1, !ok], res$SE[h + 1, !ok], res$df[h + 1, !ok]))), info = info)
        expect_equal(res$estimate[h + 1, ok], pf$coef[seq_len(pf$k)][ok], tolerance = 1e-8, info = info)
        expect_equal(res$SE[h + 1, ok], unname(sqrt(diag(V)))[ok], tolerance = se_tol, info = info)
        expect_equal(res$df[h + 1, ok], rep(df, sum(ok)), info = info)
      }
    }
  }
  # the two-way cases above include coefficients whose two-way variance is negative
  expect_gt(n_negative, 0)
})

test_that("result shapes and types", {
  d <- balanced_panel()
  res <- run_panel(d, 2, 1, c("i", "t"), shocks = c("x", "x2"), states = c("s", "w"))
  expect_named(res, c("estimate", "SE", "df", "status", "converged", "nobs"))
  for (m in c("estimate", "SE", "df")) expect_equal(dim(res[[m]]), c(3L, 4L))
  for (m in c("status", "converged", "nobs")) {
    expect_true(is.integer(res[[m]]))
    expect_equal(dim(res[[m]]), c(3L, 1L))
  }
})

# Imbens-Kolesar written out: per time cluster the state-weighted regressor means b_g, M = I - b P b',
# clusters scaled by sqrt(|M_gg|), degrees of freedom from the eigenvalues of A'A.
ik_r <- function(X, u, state, time, j) {
  B <- solve(crossprod(X))
  S <- X * u
  C <- rowsum(S, time)
  cl <- sort(unique(time))
  b <- t(sapply(cl, function(g) {
    r <- time == g
    wg <- sum(state[r]^2)
    v <- colSums(state[r] * X[r, , drop = FALSE])
    if (wg != 0) v / wg else v
  }))
  if (ncol(X) == 1) b <- t(b)
  P <- solve(crossprod(b))
  M <- diag(length(cl)) - b %*% P %*% t(b)
  q <- pmax(sqrt(abs(diag(M))), 1e-14)
  V <- B %*% crossprod(C / q) %*% B
  A <- sweep(M, 2, drop(b %*% P[, j]) / q, `*`)
  lam <- eigen(crossprod(A), symmetric = TRUE, only.values = TRUE)$values
  c(se = sqrt(V[j, j]), df = sum(lam)^2 / sum(lam^2))
}

test_that("Imbens-Kolesar standard errors and degrees of freedom match a direct computation", {
  d <- panel_data(8, 20, seed = 21)
  res <- run_panel(d, 2, 1, "i", shocks = c("x", "x2"), states = c("s", "w"), ssc = 2, cluster = 0)
  for (h in 0:2) {
    pf <- panel_fit_r(d, h, 1, "i", c("x", "x2"), c("s", "w"))
    # Unit-demeaned regressors and residuals, as the regression sees them.
    Xd <- qr.resid(qr(model.matrix(~ factor(i), pf$data)), model.matrix(pf$fit)[, grep("^R", names(coef(pf$fit)))])
    u <- residuals(pf$fit)
    state <- as.matrix(d[pf$rows, c("s", "w")])
    for (j in 1:4) {
      ref <- ik_r(Xd, u, state[, (j - 1) %% 2 + 1], pf$data$t, j)
      info <- sprintf("h %d, coefficient %d", h, j)
      expect_equal(res$SE[h + 1, j], unname(ref["se"]), tolerance = 1e-8, info = info)
      expect_equal(res$df[h + 1, j], unname(ref["df"]), tolerance = 1e-8, info = info)
    }
  }
})

test_that("Imbens-Kolesar agrees with clubSandwich's CR2 and Satterthwaite degrees of freedom", {
  skip_if_not_installed("clubSandwich")
  # Reduced case: an aggregate shock, a constant state, equal clusters, no fixed effects or lags.
  set.seed(4)
  d <- expand.grid(i = 1:6, t = 1:10)
  z <- rnorm(10)
  d$x <- z[d$t]
  d$s <- 1
  d$y <- 0.5 * d$x + rnorm(10)[d$t] + rnorm(nrow(d))
  res <- run_panel(d, 0, 0, ssc = 2, cluster = 0)
  fit <- lm(y ~ 0 + x, d)
  ct <- clubSandwich::coef_test(fit, vcov = "CR2", cluster = d$t, test = "Satterthwaite")
  expect_equal(res$SE[1, 1], ct$SE[1], tolerance = 1e-8)
  expect_equal(res$df[1, 1], ct$df_Satt[1], tolerance = 1e-8)
})

test_that("Imbens-Kolesar with time effects: a state constant within periods leaves the uncorrected errors", {
  # Time effects make the demeaned regressors sum to zero within every period, so for a state constant
  # within periods every b_g is zero: M = I, A = 0, the time-clustered standard error without correction
  # and infinite degrees of freedom, whatever the units of the data.
  set.seed(202); d0 <- expand.grid(t = 1:24, i = 1:40); n <- nrow(d0); d0$x <- rnorm(n); d0$w <- rnorm(n)
  d0$y <- rnorm(40)[d0$i] + rnorm(24)[d0$t] + 0.6 * d0$x + 0.3 * d0$w + rnorm(n)
  g <- function(sw, ssc) fLPPanel_cpp(matrix(d0$y), matrix(1, n), matrix(d0$x), matrix(d0$w * sw),
                                     cbind(d0$i, d0$t), d0$i, d0$t, 1, 0, ssc, FALSE, 0, 1, FALSE)
  plain <- g(1, 0)
  for (sw in c(1, 1e6)) {
    ik <- g(sw, 2)
    expect_equal(as.vector(ik$df), c(Inf, Inf), info = sw)
    expect_equal(ik$SE, plain$SE, tolerance = 1e-10, info = sw)
  }

  # The same on an unbalanced panel with gaps, beside a second state constant within periods (t > 12),
  # with lags of the outcome and of the interactions, in the outcome's units and x 1e4, with the effects
  # in either order. A state that varies within periods keeps the correction written out (ik_r) on
  # the rows and demeaned regressors of lm with unit and period dummies.
  d <- panel_data(30, 24, seed = 33, start = rep(1:3, 10), len = rep(c(22, 21, 20), 10))
  d <- d[-seq(5, nrow(d), by = 11), ]
  d$one <- 1
  d$late <- as.numeric(d$t > 12)
  shocks <- c("x", "x2")
  for (fe in list(c("i", "t"), c("t", "i"))) for (scale in c(1, 1e4)) {
    info <- sprintf("effects %s, outcome x %g", paste(fe, collapse = "+"), scale)
    dy <- transform(d, y = y * scale)
    args <- list(d = dy, H = 2, p_max = 1, fe = fe, shocks = shocks, states = c("one", "late", "s"),
                 cluster = 0, controls = "w")
    ik <- do.call(run_panel, c(args, ssc = 2))
    plain <- do.call(run_panel, c(args, ssc = 0))
    expect_equal(as.vector(ik$status), rep(0L, 3), info = info)
    constant <- rep(c(TRUE, TRUE, FALSE), length(shocks))  # interactions with "one" and "late"
    expect_true(all(ik$df[, constant] == Inf), info = info)
    expect_equal(ik$SE[, constant], plain$SE[, constant], tolerance = 1e-10, info = info)
    for (h in 0:2) {
      pf <- panel_fit_r(dy, h, 1, fe, shocks, c("one", "late", "s"), controls = "w")
      R <- model.matrix(pf$fit)[, grep("^R", names(coef(pf$fit)))]
      Xd <- qr.resid(qr(model.matrix(~ factor(i) + factor(t), pf$data)), R)
      for (j in which(!constant)) {
        ref <- ik_r(Xd, residuals(pf$fit), d$s[pf$rows], pf$data$t, j)
        expect_equal(ik$SE[h + 1, j], unname(ref["se"]), tolerance = 1e-8, info = paste(info, h, j))
        expect_equal(ik$df[h + 1, j], unname(ref["df"]), tolerance = 1e-8, info = paste(info, h, j))
        expect_lt(ik$df[h + 1, j], 29)
      }
    }
  }
})

test_that("regressor blocks: no lags at horizon 0, min(h, p_max) lags after", {
  # Rows lost to lags tell how many lags enter: a balanced panel of 10 periods, p_max = 2.
  d <- balanced_panel()
  res <- run_panel(d, 4, 2, "i")
  expect_equal(as.vector(res$nobs), 12L * c(10, 9 - 1, 8 - 2, 7 - 2, 6 - 2))
  # With p_max = 0 nothing but the interactions enters at any horizon.
  res0 <- run_panel(d, 3, 0, "i")
  expect_equal(as.vector(res0$nobs), 12L * (10:7))
})

test_that("horizons that cannot be estimated are NaN with a counted status", {
  # One complete row per unit at h = 15 (20 periods, p_max = 4): unit effects absorb everything. At
  # h = 14 two rows per unit remain for 6 unit effects and 9 regressors: fewer rows than parameters.
  d <- panel_data(6, 20, seed = 5)
  expect_warning(res <- run_panel(d, 15, 4, "i", cluster = 1),
                 "fLPPanel: 2 horizon(s) could not be estimated", fixed = TRUE)
  expect_equal(as.vector(res$status), c(rep(0L, 14), 3L, 3L))
  expect_equal(as.vector(res$nobs[15:16]), c(12L, 6L))
  expect_true(all(is.nan(c(res$estimate[15:16, ], res$SE[15:16, ], res$df[15:16, ]))))
  # No residual degree of freedom: 6 rows, 2 unit effects and 4 regressors fit exactly.
  d3 <- panel_data(2, 3, seed = 6)
  d3$z <- rnorm(6)
  expect_warning(r3 <- run_panel(d3, 0, 0, "i", shocks = c("x", "x2", "w", "z"), cluster = 1),
                 "could not be estimated")
  expect_equal(r3$status[1], 3L)
  # One time cluster: a time-clustered variance cannot be formed.
  d1 <- panel_data(5, 4, seed = 7)
  expect_warning(r1 <- run_panel(d1, 3, 0, cluster = 0),
                 "fLPPanel: 1 horizon(s) had fewer than two clusters or a non-positive two-way variance; estimates set to NA.",
                 fixed = TRUE)
  expect_equal(r1$status[4], 4L)
  expect_true(all(is.nan(c(r1$estimate[4, ], r1$SE[4, ], r1$df[4, ]))))
  expect_equal(r1$status[1:3], rep(0L, 3))
})

test_that("an absorbed regressor gets NaN while the others match lm without it", {
  d <- balanced_panel()
  d$unit_level <- rnorm(12)[d$i]  # constant within units: absorbed by unit effects
  d$one <- 1
  res <- run_panel(d, 1, 0, "i", shocks = c("x", "unit_level"), states = "one", controls = "unit_level",
                   cluster = 1)
  expect_true(all(is.nan(res$estimate[, 2])) && all(is.nan(res$SE[, 2])))
  expect_equal(res$status[1:2], c(0L, 0L))
  for (h in 0:1) {
    pf <- panel_fit_r(d, h, 0, "i", states = "one")
    expect_equal(res$estimate[h + 1, 1], pf$coef[1], tolerance = 1e-8)
    expect_equal(res$SE[h + 1, 1], sqrt(panel_vcov_r(pf, "i")[1, 1]), tolerance = 1e-8)
  }
  # Every interaction absorbed: the horizon is not estimable.
  expect_warning(r2 <- run_panel(d, 0, 0, "i", shocks = "unit_level", states = "one", cluster = 1),
                 "could not be estimated")
  expect_equal(r2$status[1], 3L)
})

test_that("horizons without complete rows warn once with their count", {
  d <- panel_data(4, 6, seed = 9)
  expect_warning(res <- run_panel(d, 10, 0, cluster = 1),
                 "fLPPanel: 5 horizon(s) had no complete observations; estimates set to NA.", fixed = TRUE)
  expect_equal(as.vector(res$nobs[7:11]), rep(0L, 5))
  expect_equal(as.vector(res$status), rep(0:1, c(6, 5)))
  expect_equal(as.vector(res$converged), rep(1L, 11))
  expect_true(all(is.nan(res$estimate[7:11, ])))
  # the warning goes through R's condition system: an error under options(warn = 2)
  old <- options(warn = 2)
  on.exit(options(old))
  expect_error(run_panel(d, 10, 0, cluster = 1), "no complete observations")
})

test_that("argument errors", {
  d <- balanced_panel()
  n <- nrow(d)
  y <- matrix(d$y)
  s <- matrix(d$s)
  x <- matrix(d$x)
  W0 <- matrix(0, 0, 0)
  FE <- matrix(as.integer(d$i))
  i <- as.integer(d$i)
  t <- as.integer(d$t)
  call <- function(y = matrix(d$y), s = matrix(d$s), X = matrix(d$x), W = W0, FE = matrix(0L, 0, 0),
                   ii = i, tt = t, H = 1, p = 0, ssc = 0, cl = 0)
    fLPPanel_cpp(y, s, X, W, FE, ii, tt, H, p, ssc, FALSE, cl, 1, FALSE)
  cases <- list(
    list(quote(call(y = matrix(0, 0, 1))), "fLPPanel_cpp: y is empty."),
    list(quote(call(y = matrix(0, n, 0))), "fLPPanel_cpp: y must have at least one column."),
    list(quote(call(s = s[-1, , drop = FALSE])), "fLPPanel_cpp: y, s, X, W, FE, i_index, t_index row counts must match."),
    list(quote(call(W = matrix(1, 3, 1))), "fLPPanel_cpp: y, s, X, W, FE, i_index, t_index row counts must match."),
    list(quote(call(tt = t[-1])), "fLPPanel_cpp: y, s, X, W, FE, i_index, t_index row counts must match."),
    list(quote(call(H = -1)), "fLPPanel_cpp: H and p_max must be non-negative."),
    list(quote(call(p = -1)), "fLPPanel_cpp: H and p_max must be non-negative."),
    list(quote(call(cl = 3)), "fLPPanel_cpp: cluster_mode must be 0 (time), 1 (unit), or 2 (unit + time)."),
    list(quote(call(ssc = 3)), "fLPPanel_cpp: ssc_mode must be 0 (none), 1 (CR1) or 2 (IK)."),
    list(quote(call(ssc = -1)), "fLPPanel_cpp: ssc_mode must be 0 (none), 1 (CR1) or 2 (IK)."),
    list(quote(call(ssc = 2, cl = 2)), "fLPPanel_cpp: ssc_mode = 2 (IK) is available only with time clustering."),
    list(quote(call(ii = replace(i, 3, NA))), "fLPPanel_cpp: i_index, t_index and FE must not contain NA."),
    list(quote(call(tt = replace(t, 5, NA))), "fLPPanel_cpp: i_index, t_index and FE must not contain NA."),
    list(quote(call(FE = replace(FE, 2, NA))), "fLPPanel_cpp: i_index, t_index and FE must not contain NA."),
    list(quote(call(H = .Machine$integer.max, s = cbind(s, s, s))),
         "fLPPanel_cpp: H is too large: (H + 1) * ncol(s) * ncol(X) must not exceed 4294967295."))
  for (cs in cases) {
    e <- condition_of(eval(cs[[1]]))
    expect_s3_class(e, "Rcpp::exception")
    expect_equal(conditionMessage(e), cs[[2]], info = deparse(cs[[1]]))
  }
  # NA time codes given as doubles arrive as NA too, and extreme codes do not overflow the shifts.
  e <- condition_of(call(tt = replace(as.numeric(t), 1, NA)))
  expect_equal(conditionMessage(e), "fLPPanel_cpp: i_index, t_index and FE must not contain NA.")
  big <- (.Machine$integer.max - 10L) + t
  res <- call(tt = big, H = 2)
  expect_equal(res$estimate, call(H = 2)$estimate)
  # W and FE without columns are accepted whatever their row count.
  expect_silent(call(W = matrix(0, 5, 0), FE = matrix(0L, 7, 0)))
})

test_that("results do not depend on the thread count or the row order", {
  d <- panel_data(40, 25, seed = 12)
  d <- d[-seq(3, nrow(d), by = 7), ]
  args <- list(H = 6, p_max = 2, fe = c("i", "t"), shocks = c("x", "x2"), states = c("s", "w"),
               controls = "w")
  for (cl in 0:2) {
    one <- do.call(run_panel, c(list(d = d, cluster = cl, ssc = 1, nthreads = 1), args))
    for (nt in c(2, 8)) {
      expect_identical(do.call(run_panel, c(list(d = d, cluster = cl, ssc = 1, nthreads = nt), args)), one)
    }
    shuffled <- d[sample(nrow(d)), ]
    res <- do.call(run_panel, c(list(d = shuffled, cluster = cl, ssc = 1, nthreads = 8), args))
    expect_equal(res, one, tolerance = 1e-10)
  }
})

test_that("verbose prints the thread count used: the calling thread alone for a small panel", {
  d <- panel_data(30, 20, seed = 2)
  expect_output(run_panel(d, 1, 0, "i", nthreads = 4, verbose = TRUE),
                "fLPPanel: using 1 thread(s) for parallel horizon loop...", fixed = TRUE)
  expect_output(run_panel(d, 5, 0, "i", nthreads = 4, verbose = TRUE),
                "fLPPanel: using 1 thread(s) for parallel horizon loop...", fixed = TRUE)
  expect_silent(run_panel(d, 1, 0, "i", nthreads = 4, verbose = FALSE))
})

test_that("a fit without residual variation is NaN with status 6, not an estimate", {
  skip_if_not_installed("sandwich")
  text <- paste("fLPPanel: 1 horizon(s) had no residual variation: the fit is exact (no residual degrees of",
                "freedom) or a clustered variance vanishes by construction; estimates set to NA.")
  # Three fixed-effect dimensions on a 3 x 3 Latin square: 7 effects and 2 regressors fit 9 rows
  # exactly, while the rank count of the first two dimensions leaves 2 residual degrees of freedom.
  set.seed(3)
  d <- expand.grid(t = 1:3, i = 1:3)
  d$g <- (d$i + d$t) %% 3 + 1L
  d$y <- rnorm(9)
  d$x <- rnorm(9)
  d$w <- rnorm(9)
  d$s <- 1
  expect_equal(lm(y ~ x + w + factor(i) + factor(t) + factor(g), d)$df.residual, 0)
  for (cl in 0:2) {
    expect_warning(r <- run_panel(d, 0, 0, c("i", "t", "g"), cluster = cl, controls = "w"), text, fixed = TRUE)
    expect_equal(c(r$status, r$nobs, r$converged), c(6L, 9L, 1L), info = cl)
    expect_true(all(is.nan(c(r$estimate, r$SE, r$df))), info = cl)
  }
  # Unit effects clustered by time with two periods left at the last horizon: within each unit the
  # demeaned regressor and residual of one period are minus those of the other, so both time clusters
  # have the same score sum, and the normal equations make the two sum to zero.
  p <- panel_data(6, 5, seed = 1)
  pf <- panel_fit_r(p, 3, 0, "i")
  expect_equal(length(unique(pf$data$t)), 2L)
  expect_lt(abs(panel_vcov_r(pf, "t")[1, 1]), 1e-12 * vcov(pf$fit)["R", "R"])
  for (ssc in 0:2) {
    expect_warning(r <- run_panel(p, 3, 0, "i", ssc = ssc, cluster = 0), text, fixed = TRUE)
    expect_equal(as.vector(r$status), c(0L, 0L, 0L, 6L), info = ssc)
    expect_equal(r$nobs[4], 12L)
    expect_true(all(is.nan(c(r$estimate[4, ], r$SE[4, ], r$df[4, ]))), info = ssc)
    expect_true(all(r$SE[1:3, ] > 0), info = ssc)
  }
  # the horizons before keep the estimates and standard errors of lm and vcovCL
  r <- suppressWarnings(run_panel(p, 3, 0, "i", cluster = 0))
  for (h in 0:2) {
    pf <- panel_fit_r(p, h, 0, "i")
    expect_equal(r$estimate[h + 1, 1], pf$coef[1], tolerance = 1e-10)
    expect_equal(r$SE[h + 1, 1], sqrt(panel_vcov_r(pf, "t")[1, 1]), tolerance = 1e-10)
  }
  # the warning goes through R's condition system
  old <- options(warn = 2)
  on.exit(options(old))
  expect_error(run_panel(p, 3, 0, "i", cluster = 0), "no residual variation")
})

test_that("a fit that is only very good is estimated as lm and vcovCL give it", {
  skip_if_not_installed("sandwich")
  # The outcome is 1e9 times the interaction plus noise of unit scale: the residuals are about 1e-9 of
  # the demeaned outcome in norm, far above rounding. Without effects, with unit effects and with both
  # effects on a balanced panel the effects are removed exactly, and the fit is estimated.
  d <- panel_data(20, 10, seed = 4)
  set.seed(4)
  d$y <- 1e9 * d$x * d$s + rnorm(nrow(d))
  fes <- list(character(0), "i", c("i", "t"))
  for (fe in fes) for (cluster in 0:1) {
    info <- sprintf("fe %s, cluster %d", paste(fe, collapse = "+"), cluster)
    r <- run_panel(d, 1, 0, fe, cluster = cluster)
    expect_equal(as.vector(r$status), c(0L, 0L), info = info)
    for (h in 0:1) {
      pf <- panel_fit_r(d, h, 0, fe)
      se <- sqrt(panel_vcov_r(pf, if (cluster == 0) "t" else "i")[1, 1])
      # the coefficient is near 1e9 (for h = 0) with a standard error near 0.03: both agree far inside it
      expect_lt(abs(r$estimate[h + 1, 1] - pf$coef[1]), 1e-4 * se)
      expect_equal(r$SE[h + 1, 1], se, tolerance = 1e-5, info = info)
    }
  }
  # The same with the shock as the state and a unit shock, clustered by unit with CR1: the regression of
  # the noise alone (y - 1e9 x, exact in floating point to rounding) gives the coefficient less 1e9.
  set.seed(4)
  n <- 200
  i <- rep(1:20, each = 10)
  t <- rep(1:10, 20)
  x <- rnorm(n)
  y <- 1e9 * x + rnorm(n)
  r <- fLPPanel_cpp(matrix(y), matrix(x), matrix(1, n, 1), matrix(0, n, 0), cbind(i), i, t, 0L, 0L, 1L, FALSE,
                    1L, 1L, FALSE)
  noise_fit <- lm(I(y - 1e9 * x) ~ x + factor(i))
  se <- sqrt(sandwich::vcovCL(noise_fit, cluster = i, type = "HC0", cadjust = FALSE)["x", "x"] *
               (n - 1) / (n - 2) * 20 / 19)
  expect_equal(c(r$status, r$nobs), c(0L, n))
  expect_lt(abs(r$estimate[1, 1] - 1e9 - coef(noise_fit)[["x"]]), 1e-4 * se)
  expect_equal(r$SE[1, 1], se, tolerance = 1e-5)
  expect_equal(r$df[1, 1], 19)
  # Unit and time effects on a weakly connected panel, demeaned by iterations that stop at their own
  # tolerance: an outcome that the effects and the interaction explain exactly has status 6, and noise
  # of 1e-6 is estimated.
  n_units <- 32
  w <- panel_data(n_units, 90, seed = 8, start = 1 + 10 * ((seq_len(n_units) - 1) %/% 4),
                  len = rep(c(12, 13, 14, 12), length.out = n_units))
  w <- w[-c(4, 17, 30), ]
  set.seed(2)
  w$y <- rnorm(n_units)[w$i] + rnorm(90)[w$t] + 0.8 * w$x * w$s
  r <- suppressWarnings(run_panel(w, 0, 0, c("i", "t")))
  expect_equal(c(r$status, r$converged), c(6L, 1L))
  expect_true(is.nan(r$estimate[1, 1]))
  w$y <- w$y + 1e-6 * rnorm(nrow(w))
  r <- run_panel(w, 0, 0, c("i", "t"))
  pf <- panel_fit_r(w, 0, 0, c("i", "t"))
  expect_equal(r$status[1], 0L)
  expect_equal(r$estimate[1, 1], pf$coef[1], tolerance = 1e-8)
  expect_equal(r$SE[1, 1], sqrt(panel_vcov_r(pf, "i")[1, 1]), tolerance = 1e-5)
})

test_that("large controls that reproduce the outcome exactly make an exact fit; noise above their rounding does not", {
  skip_if_not_installed("sandwich")
  text <- paste("fLPPanel: 1 horizon(s) had no residual variation: the fit is exact (no residual degrees of",
                "freedom) or a clustered variance vanishes by construction; estimates set to NA.")
  # y = w1 - w2 holds exactly in the stored doubles, while w1 and w2 vary by 1e8 within units: the
  # rounding of the fit is set by their contributions, far above the outcome's own scale.
  for (seed in 1:3) {
    d <- panel_data(20, 10, seed = seed)
    n <- nrow(d)
    set.seed(seed)
    v <- rnorm(n)
    d$w1 <- 1e8 * v + rnorm(n)
    d$w2 <- 1e8 * v + rnorm(n)
    d$y <- d$w1 - d$w2
    for (fe in list("i", c("i", "t"))) {
      expect_warning(r <- run_panel(d, 0, 0, fe, controls = c("w1", "w2")), text, fixed = TRUE)
      expect_equal(r$status[1], 6L)
      expect_true(is.nan(r$estimate[1, 1]) && is.nan(r$SE[1, 1]))
    }
    # with noise the interaction's estimate is that of lm with the controls w1 - w2 and w2 (the same
    # span, which lm's pivoting tolerance can tell apart), and its standard error that of vcovCL
    d$y <- d$y + 1e-3 * rnorm(n)
    d$wd <- d$w1 - d$w2
    r <- run_panel(d, 0, 0, "i", controls = c("w1", "w2"))
    pf <- panel_fit_r(d, 0, 0, "i", controls = c("wd", "w2"))
    se <- sqrt(panel_vcov_r(pf, "i")[1, 1])
    expect_equal(r$status[1], 0L)
    expect_lt(abs(r$estimate[1, 1] - pf$coef[1]), 1e-3 * se)
    expect_equal(r$SE[1, 1], se, tolerance = 1e-4)
  }
})

test_that("a well-posed panel with three fixed-effect dimensions matches lm and vcovCL", {
  skip_if_not_installed("sandwich")
  # Units in four regions, region-by-period effects beside unit and period effects: the rank count of
  # the first two dimensions is only a lower bound, and the fit keeps residual degrees of freedom.
  d <- panel_data(16, 9, seed = 14)
  d$rt <- as.integer(((d$i - 1) %% 4) * 100 + d$t)
  fe <- c("i", "t", "rt")
  for (cluster in 0:1) for (ssc in 0:1) {
    res <- run_panel(d, 2, 1, fe, shocks = c("x", "x2"), ssc = ssc, cluster = cluster, controls = "w")
    expect_equal(as.vector(res$status), rep(0L, 3))
    for (h in 0:2) {
      info <- sprintf("cluster %d, ssc %d, h %d", cluster, ssc, h)
      pf <- panel_fit_r(d, h, 1, fe, shocks = c("x", "x2"), controls = "w")
      expect_gt(pf$fit$df.residual, 0)
      cl <- if (cluster == 0) "t" else "i"
      V <- panel_vcov_r(pf, cl)
      if (ssc == 1) {
        # CR1: fixed effects nested in the clusters do not count; region-by-period effects are nested
        # in the periods, not in the units.
        N <- nrow(pf$data)
        L <- sapply(fe, function(f) length(unique(pf$data[[f]])))
        counted <- if (cluster == 0) "i" else c("t", "rt")
        K <- pf$p + 1 + sum(L[counted] - 1)
        G <- length(unique(pf$data[[cl]]))
        V <- V * (N - 1) / (N - K) * G / (G - 1)
      }
      expect_equal(res$estimate[h + 1, ], pf$coef[1:2], tolerance = 1e-8, info = info)
      expect_equal(res$SE[h + 1, ], unname(sqrt(diag(V))), tolerance = 1e-8, info = info)
    }
  }
})

test_that("without interaction columns nothing is estimated: status 0 and no warning", {
  d <- panel_data(6, 8, seed = 2)
  n <- nrow(d)
  none <- matrix(0, n, 0)
  cases <- list(list(s = none, X = matrix(d$x), W = matrix(d$w), FE = cbind(d$i, d$t)),
                list(s = matrix(d$s), X = none, W = none, FE = matrix(0L, n, 0)))
  for (cs in cases) {
    expect_silent(r <- fLPPanel_cpp(matrix(d$y), cs$s, cs$X, cs$W, cs$FE, d$i, d$t, 3L, 1L, 1L, FALSE, 1L, 1L,
                                    FALSE))
    for (m in c("estimate", "SE", "df")) expect_equal(dim(r[[m]]), c(4L, 0L))
    expect_equal(as.vector(r$status), rep(0L, 4))
    expect_equal(as.vector(r$converged), rep(1L, 4))
    # complete rows: the lead h and, from h = 1, the lag of the outcome (and the control when given)
    expect_equal(as.vector(r$nobs), 6L * c(8L, 6L, 5L, 4L))
  }
})

test_that("horizons far beyond the time span are NaN rows without work; sizes R cannot return stop at once", {
  d <- panel_data(10, 40, seed = 1)
  ten <- run_panel(d, 10, 0)
  expect_warning(far <- run_panel(d, 1e6, 0),
                 "fLPPanel: 999961 horizon(s) had no complete observations; estimates set to NA.", fixed = TRUE)
  for (m in names(ten)) {
    expect_equal(dim(far[[m]]), c(1e6 + 1, ncol(ten[[m]])), info = m)
    expect_identical(far[[m]][1:11, , drop = FALSE], ten[[m]], info = m)
  }
  beyond <- 41:(1e6 + 1)  # horizons 40 and later: past the 40 periods
  expect_true(all(is.nan(far$estimate[beyond, ])) && all(is.nan(far$SE[beyond, ])) && all(is.nan(far$df[beyond, ])))
  expect_true(all(far$status[beyond] == 1L) && all(far$nobs[beyond] == 0L) && all(far$converged[beyond] == 1L))

  n <- nrow(d)
  call <- function(H, s = matrix(d$s), X = matrix(d$x), rows = seq_len(n))
    fLPPanel_cpp(matrix(d$y[rows]), s, X, matrix(0, length(rows), 0), matrix(0L, length(rows), 0),
                 d$i[rows], d$t[rows], H, 0L, 0L, FALSE, 1L, 1L, FALSE)
  cases <- list(
    list(quote(call(.Machine$integer.max)),
         "fLPPanel_cpp: H is too large: the result's H + 1 rows must not exceed .Machine$integer.max."),
    # 50000^2 interaction columns fit the 32-bit size but not R's matrix dimension; 65536^2 = 2^32 of
    # them exceed both, also where a 32-bit product would wrap to 0.
    list(quote(call(0L, matrix(1, 1, 50000), matrix(1, 1, 50000), 1)),
         "fLPPanel_cpp: ncol(s) * ncol(X) must not exceed .Machine$integer.max."),
    list(quote(call(0L, matrix(1, 1, 65536), matrix(1, 1, 65536), 1)),
         "fLPPanel_cpp: H is too large: (H + 1) * ncol(s) * ncol(X) must not exceed 4294967295."))
  for (cs in cases) {
    e <- condition_of(eval(cs[[1]]))
    expect_s3_class(e, "Rcpp::exception")
    expect_equal(conditionMessage(e), cs[[2]], info = deparse(cs[[1]]))
  }
})

test_that("interaction columns that are rescaled copies are refused in either order, at any scale", {
  skip_if_not_installed("sandwich")
  d <- panel_data(20, 20, seed = 11)
  d$s_big <- 1e9 * d$s
  for (states in list(c("s", "s_big"), c("s_big", "s"))) {
    expect_warning(r <- run_panel(d, 0, 0, c("i", "t"), states = states), "could not be estimated")
    expect_equal(r$status[1], 3L)
    expect_true(all(is.nan(c(r$estimate, r$SE))))
  }
  # states at 1e-9 and 1e9 that are not collinear keep lm's estimates and clustered errors of the
  # unit-scale problem
  set.seed(12)
  d$a <- runif(nrow(d)); d$b <- runif(nrow(d))
  pf <- panel_fit_r(d, 0, 0, c("i", "t"), states = c("a", "b"))
  V <- panel_vcov_r(pf, "i")
  d$a <- 1e-9 * d$a; d$b <- 1e9 * d$b
  r <- run_panel(d, 0, 0, c("i", "t"), states = c("a", "b"))
  expect_equal(r$status[1], 0L)
  expect_equal(as.vector(r$estimate[1, ]), pf$coef[1:2] / c(1e-9, 1e9), tolerance = 1e-8)
  expect_equal(as.vector(r$SE[1, ]), unname(sqrt(diag(V))) / c(1e-9, 1e9), tolerance = 1e-8)
})

# A balanced panel of G units over T periods: a shock x, a control w, the shock one period ahead v
# (a control that makes a cumulative lead exact), unit and time effects a and b.
level_panel <- function(G, T, seed) {
  set.seed(seed)
  d <- expand.grid(t = seq_len(T), i = seq_len(G))[, c("i", "t")]
  n <- nrow(d)
  d$x <- rnorm(n)
  d$w <- rnorm(n)
  d$v <- shift_r(d$x, d$i, d$t, 1)
  d$a <- rnorm(G)[d$i]
  d$b <- rnorm(T)[d$t]
  d$s <- 1
  d
}

# Coefficients and unit-clustered HC0 standard errors of lm on the within-transformed columns of a
# balanced panel (unit means removed, and with time effects the period means added back as well).
within_fit <- function(y, R, d, two_way) {
  ok <- is.finite(y) & rowSums(!is.finite(R)) == 0
  within <- function(z) {
    z <- z[ok]
    zi <- z - ave(z, d$i[ok])
    if (two_way) zi - ave(zi, d$t[ok]) else zi
  }
  yt <- within(y)
  Rt <- apply(R, 2, within)
  fit <- lm(yt ~ 0 + Rt)
  V <- sandwich::vcovCL(fit, cluster = d$i[ok], type = "HC0", cadjust = FALSE)
  list(coef = unname(coef(fit)), se = unname(sqrt(diag(V))))
}

test_that("exact fits are flagged at any level the effects remove; noise 1e-10 of that level is estimated", {
  skip_if_not_installed("sandwich")
  # The outcome is L times the effects plus exact linear terms: plain and cumulative leads, one- and
  # two-way effects, levels 1, 1e3 and 1e6, 120 and 20,000 rows. Removing the level commits rounding
  # at that level, far above the demeaned outcome's, and the exact-fit rule counts it: status 6. With
  # noise of 1e-10 L, the fits are estimated as lm gives them on the within-transformed data. A
  # cumulative lead whose terms cancel (levels of alternating sign) is judged by its terms' moduli.
  specs <- list(
    list(name = "plain one-way", fe = "i", cum = FALSE, H = 0, ctl = "w",
         y = function(d, L) L * d$a + 0.5 * d$x + 0.3 * d$w),
    list(name = "plain two-way", fe = c("i", "t"), cum = FALSE, H = 0, ctl = "w",
         y = function(d, L) L * (d$a + d$b) + 0.5 * d$x + 0.3 * d$w),
    list(name = "cumulative one-way", fe = "i", cum = TRUE, H = 1, ctl = "v",
         y = function(d, L) L * d$a + 0.5 * d$x),
    list(name = "cumulative two-way", fe = c("i", "t"), cum = TRUE, H = 1, ctl = "v",
         y = function(d, L) L * (d$a + d$b) + 0.5 * d$x),
    list(name = "cumulative, cancelling terms", fe = "i", cum = TRUE, H = 1, ctl = "v", at = 2,
         y = function(d, L) L * (-1)^d$t * d$a + 0.5 * d$x))
  for (size in list(c(12, 10), c(500, 40))) {
    d <- level_panel(size[1], size[2], seed = size[1])
    set.seed(1)
    e <- rnorm(nrow(d))
    for (spec in specs) for (L in c(1, 1e3, 1e6)) {
      info <- sprintf("%s, L = %g, %d rows", spec$name, L, nrow(d))
      at <- if (is.null(spec$at)) seq_len(spec$H + 1) else spec$at
      d$y <- spec$y(d, L)
      r <- suppressWarnings(run_panel(d, spec$H, 0, spec$fe, ssc = 0, cluster = 1, cumulative = spec$cum,
                                      controls = spec$ctl))
      expect_equal(as.vector(r$status[at]), rep(6L, length(at)), info = info)
      expect_true(all(is.nan(r$estimate[at, ])), info = info)
      d$y <- d$y + 1e-10 * L * e
      r <- run_panel(d, spec$H, 0, spec$fe, ssc = 0, cluster = 1, cumulative = spec$cum, controls = spec$ctl)
      for (h in at - 1) {
        des <- panel_design_r(d, "x", "s", h, 0, spec$cum, spec$ctl)
        ref <- within_fit(des$y, des$R, d, length(spec$fe) == 2)
        expect_equal(r$status[h + 1], 0L, info = info)
        expect_lt(abs(r$estimate[h + 1, 1] - ref$coef[1]), 1e-2 * ref$se[1])
        expect_equal(r$SE[h + 1, 1], ref$se[1], tolerance = 1e-4, info = info)
      }
    }
  }
  # In other units (the outcome times 1e-8 or 1e8, the shock times 1e4) the same verdicts hold, and the
  # noisy fits rescale exactly as the algebra says.
  d <- level_panel(12, 10, seed = 12)
  set.seed(1)
  e <- rnorm(nrow(d))
  ref <- NULL
  for (u in c(1, 1e-8, 1e8)) {
    scaled <- transform(d, x = 1e4 * x, y = u * (1e3 * (a + b) + 0.5 * x + 0.3 * w))
    r <- suppressWarnings(run_panel(scaled, 0, 0, c("i", "t"), controls = "w", cluster = 1))
    expect_equal(r$status[1], 6L, info = u)
    scaled$y <- scaled$y + u * 1e-7 * e
    r <- run_panel(scaled, 0, 0, c("i", "t"), controls = "w", cluster = 1)
    if (u == 1) ref <- r
    expect_equal(r$status[1], 0L, info = u)
    expect_equal(c(r$estimate, r$SE) / u, c(ref$estimate, ref$SE), tolerance = 1e-6, info = u)
  }
  # The case of 40 units with unit effects of size 1000 and an outcome exact in the shock and the
  # control; with noise 1e-6 the estimate and standard error are those of lm with unit dummies.
  set.seed(1)
  d <- expand.grid(t = 1:24, i = 1:40)
  n <- nrow(d)
  d$x <- rnorm(n)
  d$w <- rnorm(n)
  d$s <- 1
  d$y <- 1000 * rnorm(40)[d$i] + 0.5 * d$x + 0.3 * d$w
  r <- suppressWarnings(run_panel(d, 0, 0, "i", controls = "w", cluster = 0))
  expect_equal(r$status[1], 6L)
  d$y <- d$y + 1e-6 * rnorm(n)
  r <- run_panel(d, 0, 0, "i", controls = "w", cluster = 0)
  pf <- panel_fit_r(d, 0, 0, "i", controls = "w")
  expect_equal(r$status[1], 0L)
  expect_lt(abs(r$estimate[1, 1] - pf$coef[1]), 1e-4 * r$SE[1, 1])
  expect_equal(r$SE[1, 1], sqrt(panel_vcov_r(pf, "t")[1, 1]), tolerance = 1e-4)
})

test_that("a column's level decides neither whether it is absorbed nor the estimates", {
  skip_if_not_installed("sandwich")
  # A constant added to a control, a correlated control, the outcome (through its lag) or the shock is
  # removed exactly by unit effects: the estimates stay those of lm on the unshifted data, up to
  # rounding at the level, on balanced, unbalanced and staggered panels, one- and two-way.
  set.seed(202)
  d0 <- expand.grid(t = 1:24, i = 1:40)
  n <- nrow(d0)
  d0$x <- rnorm(n)
  d0$w <- rnorm(n)
  d0$wc <- 0.8 * d0$x + 0.6 * rnorm(n)
  d0$y <- rnorm(40)[d0$i] + rnorm(24)[d0$t] + 0.6 * d0$x + 0.3 * d0$w + rnorm(n)
  d0$s <- 1
  unb <- d0[-c(3, 50, 51, 52, 300, 301, 777), ]
  stag <- d0[d0$t >= (d0$i %% 6) + 1 & d0$t <= 14 + (d0$i %% 10), ]
  panels <- list(balanced = d0, unbalanced = unb, staggered = stag)
  for (pn in names(panels)) for (fe in list("i", c("i", "t"))) for (ctl in c("w", "wc")) {
    d <- panels[[pn]]
    pf <- panel_fit_r(d, 0, 0, fe, controls = ctl)
    for (level in c(0, 1e6, 1e9)) {
      info <- sprintf("%s, %s, %s + %g", pn, paste(fe, collapse = "+"), ctl, level)
      shifted <- d
      shifted[[ctl]] <- shifted[[ctl]] + level
      r <- run_panel(shifted, 0, 0, fe, controls = ctl, cluster = 1)
      expect_equal(r$status[1], 0L, info = info)
      expect_lt(abs(r$estimate[1, 1] - pf$coef[1]), 1e-5 * r$SE[1, 1] + 1e-15 * level)
    }
  }
  # a lagged outcome at level 1e7, and a shock at level 1e6 times its within variation with a state of
  # ones or a state constant within units
  d <- d0
  d$s2 <- 1 + d$i / 40
  for (states in c("s", "s2")) {
    ref <- run_panel(d, 2, 1, "i", states = states, cluster = 1)
    pf <- panel_fit_r(d, 1, 1, "i", states = states)
    expect_equal(ref$estimate[2, 1], pf$coef[1], tolerance = 1e-10)
    for (column in c("y", "x")) {
      shifted <- d
      shifted[[column]] <- shifted[[column]] + if (column == "y") 1e7 else 1e6
      r <- run_panel(shifted, 2, 1, "i", states = states, cluster = 1)
      expect_equal(as.vector(r$status), rep(0L, 3), info = paste(states, column))
      expect_lt(max(abs(r$estimate - ref$estimate) / ref$SE), 1e-4)
    }
  }
  # Columns the effects span stay absorbed at any level: a unit-level variable under unit effects and
  # a_i + b_t under both, which lm with dummies aliases (the fit without them); a spanned shock is not
  # estimable.
  d <- d0
  d$z <- rnorm(40)[d$i]
  d$ab <- rnorm(40)[d$i] + rnorm(24)[d$t]
  for (level in c(0, 1e6, 1e9)) {
    for (case in list(list(fe = "i", ctl = "z"), list(fe = c("i", "t"), ctl = "ab"))) {
      shifted <- d
      shifted[[case$ctl]] <- shifted[[case$ctl]] + level
      f <- as.formula(paste("y ~ factor(i) + factor(t) + x +", case$ctl))
      if (length(case$fe) == 1) f <- update(f, . ~ . - factor(t))
      fit <- lm(f, shifted)
      expect_true(is.na(coef(fit)[[case$ctl]]))
      r <- run_panel(shifted, 0, 0, case$fe, controls = case$ctl, cluster = 1)
      expect_equal(r$status[1], 0L)
      expect_equal(r$estimate[1, 1], coef(fit)[["x"]], tolerance = 1e-8)
    }
    shifted <- d
    shifted$x <- d$z + level
    r <- suppressWarnings(run_panel(shifted, 1, 0, "i", cluster = 1))
    expect_equal(as.vector(r$status), c(3L, 3L), info = level)
  }
})

test_that("fixest keeps a control at level 1e9 as panel LP does", {
  skip_if_not_installed("fixest")
  set.seed(202)
  d <- expand.grid(t = 1:24, i = 1:40)
  n <- nrow(d)
  d$x <- rnorm(n)
  d$w <- rnorm(n) + 1e9
  d$y <- rnorm(40)[d$i] + rnorm(24)[d$t] + 0.6 * d$x + 0.3 * (d$w - 1e9) + rnorm(n)
  d$s <- 1
  fit <- fixest::feols(y ~ x + w | i + t, d, notes = FALSE)
  r <- run_panel(d, 0, 0, c("i", "t"), controls = "w", cluster = 1)
  expect_lt(abs(r$estimate[1, 1] - coef(fit)[["x"]]), 1e-6)
})

test_that("the passes stop on what the effects leave, not on a level they remove", {
  skip_if_not_installed("sandwich")
  # A weakly connected staggered panel: 800 units, each over a spell of 2 or 3 of 150 periods. A
  # constant of 1e10 added to the outcome, or a constant control at 1e10, leaves the estimate and
  # standard error of lm with dummies up to rounding at that level.
  set.seed(7)
  start <- sample(1:148, 800, TRUE)
  len <- sample(2:3, 800, TRUE)
  d <- do.call(rbind, lapply(1:800, function(i) data.frame(i = i, t = start[i] - 1 + seq_len(len[i]))))
  n <- nrow(d)
  d$x <- rnorm(n)
  d$w <- rnorm(n)
  d$s <- 1
  d$c <- 1e10
  d$y <- rnorm(800)[d$i] + cumsum(rnorm(150))[d$t] + 0.5 * d$x + 0.3 * d$w + rnorm(n)
  pf <- panel_fit_r(d, 0, 0, c("i", "t"), controls = "w")
  se <- sqrt(panel_vcov_r(pf, "i")[1, 1])
  shifted <- transform(d, y = y + 1e10)
  for (case in list(list(d = d, ctl = "w"), list(d = shifted, ctl = "w"), list(d = d, ctl = c("w", "c")))) {
    r <- run_panel(case$d, 0, 0, c("i", "t"), controls = case$ctl, cluster = 1)
    expect_equal(c(r$status[1], r$converged[1]), c(0L, 1L))
    expect_lt(abs(r$estimate[1, 1] - pf$coef[1]), 1e-4 * se)
    expect_equal(r$SE[1, 1], se, tolerance = 1e-4)
  }
})
