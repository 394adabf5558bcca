# Helpers of the proxy identification tests.

# T x n shocks with zero column means and E'E = d I exactly (d = T - ntotcoeff), so residuals E B'
# have the sample covariance B B' under the routines' divisor.
exact_shocks <- function(T, n, d, seed) {
  set.seed(seed)
  X <- cbind(1, matrix(rnorm(T * n), T, n))
  Q <- qr.Q(qr(X))[, -1, drop = FALSE]  # orthonormal and orthogonal to the constant
  Q * sqrt(d)
}

# A bivariate VAR(1) driven by structural shocks e (y_t = A y_{t-1} + B e_t) and an instrument
# z_t = rho e_{1t} + noise, observed for the residual rows of a VAR(1) fitted with an intercept.
simulate_proxy_var <- function(T, A, B, rho, seed) {
  set.seed(seed)
  N <- nrow(A)
  e <- matrix(rnorm(T * N), T, N)
  y <- matrix(0, T, N)
  for (t in 2:T) y[t, ] <- A %*% y[t - 1, ] + B %*% e[t, ]
  z <- rho * e[-1, 1] + rnorm(T - 1)
  list(y = y, fit = fVAR(y, 1, 1), Z = matrix(z, ncol = 1), e = e)
}

# Whether lambda lies in the robust set of an fMSW result at [i, h]: the interval between the bounds
# when Wald exceeds the critical value, otherwise everything outside the open interval between them.
msw_covers <- function(res, i, h, lambda, crit) {
  lo <- res$MSWlbound[i, h]
  hi <- res$MSWubound[i, h]
  if (is.nan(lo)) return(FALSE)  # empty set
  if (is.infinite(lo) && is.infinite(hi)) return(TRUE)  # the whole line
  if (res$Waldstat > crit) lo <= lambda && lambda <= hi else lambda <= lo || lambda >= hi
}
