# A short VAR analysis of UK road casualties (the Seatbelts data that ships with R).
suppressPackageStartupMessages(library(quorVex))

data(Seatbelts)
y <- log(Seatbelts[, c("front", "rear", "kms")])
colnames_y <- colnames(y)
y <- unclass(y)
dim(y) <- c(nrow(Seatbelts), 3)
colnames(y) <- colnames_y
law <- matrix(Seatbelts[, "law"], ncol = 1)

cat("Data: log front-seat and rear-seat casualties and log kilometres driven,",
    "UK, monthly 1969-1984 (", nrow(y), "months ).\n\n")

sel <- fAICBIC(y, p_max = 12, c = 1, exog = law)
cat(sprintf("Lag order selected (orders 1 to 12): AIC %d, BIC %d, Hannan-Quinn %d\n\n",
            sel$aic, sel$bic, sel$hq))

p <- sel$bic
fit <- fVAR(y, p = p, c = 1, exog = law)
rownames(fit$beta) <- c("const", paste0(rep(colnames(y), p), ".l", rep(seq_len(p), each = 3)), "law")
colnames(fit$beta) <- colnames(y)
cat(sprintf("VAR(%d) with intercept and the seat-belt law as exogenous regressor\n", p))
cat("Coefficients (one column per equation):\n")
print(round(fit$beta, 4))
cat("\nStability:\n")
fCheckStability(fit)
cat("\nResidual covariance:\n")
sigma <- fit$sigma
dimnames(sigma) <- list(colnames(y), colnames(y))
print(signif(sigma, 4))
cat("\nResidual correlation:\n")
print(round(cov2cor(sigma), 3))
cat(sprintf("\nEstimated effect of the 1983 seat-belt law on front-seat casualties: %.1f%%\n",
            100 * (exp(fit$beta["law", "front"]) - 1)))

# ---- Structural analysis: recursive identification (front, rear, kms ordering) ----
horizon <- 24
wold <- fWoldIRF(fit, horizon)
P <- t(chol(fit$sigma))
irf <- fCholeskyIRF(wold, P)
vars <- colnames(y)

cat(sprintf("\nRecursive impulse responses (Cholesky order %s), percent, to one-s.d. shocks:\n",
            paste(vars, collapse = " -> ")))
for (j in seq_along(vars)) {
  tab <- 100 * t(irf[, j, c(1, 2, 4, 7, 13, 25)])
  dimnames(tab) <- list(paste0("h=", c(0, 1, 3, 6, 12, 24)), vars)
  cat(sprintf("\nShock to %s:\n", vars[j]))
  print(round(tab, 2))
}

fevd <- fFEVDChol(irf, 0)$fevd
cat("\nForecast-error variance decomposition (share of each shock, percent):\n")
for (h in c(1, 12, 24)) {
  tab <- 100 * fevd[, , h + 1]
  dimnames(tab) <- list(paste(vars, "variance"), paste("shock", vars))
  cat(sprintf("\nHorizon %d months:\n", h))
  print(round(tab, 1))
}

hd <- fHistDec(y, fit, P, 1)
month_index <- (seq_len(nrow(y)) - 1)[-(1:p)]
months <- sprintf("%d-%02d", 1969 + month_index %/% 12, month_index %% 12 + 1)
contrib <- cbind(hd$histdec, hd$ystar)
dimnames(contrib) <- list(months, c(paste("shock", vars), "demeaned front"))
cat("\nHistorical decomposition of log front-seat casualties: cumulated contribution of each shock",
    "since 1969, beside the demeaned series (last six months and around the January 1983 law):\n")
law_month <- which(months == "1983-01")
print(round(contrib[c(law_month + (-2:2), nrow(contrib) - 5:0), ], 3))

# ---- Local projection: front-seat casualties on the identified kms shock ----
# The recursive kms shock series (third structural shock) and p lags of the data as controls; the
# projection of front[t + h] on them estimates the same response as the VAR's recursive one.
shocks <- t(solve(P, t(fit$residuals)))
lags <- fLagMakerMatrix(y, p)
X_lp <- cbind(shocks[, 3], lags)
Y_lp <- y[(p + 1):nrow(y), "front", drop = FALSE]
lp <- fLP_cpp(Y_lp, X_lp, H = horizon, shock_col = 0, conf_level = 0.9, nw_lags_base = 0,
              return_coefs = FALSE, long_diff = FALSE, nthreads = 1, lag_offset = 1,
              verbose = FALSE, prewhiten = FALSE)
cat("\nResponse of log front-seat casualties to a one-s.d. kms shock, percent: VAR (recursive) and",
    "local projection with 90% Newey-West bands\n")
tab <- 100 * cbind(VAR = irf[1, 3, ], LP = lp$irfs[, 1], lower = lp$irfs_lower[, 1],
                   upper = lp$irfs_upper[, 1])
rownames(tab) <- paste0("h=", 0:horizon)
print(round(tab[c(1, 2, 4, 7, 13, 25), ], 2))

# ---- Sign restrictions: a traffic-volume shock ----
# A shock that raises kilometres driven and both casualty series on impact and in the next two months;
# the other two shocks are left unrestricted. Posterior draws, 68% and 90% bands.
SIGN <- cbind(c(1, 1, 1), 0, 0)
sr <- fSR_cpp(y, p, 1, SIGN, nsteps = horizon + 1, ndraws = 1000, sr_hor = 3, sr_rot = 500,
              max_post_draws = 20, conf = 68, inference = 1, n_mc = 0, narr_draw_resid = FALSE,
              return_draws = FALSE, exog = law, nthreads = 0, seed = 1, verbose = FALSE,
              bands_conf = c(68, 90), fitted_var = fit)
