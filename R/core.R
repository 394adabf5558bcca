# Estimation core: thin callers of the registered routines.

fLagMakerMatrix <- function(y, p) .Call(`_quorVex_fLagMakerMatrix`, y, p)

fVAR <- function(y, p, c, exog = NULL) .Call(`_quorVex_fVAR`, y, p, c, exog)

fWoldIRF <- function(var_result, horizon) .Call(`_quorVex_fWoldIRF`, var_result, horizon)
