# Decompositions: thin callers of the registered routines.

fFEVDChol <- function(chol_irf, shock) .Call(`_quorVex_fFEVDChol`, chol_irf, shock)

fSpectralFEVD <- function(irf, irf_shock, band, n_freq, full_grid) {
  .Call(`_quorVex_fSpectralFEVD`, irf, irf_shock, band, n_freq, full_grid)
}

fPolyConvolve <- function(poly_a, poly_b, n_out) .Call(`_quorVex_fPolyConvolve`, poly_a, poly_b, n_out)

fHDShock_cpp <- function(y, beta, B, p, c, exog = NULL) {
  .Call(`_quorVex_fHDShock_cpp`, y, beta, B, p, c, exog)
}

fHistDec <- function(y, var_result, K, series) .Call(`_quorVex_fHistDec`, y, var_result, K, series)