cat(sprintf(paste0("\nSign-identified traffic-volume shock (kms, front and rear up for three months):",
                   " %d of 1000 posterior slots accepted, %.1f%% of %.0f rotations.\n"),
            dim(sr$Ball)[3], 100 * sr$accept_rate, sr$ndraws_tried))
tab <- 100 * t(sr$IRmed[, 1, c(1, 2, 4, 7, 13, 25)])
dimnames(tab) <- list(paste0("h=", c(0, 1, 3, 6, 12, 24)), vars)
cat("Median responses, percent (68% bands in the figure):\n")
print(round(tab, 2))

# ---- Bootstrap bands: 1,000 residual-bootstrap draws of the recursive scheme ----
nboot <- 1000
set.seed(1983)
boot_time <- system.time(
  boot <- fBootstrapChol(y, fit, nboot, horizon, 90, 68, "residual", law, 0, FALSE))[["elapsed"]]
cat(sprintf("\nBootstrap: %d residual-bootstrap draws of the recursive responses in %.2f s;",
            nboot, boot_time),
    "90% and 68% percentile bands of the front-seat responses (percent):\n")
for (j in seq_along(vars)) {
  h_show <- c(0, 1, 3, 6, 12, 24) + 1
  tab <- 100 * cbind(boot$lower[1, j, h_show], irf[1, j, h_show], boot$upper[1, j, h_show])
  dimnames(tab) <- list(paste0("h=", h_show - 1), c("5%", "estimate", "95%"))
  cat(sprintf("\nfront to a %s shock:\n", vars[j]))
  print(round(tab, 2))
}

# ---- Figure: one panel per variable and shock with bootstrap bands, then the sign-identified shock ----
figure <- file.path(".build", "irf.png")
dir.create(dirname(figure), showWarnings = FALSE)
png(figure, width = 1500, height = 1600, res = 150, type = "cairo")
op <- par(mfrow = c(4, 3), las = 1, mar = c(3.8, 4.4, 2.4, 0.8), mgp = c(2.7, 0.6, 0), oma = c(0, 0, 3.2, 0))
for (i in seq_along(vars)) {
  for (j in seq_along(vars)) {
    r <- 100 * irf[i, j, ]
    band90 <- 100 * rbind(boot$lower[i, j, ], boot$upper[i, j, ])
    band68 <- 100 * rbind(boot$lower2[i, j, ], boot$upper2[i, j, ])
    y_range <- if (i == 1 && j == 3) 100 * c(lp$irfs_lower[, 1], lp$irfs_upper[, 1]) else NULL
    plot(0:horizon, r, type = "n", ylim = range(c(r, 0, band90, y_range)), xlab = "months after the shock",
         ylab = "percent", main = sprintf("%s to a %s shock", vars[i], vars[j]), cex.main = 1.05)
    polygon(c(0:horizon, horizon:0), c(band90[1, ], rev(band90[2, ])), col = "#dbe6f4", border = NA)
    polygon(c(0:horizon, horizon:0), c(band68[1, ], rev(band68[2, ])), col = "#a9c3e6", border = NA)
    abline(h = 0, col = "grey60", lty = 2)
    if (i == 1 && j == 3) {
      # The local projection of the same response, with its 90% band, beside the VAR's.
      polygon(c(0:horizon, horizon:0), 100 * c(lp$irfs_lower[, 1], rev(lp$irfs_upper[, 1])),
              col = adjustcolor("#d95f02", 0.18), border = NA)
      lines(0:horizon, 100 * lp$irfs[, 1], lwd = 2, col = "#d95f02", lty = 1)
      legend("topright", c("VAR (bootstrap bands)", "local projection (90%)"), col = c("#1f5fa8", "#d95f02"),
             lwd = 2, bty = "n", cex = 0.8)
    }
    lines(0:horizon, r, lwd = 2.2, col = "#1f5fa8")
    points(0, r[1], pch = 19, col = "#1f5fa8", cex = 0.8)
  }
}
for (i in seq_along(vars)) {
  med <- 100 * sr$IRmed[i, 1, ]
  b68 <- 100 * cbind(sr$bands[[1]]$IRinf[i, 1, ], sr$bands[[1]]$IRsup[i, 1, ])
  b90 <- 100 * cbind(sr$bands[[2]]$IRinf[i, 1, ], sr$bands[[2]]$IRsup[i, 1, ])
  plot(0:horizon, med, type = "n", ylim = range(c(b90, 0)), xlab = "months after the shock",
       ylab = "percent", main = sprintf("%s to a traffic shock (signs)", vars[i]), cex.main = 1.05)
  polygon(c(0:horizon, horizon:0), c(b90[, 1], rev(b90[, 2])), col = "#f3d9c4", border = NA)
  polygon(c(0:horizon, horizon:0), c(b68[, 1], rev(b68[, 2])), col = "#e8a878", border = NA)
  abline(h = 0, col = "grey60", lty = 2)
  lines(0:horizon, med, lwd = 2.2, col = "#a8431f")
}
mtext("UK road casualties: recursive responses and a sign-identified traffic shock (last row)",
      outer = TRUE, line = 1.2, cex = 1.05, font = 2)
mtext(sprintf("shaded: 68%% and 90%% bands (recursive: %d residual-bootstrap draws; signs: posterior draws)",
              nboot), outer = TRUE, line = 0, cex = 0.85)
par(op)
invisible(dev.off())
cat(sprintf("\nImpulse-response figure written to %s\n", normalizePath(figure)))
source(file.path("tools", "demo_proxy.R"))
source(file.path("tools", "demo_panel.R"))
