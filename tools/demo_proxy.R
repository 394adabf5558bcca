# ---- Proxy identification: a front-seat casualty shock identified by an external instrument ----
# Runs after demo.R in the same session (it uses y, p, horizon, vars and the recursive analysis). The
# weak-instrument robust routine refuses VARs with exogenous regressors, so this part refits the VAR
# without the seat-belt law. There is no external instrument in the data: the demo builds one from
# the refitted VAR's first recursive shock plus noise, so the true answer is that recursive column.
fit_iv <- fVAR(y, p = p, c = 1)
P_iv <- t(chol(fit_iv$sigma))
recursive_shocks <- t(solve(P_iv, t(fit_iv$residuals)))
set.seed(1969)
z_iv <- matrix(recursive_shocks[, 1] + rnorm(nrow(recursive_shocks), sd = 1.5), ncol = 1)
cat(sprintf(paste0("\nProxy identification (VAR(%d) without the law as regressor). The instrument is ARTIFICIAL:",
                   " the first recursive (front) shock plus noise with s.d. 1.5.\n"), p))

iv <- fRecoverBIV_cpp(fit_iv$residuals, z_iv, fit_iv$sigma, 1 + 3 * p)
cat(sprintf("First stage: F = %.1f, R-squared = %.3f, %d observations.\n", iv$fs_F, iv$fs_r2, iv$n_iv))
tab <- 100 * cbind(iv$B[, 1], P_iv[, 1])
dimnames(tab) <- list(vars, c("proxy", "recursive"))
cat("Impact column of the identified shock (one s.d., percent) beside the recursive one it mimics:\n")
print(round(tab, 3))
shock_iv <- fGetShock(fit_iv$residuals, fit_iv$sigma, iv$B[, 1], 1, "standard")
cat(sprintf("Correlation of the recovered shock series with the recursive front shock: %.3f\n",
            cor(shock_iv, recursive_shocks[, 1])))

ms <- fMSW(fit_iv, z_iv, y, c(1, nrow(fit_iv$residuals)), horizon, 1, iv$B[1, 1], 0.9, 3)
cat(sprintf("Weak-instrument robust inference: Wald statistic %.1f against the 90%% critical value %.2f (%s).\n",
            ms$Waldstat, qchisq(0.9, 1), if (ms$Waldstat > qchisq(0.9, 1)) "bounded sets" else "unbounded sets"))
irf_rec <- fCholeskyIRF(fWoldIRF(fit_iv, horizon), P_iv)
h_show <- c(0, 1, 3, 6, 12) + 1
for (i in seq_along(vars)) {
  tab <- 100 * cbind(ms$IRF[i, h_show], ms$Dmlbound[i, h_show], ms$Dmubound[i, h_show],
                     ms$MSWlbound[i, h_show], ms$MSWubound[i, h_show], irf_rec[i, 1, h_show])
  dimnames(tab) <- list(paste0("h=", h_show - 1), c("proxy", "delta 5%", "delta 95%", "robust lo", "robust hi",
                                                     "recursive"))
  cat(sprintf("\n%s to the proxy-identified shock (percent, 90%% sets):\n", vars[i]))
  print(round(tab, 2))
}

# Moving-block bootstrap of the same identification: blocks of residuals and instrument resampled
# together, responses normalised to a unit front-seat impact and rescaled to the one-s.d. impact.
n_iv_rows <- nrow(fit_iv$residuals)
set.seed(1984)
mbb <- fBootstrapIVMBB(y, fit_iv, z_iv, nboot = 1000, blocksize = 0, adjustZ = c(1, n_iv_rows),
                       adjustu = c(1, n_iv_rows), policyvar = 1, horizon = horizon, conf = 90, conf2 = 68,
                       nthreads = 0, verbose = FALSE)
mbb_scale <- 100 * iv$B[1, 1]
cat("\nMoving-block bootstrap (1,000 draws, 90% bands) of the proxy-identified responses, percent:\n")
tab <- do.call(cbind, lapply(seq_along(vars), function(i)
  mbb_scale * cbind(mbb$lower[i, h_show], mbb$point[i, h_show], mbb$upper[i, h_show])))
dimnames(tab) <- list(paste0("h=", h_show - 1), paste(rep(vars, each = 3), c("5%", "point", "95%")))
local({
  op_width <- options(width = 120)
  on.exit(options(op_width))
  print(round(tab, 2))
})

figure_iv <- file.path(".build", "proxy.png")
png(figure_iv, width = 1500, height = 560, res = 150, type = "cairo")
op <- par(mfrow = c(1, 3), las = 1, mar = c(3.8, 4.4, 2.4, 0.8), mgp = c(2.7, 0.6, 0), oma = c(0, 0, 3, 0))
for (i in seq_along(vars)) {
  hh <- 0:horizon
  dm <- 100 * rbind(ms$Dmlbound[i, ], ms$Dmubound[i, ])
  rb <- 100 * rbind(ms$MSWlbound[i, ], ms$MSWubound[i, ])
  mb <- mbb_scale * rbind(mbb$lower[i, ], mbb$upper[i, ])
  plot(hh, 100 * ms$IRF[i, ], type = "n", ylim = range(c(dm, mb, rb[is.finite(rb)], 0)),
       xlab = "months after the shock", ylab = "percent", main = sprintf("%s to the proxy shock", vars[i]),
       cex.main = 1.05)
  polygon(c(hh, rev(hh)), c(dm[1, ], rev(dm[2, ])), col = "#cfdff1", border = NA)
  abline(h = 0, col = "grey60", lty = 2)
  polygon(c(hh, rev(hh)), c(mb[1, ], rev(mb[2, ])), col = adjustcolor("#2e8b57", 0.22), border = NA)
  matlines(hh, t(rb), col = "#c0392b", lty = 2, lwd = 1.4)
  lines(hh, 100 * irf_rec[i, 1, ], col = "grey25", lty = 3, lwd = 1.6)
  lines(hh, 100 * ms$IRF[i, ], col = "#5b2a86", lwd = 2.2)
  if (i == 1) {
    legend("topright", c("proxy estimate", "delta method (90%)", "moving blocks (90%)", "robust set (90%)",
                         "recursive"),
           col = c("#5b2a86", "#cfdff1", adjustcolor("#2e8b57", 0.4), "#c0392b", "grey25"),
           lwd = c(2.2, 8, 8, 1.4, 1.6), lty = c(1, 1, 1, 2, 3),
           bty = "n", cex = 0.8)
  }
}
mtext("Front-seat casualty shock identified by an artificial instrument (recursive shock plus noise)",
      outer = TRUE, line = 1.2, cex = 1.0, font = 2)
mtext(sprintf("VAR(%d) without the law regressor; first-stage F %.1f, Wald %.1f; 1,000 moving-block draws", p,
              iv$fs_F, ms$Waldstat),
      outer = TRUE, line = 0, cex = 0.85)
par(op)
invisible(dev.off())
cat(sprintf("\nProxy-identification figure written to %s\n", normalizePath(figure_iv)))
