# VAR bootstrap: thin callers of the registered routines.

fBootstrapBQ <- function(y, var_result, nboot, horizon, conf, conf2, bootscheme, cumulate,
                         scaling = NULL, exog = NULL, nthreads, verbose) {
  .Call(`_quorVex_fBootstrapBQ`, y, var_result, nboot, horizon, conf, conf2, bootscheme, cumulate,
        scaling, exog, nthreads, verbose)
}

fBootstrapChol <- function(y, var_result, nboot, horizon, conf, conf2, bootscheme, exog = NULL,
                           nthreads, verbose) {
  .Call(`_quorVex_fBootstrapChol`, y, var_result, nboot, horizon, conf, conf2, bootscheme, exog,
        nthreads, verbose)
}

fBootstrapCholCorrected <- function(y, var_result, nboot1, nboot, horizon, conf, conf2, bootscheme,
                                    exog = NULL, nthreads, verbose) {
  .Call(`_quorVex_fBootstrapCholCorrected`, y, var_result, nboot1, nboot, horizon, conf, conf2,
        bootscheme, exog, nthreads, verbose)
}

fBootstrapMax <- function(y, var_result, nboot, horizon, var_idx, conf, conf2, cumulate,
                          scaling = NULL, exog = NULL, nthreads, verbose) {
  .Call(`_quorVex_fBootstrapMax`, y, var_result, nboot, horizon, var_idx, conf, conf2, cumulate,
        scaling, exog, nthreads, verbose)
}

fBootstrapMaxCorrected <- function(y, var_result, nboot1, nboot, horizon, var_idx, conf, conf2,
                                   cumulate, scaling = NULL, exog = NULL, nthreads, verbose) {
  .Call(`_quorVex_fBootstrapMaxCorrected`, y, var_result, nboot1, nboot, horizon, var_idx, conf,
        conf2, cumulate, scaling, exog, nthreads, verbose)
}

fBootstrapUhlig <- function(y, var_result, nboot, horizon, idx, conf, conf2, cumulate, exog = NULL,
                            nthreads, verbose) {
  .Call(`_quorVex_fBootstrapUhlig`, y, var_result, nboot, horizon, idx, conf, conf2, cumulate, exog,
        nthreads, verbose)
}

fBootstrapUhligCorrected <- function(y, var_result, nboot1, nboot, horizon, idx, conf, conf2,
                                     cumulate, exog = NULL, nthreads, verbose) {
  .Call(`_quorVex_fBootstrapUhligCorrected`, y, var_result, nboot1, nboot, horizon, idx, conf, conf2,
        cumulate, exog, nthreads, verbose)
}

fBootstrapVAR <- function(y, var_result, bootscheme) {
  .Call(`_quorVex_fBootstrapVAR`, y, var_result, bootscheme)
}

fGenerateVARData <- function(y, p, c, beta, residuals) {
  .Call(`_quorVex_fGenerateVARData`, y, p, c, beta, residuals)
}

fGetBands <- function(draw_cube, conf) .Call(`_quorVex_fGetBands`, draw_cube, conf)
