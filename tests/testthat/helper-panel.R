# Panel references built with base R, lm and sandwich: leads and lags by (unit, time code) look-up,
# lm with fixed-effect dummies, and the LP-DiD sample written out from its rules.

# x at the same unit's row with time code t + k (the first such row), NA when there is none.
shift_r <- function(x, i, t, k) x[match(paste(i, t + k), paste(i, t))]

# Panel data frame: units observed over windows [start_i, start_i + len_i - 1], a shock, a state, a
# control, unit and time effects, and an outcome with a lag and a shock response.
panel_data <- function(n_units, n_periods, seed, start = rep(1, n_units), len = rep(n_periods, n_units),
                       y_scale = 1, x_scale = 1) {
  set.seed(seed)
  rows <- do.call(rbind, lapply(seq_len(n_units), function(i)
    data.frame(i = i, t = start[i] - 1 + seq_len(len[i]))))
  n <- nrow(rows)
  rows$x <- x_scale * rnorm(n)
  rows$x2 <- x_scale * rnorm(n)
  rows$s <- runif(n, 0.5, 1.5)
  rows$w <- rnorm(n)
  alpha <- rnorm(n_units)
  gamma <- rnorm(max(rows$t))
  rows$y <- y_scale * (alpha[rows$i] + gamma[rows$t] + 0.8 * rows$x / x_scale + 0.3 * rows$w + rnorm(n))
  rows
}

# The regressors of horizon h: interactions (shock columns times state columns), then for l = 1..L the
# outcome lag and the interaction lags, then the controls; the outcome lead (cumulated if asked).
panel_design_r <- function(d, shocks, states, h, p_max, cumulative = FALSE, controls = character(0)) {
  XS <- do.call(cbind, lapply(shocks, function(x) sapply(states, function(s) d[[x]] * d[[s]])))
  XS <- matrix(XS, nrow(d))
  lead <- if (cumulative) Reduce(`+`, lapply(0:h, function(k) shift_r(d$y, d$i, d$t, k)))
          else shift_r(d$y, d$i, d$t, h)
  R <- XS
  for (l in seq_len(min(h, p_max)))
    R <- cbind(R, shift_r(d$y, d$i, d$t, -l), apply(XS, 2, shift_r, i = d$i, t = d$t, k = -l))
  if (length(controls)) R <- cbind(R, as.matrix(d[controls]))
  list(y = lead, R = unname(R), k = ncol(XS))
}

# lm of horizon h with the given fixed effects (names of columns of d) on the complete rows.
panel_fit_r <- function(d, h, p_max, fe = character(0), shocks = "x", states = "s", cumulative = FALSE,
                        controls = character(0)) {
  des <- panel_design_r(d, shocks, states, h, p_max, cumulative, controls)
  ok <- is.finite(des$y) & rowSums(!is.finite(des$R)) == 0
  df <- data.frame(y = des$y[ok], d[ok, c("i", "t", fe), drop = FALSE])
  R <- des$R[ok, , drop = FALSE]
  f <- if (length(fe)) as.formula(paste("y ~ R +", paste0("factor(", fe, ")", collapse = " + ")))
       else y ~ 0 + R
  fit <- lm(f, data = df)
  list(fit = fit, data = df, k = des$k, p = ncol(R), rows = which(ok),
       coef = unname(coef(fit)[grep("^R", names(coef(fit)))]))
}

# Clustered variance of the interaction coefficients from sandwich::vcovCL; cluster names columns of
# the fit's data ("i", "t", both for two-way, "pair" for the (i, t) pairs).
panel_vcov_r <- function(pf, cluster, type = "HC0", cadjust = FALSE) {
  cl <- if (identical(cluster, "pair")) interaction(pf$data$i, pf$data$t) else pf$data[cluster]
  V <- sandwich::vcovCL(pf$fit, cluster = cl, type = type, cadjust = cadjust)
  idx <- grep("^R", colnames(V))
  V[idx, idx, drop = FALSE][seq_len(pf$k), seq_len(pf$k), drop = FALSE]
}

run_panel <- function(d, H, p_max, fe = character(0), shocks = "x", states = "s", ssc = 0, cluster = 1,
                      cumulative = FALSE, controls = character(0), nthreads = 1, verbose = FALSE) {
  W <- if (length(controls)) as.matrix(d[controls]) else matrix(0, nrow(d), 0)
  FE <- if (length(fe)) as.matrix(d[fe]) else matrix(0L, nrow(d), 0)
  storage.mode(FE) <- "integer"
  fLPPanel_cpp(matrix(d$y), as.matrix(d[states]), as.matrix(d[shocks]), W, FE, as.integer(d$i),
               as.integer(d$t), H, p_max, ssc, cumulative, cluster, nthreads, verbose)
}

# ---- LP-DiD ----

