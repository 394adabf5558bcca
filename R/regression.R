# Single-equation regression: thin caller of the registered routine.

fOLS <- function(y, X, c, nw_lags) .Call(`_quorVex_fOLS`, y, X, c, nw_lags)
