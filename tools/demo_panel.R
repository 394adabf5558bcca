# Staggered adoption: local-projection difference-in-differences against the true effects and against
# a plain panel local projection with unit and time effects.
suppressPackageStartupMessages(library(quorVex))

set.seed(2024)
n_units <- 400
n_periods <- 20
cohorts <- c(6, 9, 12, 15)
adopt <- sample(c(cohorts, Inf), n_units, replace = TRUE, prob = c(0.2, 0.2, 0.2, 0.2, 0.2))
# The effect grows with time since adoption and is larger for earlier cohorts.
effect <- function(e, cohort) (0.5 + 0.25 * e) * (1 + (15 - cohort) / 9)
panel <- expand.grid(t = seq_len(n_periods), i = seq_len(n_units))
panel$treat <- as.numeric(panel$t >= adopt[panel$i])
panel$y <- rnorm(n_units)[panel$i] + rnorm(n_periods)[panel$t] + 0.05 * panel$t +
  ifelse(panel$treat == 1, effect(panel$t - adopt[panel$i], adopt[panel$i]), 0) + rnorm(nrow(panel))
cat(sprintf(paste("\nPanel example: staggered adoption, %d units over %d periods, cohorts adopting in",
                  "periods %s and never; effects grow with time since adoption and are larger for",
                  "early cohorts.\n"), n_units, n_periods, paste(cohorts, collapse = ", ")))

H <- 6
pre <- 4
no_controls <- matrix(0, nrow(panel), 0)
did <- fLPDID_cpp(panel$y, panel$treat, no_controls, panel$i, panel$t, panel$i, pre_window = pre,
                  post_window = H, nonabsorbing = FALSE, Lwin = 0, ccc = 0, pmd = FALSE, reweight = TRUE,
                  nthreads = 0, verbose = FALSE)

# Plain panel LP: y[t + h] on the switch indicator at t, unit and time effects, clustered by unit.
switch_on <- panel$treat - c(NA, head(panel$treat, -1))
switch_on[panel$t == 1] <- 0
lp <- fLPPanel_cpp(matrix(panel$y), matrix(1, nrow(panel)), matrix(switch_on), no_controls,
                   cbind(panel$i, panel$t), panel$i, panel$t, H = H, p_max = 0, ssc_mode = 1,
                   cumulative = FALSE, cluster_mode = 1, nthreads = 0, verbose = FALSE)

# True effect at event time h: the mean over the switchers whose outcome h periods on is observed.
truth <- sapply(0:H, function(h) {
  switchers <- adopt[is.finite(adopt) & adopt + h <= n_periods]
  mean(effect(h, switchers))
})
post <- did$event_time >= 0
tab <- cbind(true = truth, "LP-DiD" = did$estimate[post], se = did$se[post],
             "panel LP" = lp$estimate[, 1], "se " = lp$SE[, 1])
rownames(tab) <- paste0("h=", 0:H)
cat("\nEffect of adoption h periods on: true average effect, LP-DiD (reweighted, not-yet-treated",
    "controls) and panel LP with unit and time effects, with cluster-robust standard errors:\n")
print(round(tab, 3))
placebo <- cbind("LP-DiD" = did$estimate[!post], se = did$se[!post])
rownames(placebo) <- paste0("h=", did$event_time[!post])
cat("\nPre-treatment placebo estimates (true value 0):\n")
print(round(placebo, 3))

figure <- file.path(".build", "panel.png")
dir.create(dirname(figure), showWarnings = FALSE)
png(figure, width = 1400, height = 900, res = 150, type = "cairo")
op <- par(las = 1, mar = c(4.2, 4.4, 3.2, 1))
# Event time -1 is the base period of the long differences: 0 by construction.
et <- c(as.vector(did$event_time), -1)
estimate <- c(did$estimate, 0)
ord <- order(et)
z <- qnorm(0.975)
lower <- estimate - z * c(did$se, 0)
upper <- estimate + z * c(did$se, 0)
lp_lower <- lp$estimate[, 1] - z * lp$SE[, 1]
lp_upper <- lp$estimate[, 1] + z * lp$SE[, 1]
plot(et[ord], estimate[ord], type = "n", ylim = range(c(lower, upper, lp_lower, lp_upper, truth, 0)),
     xlab = "periods since adoption", ylab = "effect on the outcome",
     main = "Staggered adoption: event study with 95% bands")
polygon(c(et[ord], rev(et[ord])), c(lower[ord], rev(upper[ord])), col = "#dbe6f4", border = NA)
polygon(c(0:H, H:0), c(lp_lower, rev(lp_upper)), col = adjustcolor("#d95f02", 0.18), border = NA)
abline(h = 0, col = "grey60", lty = 2)
abline(v = -0.5, col = "grey80")
lines(0:H, truth, lwd = 2, lty = 3, col = "black")
lines(et[ord], estimate[ord], lwd = 2.2, col = "#1f5fa8", type = "o", pch = 19, cex = 0.7)
lines(0:H, lp$estimate[, 1], lwd = 2, col = "#d95f02", type = "o", pch = 17, cex = 0.7)
points(-1, 0, pch = 21, bg = "white", col = "#1f5fa8", cex = 1.1)
legend("topleft", c("true average effect", "LP-DiD", "panel LP, unit and time effects"),
       col = c("black", "#1f5fa8", "#d95f02"), lwd = 2, lty = c(3, 1, 1), bty = "n", cex = 0.85)
par(op)
invisible(dev.off())
cat(sprintf("\nEvent-study figure written to %s\n", normalizePath(figure)))
