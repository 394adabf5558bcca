# VAR bootstrap: thin callers of the registered routines.

fBootstrapVAR <- function(y, var_result, bootscheme) .Call(`_quorVex_fBootstrapVAR`, y, var_result, bootscheme)

fGenerateVARData <- function(y, p, c, beta, residuals) {
  .Call(`_quorVex_fGenerateVARData`, y, p, c, beta, residuals)
}

fGetBands <- function(draw_cube, conf) .Call(`_quorVex_fGetBands`, draw_cube, conf)
