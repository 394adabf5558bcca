# Independent R versions of the proxy-resampling building blocks, for the proxy-resampling tests.

# Moving-block resample rebuilt from R's uniforms: block length rule, starts (0-based) with the
# 32767 formula, tiling, position-mean centring of the residuals and non-zero centring of the proxy.
mbb_r <- function(U, blocksize, Z = NULL) {
  T <- nrow(U)
  l <- if (blocksize >= 1) blocksize else round(5.03 * T^0.25)
  nblocks <- ceiling(T / l); nstarts <- T - l + 1
  u <- runif(nblocks, 0, 32767)
  starts <- if (nstarts == 32768) trunc(u) else pmin(nstarts - 1, trunc(u * (nstarts / 32767)))
  rows <- as.vector(outer(seq_len(l) - 1, starts, "+"))[seq_len(T)] + 1
  pos <- (seq_len(T) - 1) %% l + 1
  centre <- t(sapply(seq_len(l), function(j) colMeans(U[j:(j + nstarts - 1), , drop = FALSE])))
  if (ncol(U) == 1) centre <- matrix(centre, ncol = 1)
  eps <- U[rows, , drop = FALSE] - centre[pos, , drop = FALSE]
  M <- matrix(numeric(0), 0, 0)
  if (!is.null(Z)) {
    nz_mean <- function(x) if (any(x != 0 | is.na(x))) mean(x[x != 0 | is.na(x)]) else 0
    M <- Z[rows, , drop = FALSE]
    for (k in seq_len(ncol(Z))) {
      zbar <- nz_mean(Z[, k])
      d <- sapply(seq_len(l), function(j) {
        w <- Z[j:(j + nstarts - 1), k]
        if (any(w != 0 | is.na(w))) nz_mean(w) - zbar else 0
      })
      nz <- M[, k] != 0 | is.na(M[, k])
      M[nz, k] <- M[nz, k] - d[pos][nz]
    }
  }
  list(eps_boot = eps, M_boot = M, starts = starts, l = l)
}

# Impact column by two-stage least squares with lm: first stage of the policy residual on the
# demeaned proxies without intercept, second stage of every other residual on the fitted values.
proxy_impact_r <- function(U, Z, policy) {
  Zd <- scale(Z, center = TRUE, scale = FALSE)
  f <- fitted(lm(U[, policy] ~ Zd - 1))
  b <- numeric(ncol(U))
  b[policy] <- 1
  for (k in setdiff(seq_len(ncol(U)), policy)) b[k] <- coef(lm(U[, k] ~ f - 1))
  b
}

# Responses to impact b through the Wold matrices: N x (H + 1).
responses_r <- function(W, b) sapply(seq_len(dim(W)[3]), function(h) W[, , h] %*% b)

# Historical decomposition of the shock with impact b: row t = sum over s <= t of Psi_{t-s} b e_s.
hdiv_r <- function(U, sigma, b, beta, p, c) {
  N <- ncol(U); n <- nrow(U)
  e <- drop(U %*% solve(sigma, b)) / drop(t(b) %*% solve(sigma, b))
  W <- wold_r(beta, p, c, N, n - 1)
  out <- matrix(0, n, N)
  for (t in seq_len(n)) for (s in seq_len(t)) out[t, ] <- out[t, ] + W[, , t - s + 1] %*% b * e[s]
  out
}

# Residuals of the instrument on an intercept, its own first p lags and the first p lags of X.
clean_instr_r <- function(z, p, X) {
  W <- cbind(lag_matrix_r(matrix(z), p), lag_matrix_r(X, p))
  unname(residuals(lm(z[-seq_len(p)] ~ W)))
}

# A VAR(2) with three variables, its residuals and a proxy of the first shock with zeros (missing
# observations) in about a third of the periods.
proxy_fixture <- function(T = 160, seed = 3) {
  set.seed(seed)
  A <- matrix(c(0.5, 0.1, 0, 0.2, 0.4, 0.1, 0, 0.1, 0.3), 3, 3)
  y <- simulate_var1(T, A, seed)
  fit <- fVAR(y, 2, 1)
  u <- fit$residuals
  z <- u[, 1] + rnorm(nrow(u), sd = 0.5)
  z[runif(nrow(u)) < 0.3] <- 0
  list(y = y, fit = fit, u = u, Z = matrix(z), n = nrow(u))
}

# Value of an expression evaluated from seed 9, with whether R's stream was left where the seed put
# it (no random number drawn) when the expression fails.
seed_untouched_by_error <- function(expr) {
  set.seed(9); before <- .Random.seed
  e <- tryCatch({ force(expr); NULL }, error = function(e) e)
  list(error = e, untouched = identical(before, .Random.seed))
}

# Least-squares VAR re-fit with qr.solve, keeping the residuals.
refit_resid_r <- function(y, p, c) {
  d <- var_design_r(y, p, c)
  B <- qr.solve(d$X, d$Y)
  E <- d$Y - d$X %*% B
  list(beta = B, residuals = E, sigma = crossprod(E) / (nrow(d$X) - ncol(d$X)))
}

