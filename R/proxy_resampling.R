# Proxy resampling: thin callers of the registered routines.

fMBBVAR <- function(residuals, p, blocksize, Z = NULL) {
  .Call(`_quorVex_fMBBVAR`, residuals, p, blocksize, Z)
}

fBootstrapIVMBB <- function(y, var_result, Z, nboot, blocksize, adjustZ, adjustu, policyvar, horizon,
                            conf, conf2, exog = NULL, nthreads, verbose) {
  .Call(`_quorVex_fBootstrapIVMBB`, y, var_result, Z, nboot, blocksize, adjustZ, adjustu, policyvar,
        horizon, conf, conf2, exog, nthreads, verbose)
}

fHDIV <- function(residuals, sigma, b, beta, c, p) {
  .Call(`_quorVex_fHDIV`, residuals, sigma, b, beta, c, p)
}

fBootstrapHDIV <- function(y, var_result, Z, b, nboot, blocksize, adjustZ, adjustu, policyvar, conf,
                           nthreads, verbose) {
  .Call(`_quorVex_fBootstrapHDIV`, y, var_result, Z, b, nboot, blocksize, adjustZ, adjustu, policyvar,
        conf, nthreads, verbose)
}

fBootstrapIVInvertible <- function(y, instr, var_result, nboot, p, c, horizon, cumulate, conf, conf2,
                                   nthreads) {
  .Call(`_quorVex_fBootstrapIVInvertible`, y, instr, var_result, nboot, p, c, horizon, cumulate, conf,
        conf2, nthreads)
}

fBootstrapIVRecover <- function(y, instr, var_result, noise, delta, nboot, p, c, r, horizon, cumulate,
                                conf, conf2, nthreads) {
  .Call(`_quorVex_fBootstrapIVRecover`, y, instr, var_result, noise, delta, nboot, p, c, r, horizon,
        cumulate, conf, conf2, nthreads)
}

fHeteroIRF <- function(var_result, Z, adjustu, indsR1, horizon, nvar, shock_size) {
  .Call(`_quorVex_fHeteroIRF`, var_result, Z, adjustu, indsR1, horizon, nvar, shock_size)
}

fBootstrapHetero <- function(y, var_result, Z, indsR1, adjustu, nboot, blocksize, horizon, nvar,
                             shock_size, conf, conf2, nthreads, verbose) {
  .Call(`_quorVex_fBootstrapHetero`, y, var_result, Z, indsR1, adjustu, nboot, blocksize, horizon, nvar,
        shock_size, conf, conf2, nthreads, verbose)
}
