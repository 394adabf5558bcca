# Estimation core: thin callers of the registered routines.

fLagMakerMatrix <- function(y, p) .Call(`_quorVex_fLagMakerMatrix`, y, p)

fVAR <- function(y, p, c, exog = NULL) .Call(`_quorVex_fVAR`, y, p, c, exog)

fWoldIRF <- function(var_result, horizon) .Call(`_quorVex_fWoldIRF`, var_result, horizon)

fCompanionMatrix <- function(beta, c, p) .Call(`_quorVex_fCompanionMatrix`, beta, c, p)

fCheckStability <- function(var_result) invisible(.Call(`_quorVex_fCheckStability`, var_result))

fVARPosterior_cpp <- function(y, p, c, ndraws, seed, exog = NULL) {
  .Call(`_quorVex_fVARPosterior_cpp`, y, p, c, ndraws, seed, exog)
}

fAICBIC <- function(y, p_max, c, exog = NULL) .Call(`_quorVex_fAICBIC`, y, p_max, c, exog)

fVARX <- function(y, x, p, c) .Call(`_quorVex_fVARX`, y, x, p, c)
