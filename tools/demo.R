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