# Staggered adoption: unit i adopts at period adopt[i] (Inf: never) and stays treated (or, with
# switch_off, stops at adopt + duration); outcome with unit and time effects plus effect(e, cohort).
did_data <- function(n_units, n_periods, seed, adopt, effect = function(e, cohort) 1 + 0 * e,
                     switch_off = NULL, n_controls = 1) {
  set.seed(seed)
  d <- expand.grid(t = seq_len(n_periods), i = seq_len(n_units))[, c("i", "t")]
  start <- adopt[d$i]
  d$treat <- as.numeric(d$t >= start)
  if (!is.null(switch_off)) d$treat[d$t >= start + switch_off[d$i]] <- 0
  e <- d$t - start
  d$y <- rnorm(n_units)[d$i] + 0.1 * d$t + rnorm(n_periods)[d$t] + rnorm(nrow(d))
  d$y <- d$y + ifelse(d$treat == 1, effect(e, start), 0)
  for (j in seq_len(n_controls)) d[[paste0("x", j)]] <- rnorm(nrow(d))
  d$cl <- d$i
  d
}

# LP-DiD of one event time written out from its rules: sample, weights, lm with period dummies and
# sandwich::vcovCL(HC1, cadjust). Returns estimate, se, nobs, nclust.
lpdid_r <- function(d, h, post, controls = character(0), nonabsorbing = FALSE, Lwin = 0, ccc = 0,
                    pmd = FALSE, reweight = FALSE) {
  n <- nrow(d)
  k <- if (post) h else -h
  q1 <- shift_r(seq_len(n), d$i, d$t, -1)
  tc <- ifelse(is.na(q1), NA, d$treat - d$treat[q1])
  base <- if (!pmd) d$y[q1] else sapply(seq_len(n), function(r) {
    if (is.na(q1[r])) return(NA)
    prev <- d$i == d$i[r] & d$t < d$t[r] & is.finite(d$y)
    if (any(prev)) mean(d$y[prev]) else NA
  })
  is_switch <- function(rows) !is.na(rows) & !is.na(tc[rows]) & abs(tc[rows]) == 1
  row_at <- function(l) shift_r(seq_len(n), d$i, d$t, l)
  clean <- rep(TRUE, n)
  for (l in seq_len(Lwin)) clean <- clean & !is_switch(row_at(-l))
  post_clean <- clean
  for (l in seq_len(h)) post_clean <- post_clean & !is_switch(row_at(l))
  pre_clean <- clean
  for (l in seq_len(max(h - 1, 0))) {
    q <- row_at(-l)
    pre_clean <- pre_clean & !is.na(q) & clean[ifelse(is.na(q), 1, q)]
  }
  q <- row_at(k)
  dy <- d$y[q] - base
  ok <- is.finite(base) & is.finite(tc) & is.finite(dy)
  sw <- ok & tc == 1
  ctrl <- ok & tc == 0
  if (nonabsorbing) {
    ctrl <- ctrl & is.finite(d$treat) & d$treat == 0
    flags <- ccc > 0
    if (flags) {
      sw <- sw & if (post) clean else pre_clean
      ctrl <- ctrl & if (!post) pre_clean else if (ccc == 1) clean else post_clean
    }
  } else {
    later <- if (post) d$treat[q] else d$treat
    ctrl <- ctrl & is.finite(later) & later == 0
  }
  take <- which(sw | ctrl)
  take <- take[rowSums(!is.finite(as.matrix(d[take, controls, drop = FALSE]))) == 0]
  out <- list(estimate = NaN, se = NaN, nobs = 0L, nclust = 0L)
  if (length(take) < length(controls) + 3) return(out)
  s <- data.frame(dy = dy[take], D = as.numeric(sw[take]), time = d$t[take], cl = d$cl[take],
                  d[take, controls, drop = FALSE])
  s$w <- 1
  if (reweight) {
    share <- ave(s$D, s$time)
    s <- s[share > 0 & share < 1, ]
    s$w <- 1 / (1 - ave(s$D, s$time))
  }
  s <- s[ave(s$dy, s$time, FUN = length) >= 2, ]
  if (nrow(s) < length(controls) + 3 || length(unique(s$cl)) < 2) return(out)
  f <- as.formula(paste("dy ~ factor(time) + D", paste(c("", controls), collapse = " + ")))
  fit <- lm(f, data = s, weights = w)
  if (is.na(coef(fit)["D"])) return(out)
  V <- sandwich::vcovCL(fit, cluster = s$cl, type = "HC1", cadjust = TRUE)
  list(estimate = unname(coef(fit)["D"]), se = sqrt(V["D", "D"]), nobs = nrow(s),
       nclust = length(unique(s$cl)))
}

run_lpdid <- function(d, pre, post, controls = character(0), nonabsorbing = FALSE, Lwin = 0, ccc = 0,
                      pmd = FALSE, reweight = FALSE, nthreads = 1) {
  X <- if (length(controls)) as.matrix(d[controls]) else matrix(0, nrow(d), 0)
  fLPDID_cpp(d$y, d$treat, X, as.integer(d$i), as.integer(d$t), as.integer(d$cl), pre, post,
             nonabsorbing, Lwin, ccc, pmd, reweight, nthreads, FALSE)
}