# Draws of the moving-block proxy bootstrap rebuilt in R (start selection included): one column of
# stacked N x (H + 1) responses per accepted resample.
ivmbb_draws_r <- function(y, fit, Z, nboot, blocksize, adjustZ, adjustu, policy, H) {
  u <- fit$residuals; p <- fit$p; c <- fit$c; N <- ncol(y)
  win <- adjustu[1]:adjustu[2]
  padded <- matrix(0, nrow(u), ncol(Z))
  padded[win, ] <- Z[adjustZ[1]:adjustZ[2], ]
  draws <- matrix(0, N * (H + 1), 0)
  while (ncol(draws) < nboot) {
    s <- mbb_r(u, blocksize, padded)
    if (!any(colSums(s$M_boot[win, , drop = FALSE] != 0 | is.na(s$M_boot[win, , drop = FALSE])) >= 15)) next
    rf <- refit_resid_r(simulate_var_r(y, fit$beta, p, c, s$eps_boot), p, c)
    b <- proxy_impact_r(rf$residuals[win, , drop = FALSE], s$M_boot[win, , drop = FALSE], policy)
    draws <- cbind(draws, as.vector(responses_r(wold_r(rf$beta, p, c, N, H), b)))
  }
  draws
}

# One recoverability draw rebuilt in R: resampled rows by the index formula, the rebuilt and cleaned
# instrument, the filter regression and the convolution of the Wold responses with the filter.
recover_draw_r <- function(y, instr, fit, noise, delta, r, H) {
  u <- fit$residuals; n <- nrow(u); m <- n - r; p <- fit$p; c <- fit$c; N <- ncol(y)
  idx <- pmin(m - 1, trunc((m / 32767) * runif(m, 0, 32767))) + 1
  U_all <- rbind(u[idx, , drop = FALSE], u[(m + 1):n, , drop = FALSE])
  ystar <- simulate_var_r(y, fit$beta, p, c, U_all)
  Xd <- cbind(1, do.call(cbind, lapply(0:r, function(k) U_all[(k + 1):(k + m), , drop = FALSE])))
  z <- instr
  z[(p + 1):(p + m)] <- drop(Xd %*% delta) + noise[idx]
  zc <- clean_instr_r(z, p, ystar)
  rf <- refit_resid_r(ystar, p, c)
  W <- wold_r(rf$beta, p, c, N, H)
  nc <- length(zc)
  Theta <- qr.solve(cbind(1, embed(zc, r + 1)), rf$residuals[(r + 1):nc, , drop = FALSE])
  theta <- array(t(Theta[-1, , drop = FALSE]), c(N, 1, r + 1))
  S <- sum(sapply(0:r, function(j) t(theta[, 1, j + 1]) %*% solve(rf$sigma, theta[, 1, j + 1])))
  R <- matrix(fPolyConvolve(W, theta, H + 1), N, H + 1) / sqrt(S)
  if (R[1, 1] < 0) R <- -R
  R
}

# Row quantiles (type 7) of a draws matrix, one column per probability.
row_quantiles_r <- function(draws, probs) {
  t(apply(draws, 1, quantile, probs = probs, type = 7, names = FALSE))
}

# Draws of the decomposition bootstrap rebuilt in R: the residual window resampled with its proxy and
# put back among the fitted residuals, the VAR simulated and re-fitted, the impact re-identified by
# two-stage least squares and the history decomposed again; one column per draw, variable after
# variable.
hdiv_draws_r <- function(y, fit, Z, nboot, blocksize, adjustZ, adjustu, policy) {
  u <- fit$residuals; p <- fit$p; c <- fit$c
  win <- adjustu[1]:adjustu[2]
  Zw <- Z[adjustZ[1]:adjustZ[2], , drop = FALSE]
  sapply(seq_len(nboot), function(d) {
    s <- mbb_r(u[win, , drop = FALSE], blocksize, Zw)
    U <- u
    U[win, ] <- s$eps_boot
    rf <- refit_resid_r(simulate_var_r(y, fit$beta, p, c, U), p, c)
    b <- proxy_impact_r(rf$residuals[win, , drop = FALSE], s$M_boot, policy)
    as.vector(hdiv_r(rf$residuals, rf$sigma, b, rf$beta, p, c))
  })
}

# One invertibility draw rebuilt in R: a sign from one uniform per residual row (-1 unless above 0.5)
# for the row and for the instrument of the same period, the cleaned re-signed instrument, and the
# responses to the regression slopes scaled to a unit impact on variable 1 and then to unit variance.
invertible_draw_r <- function(y, instr, fit, H) {
  u <- fit$residuals; p <- fit$p; c <- fit$c
  w <- ifelse(runif(nrow(u)) > 0.5, 1, -1)
  ystar <- simulate_var_r(y, fit$beta, p, c, u * w)
  z <- instr
  z[-seq_len(p)] <- z[-seq_len(p)] * w
  zc <- clean_instr_r(z, p, ystar)
  rf <- refit_resid_r(ystar, p, c)
  g <- drop(crossprod(rf$residuals, zc)) / sum(zc^2)
  g <- g / g[1]
  responses_r(wold_r(rf$beta, p, c, ncol(y), H), g) / sqrt(drop(g %*% solve(rf$sigma, g)))
}
