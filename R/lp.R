# Time-series local projections: thin callers of the registered routines.

fLP_cpp <- function(Y, X, H, shock_col, conf_level, nw_lags_base, return_coefs, long_diff, nthreads,
                    lag_offset, verbose, Y_pre = NULL, prewhiten) {
  .Call(`_quorVex_fLP_cpp`, Y, X, H, shock_col, conf_level, nw_lags_base, return_coefs, long_diff,
        nthreads, lag_offset, verbose, Y_pre, prewhiten)
}

fLPIV_cpp <- function(Y, D, Z, C, H, conf_level, nw_lags_iv, long_diff, nthreads, verbose, Y_pre = NULL,
                      prewhiten) {
  .Call(`_quorVex_fLPIV_cpp`, Y, D, Z, C, H, conf_level, nw_lags_iv, long_diff, nthreads, verbose, Y_pre,
        prewhiten)
}

fNLLP_cpp <- function(Y, X, H, shock_col, specification, state, common_cols, nw_lags_base, return_coefs,
                      long_diff, balanced, nthreads, lag_offset, verbose, Y_pre = NULL, prewhiten) {
  .Call(`_quorVex_fNLLP_cpp`, Y, X, H, shock_col, specification, state, common_cols, nw_lags_base,
        return_coefs, long_diff, balanced, nthreads, lag_offset, verbose, Y_pre, prewhiten)
}
