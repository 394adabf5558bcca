# Decompositions: thin callers of the registered routines.

fFEVDChol <- function(chol_irf, shock) .Call(`_quorVex_fFEVDChol`, chol_irf, shock)

fSpectralFEVD <- function(irf, irf_shock, band, n_freq, full_grid) {
  .Call(`_quorVex_fSpectralFEVD`, irf, irf_shock, band, n_freq, full_grid)
}

fPolyConvolve <- function(poly_a, poly_b, n_out) .Call(`_quorVex_fPolyConvolve`, poly_a, poly_b, n_out)
