# Time of 10,000 conjugate-posterior draws for K = 49 coefficients per equation and N = 4 variables
# (p = 12 with an intercept), against the same draws written in plain R (inverse-Wishart by Bartlett
# factor, matrix-normal coefficients). Run: Rscript bench/posterior.R (with quorVex installed).
suppressPackageStartupMessages(library(quorVex))

set.seed(1)
T <- 400; N <- 4; p <- 12
y <- matrix(rnorm(T * N), T, N)
for (t in 2:T) y[t, ] <- 0.5 * y[t - 1, ] + y[t, ]
ndraws <- 10000

# Best of three runs: the machine may be shared.
best_of_3 <- function(f) min(vapply(1:3, function(i) system.time(f())[["elapsed"]], 0))

d <- fVARPosterior_cpp(y, p, 1, ndraws, 1)
t_q <- best_of_3(function() fVARPosterior_cpp(y, p, 1, ndraws, 1))
stopifnot(identical(dim(d$beta_draws), c(49L, 4L, 10000L)))

plain_r <- function(n) {
  fit <- fVAR(y, p, 1)
  X <- cbind(1, embed(y, p + 1)[, -(1:N)])
  nu <- nrow(X)
  L <- t(chol(nu * fit$sigma))
  R_inv <- backsolve(chol(crossprod(X)), diag(ncol(X)))
  K <- ncol(X)
  beta <- array(0, c(K, N, n)); sigma <- array(0, c(N, N, n))
  for (i in seq_len(n)) {
    W <- matrix(0, N, N)
    diag(W) <- sqrt(rchisq(N, nu - 0:(N - 1)))
    W[lower.tri(W)] <- rnorm(N * (N - 1) / 2)
    M <- L %*% t(forwardsolve(W, diag(N)))
    sigma[, , i] <- tcrossprod(M)
    beta[, , i] <- fit$beta + R_inv %*% matrix(rnorm(K * N), K, N) %*% t(M)
  }
  list(beta_draws = beta, sigma_draws = sigma)
}
t_r <- best_of_3(function() plain_r(ndraws))

cat(sprintf("fVARPosterior_cpp, %d draws (K = 49, N = 4): %.3f s (%.1f us per draw)\n",
            ndraws, t_q, 1e6 * t_q / ndraws))
cat(sprintf("plain R, same draws:                         %.3f s (ratio %.1f)\n", t_r, t_r / t_q))
