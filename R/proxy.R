# Proxy identification: thin callers of the registered routines.

fRecoverBIV_cpp <- function(resid_sub, Z_sub, sigma, ntotcoeff) {
  .Call(`_quorVex_fRecoverBIV_cpp`, resid_sub, Z_sub, sigma, ntotcoeff)
}

fRecoverBIVMulti_cpp <- function(resid_sub, Z_sub, ntotcoeff) {
  .Call(`_quorVex_fRecoverBIVMulti_cpp`, resid_sub, Z_sub, ntotcoeff)
}

fGetShock <- function(residuals, sigma, b, scale, norm) {
  .Call(`_quorVex_fGetShock`, residuals, sigma, b, scale, norm)
}

fFEVDIV <- function(b, S, wold, N, horizon, sigma, residuals_t, nobs, p) {
  .Call(`_quorVex_fFEVDIV`, b, S, wold, N, horizon, sigma, residuals_t, nobs, p)
}

fSVARSteps <- function() invisible(.Call(`_quorVex_fSVARSteps`))

fMSW <- function(var_result, Z, y, adjustu, horizon, policyvar, shock_size, conf_level, NWlags) {
  .Call(`_quorVex_fMSW`, var_result, Z, y, adjustu, horizon, policyvar, shock_size, conf_level, NWlags)
}
