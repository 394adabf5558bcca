// R entry layer: the registered .Call routines. Each wrapper has the binding library's standard form
// for exported functions (exception guard, RNG scope, typed conversions, result conversion) and calls
// exactly one R-facing function with its arguments in order.
#ifndef QUORVEX_ENTRY_ENTRY_H
#define QUORVEX_ENTRY_ENTRY_H

#include "quorvex.h"

// Estimation core
RcppExport SEXP _quorVex_fAICBIC(SEXP ySEXP, SEXP p_maxSEXP, SEXP cSEXP, SEXP exogSEXP);
// Takes only the fitted VAR list. Its wrapper in the core routines calls fCheckStability and then
// returns R NULL, so the R caller gets no value back. Any failure reaches R only as an error.
RcppExport SEXP _quorVex_fCheckStability(SEXP var_resultSEXP);
// The argument order is beta, c, p, which differs from fVAR's y, p, c. The wrapper passes them
// through unchanged, so R code must supply c before p here.
RcppExport SEXP _quorVex_fCompanionMatrix(SEXP betaSEXP, SEXP cSEXP, SEXP pSEXP);
// Takes the data y and the lag count p. The wrapper holds y as an arma::mat by value rather than
// by const reference, as it also does for beta in fCompanionMatrix.
RcppExport SEXP _quorVex_fLagMakerMatrix(SEXP ySEXP, SEXP pSEXP);
// exog is Nullable, so R may pass NULL in that slot. fAICBIC has the same four-argument shape,
// with p_max in place of p.
RcppExport SEXP _quorVex_fVAR(SEXP ySEXP, SEXP pSEXP, SEXP cSEXP, SEXP exogSEXP);
// The seed arrives as a plain int and is passed on unchanged. The wrapper also opens an RNGScope
// around the call, so R's generator state is loaded before the call and saved after it.
RcppExport SEXP _quorVex_fVARPosterior_cpp(SEXP ySEXP, SEXP pSEXP, SEXP cSEXP, SEXP ndrawsSEXP,
                                           SEXP seedSEXP, SEXP exogSEXP);
// Unlike the exog of fVAR, the extra regressors x are a required matrix, and they come second,
// before p and c.
RcppExport SEXP _quorVex_fVARX(SEXP ySEXP, SEXP xSEXP, SEXP pSEXP, SEXP cSEXP);
// Takes the fitted VAR list and an integer horizon. The core wrapper returns the result through
// Rcpp::wrap.
RcppExport SEXP _quorVex_fWoldIRF(SEXP var_resultSEXP, SEXP horizonSEXP);

// Structural identification
RcppExport SEXP _quorVex_fBQIRF(SEXP woldSEXP, SEXP BSEXP, SEXP scalingSEXP);
// The four arguments are irf, shock, restr and hor_vec. .Call matches them only by position, so
// the registered count of 4 in the routine table must change along with this list.
RcppExport SEXP _quorVex_fCheckRestrictions(SEXP irfSEXP, SEXP shockSEXP, SEXP restrSEXP, SEXP hor_vecSEXP);
// The two arguments are wold and S, in that order. The registered count is 2.
RcppExport SEXP _quorVex_fCholeskyIRF(SEXP woldSEXP, SEXP SSEXP);
// Takes the single argument N and is registered with count 1.
RcppExport SEXP _quorVex_fGenerateQ(SEXP NSEXP);
// Both this routine and fBootstrapMax take var_idx. Here it comes third, after wold and S.
RcppExport SEXP _quorVex_fMaxIRF(SEXP woldSEXP, SEXP SSEXP, SEXP var_idxSEXP);
// fUhligIRF and fUhligMaxShare share the same three-argument shape (wold, S, idx), and both
// register with count 3.
RcppExport SEXP _quorVex_fUhligIRF(SEXP woldSEXP, SEXP SSEXP, SEXP idxSEXP);
RcppExport SEXP _quorVex_fUhligMaxShare(SEXP woldSEXP, SEXP SSEXP, SEXP idxSEXP);

// Decompositions
RcppExport SEXP _quorVex_fFEVDChol(SEXP chol_irfSEXP, SEXP shockSEXP);
// Takes the data y, the matrices beta and B, then p, c and a nullable exog. The wrapper converts
// the first three to arma::mat.
RcppExport SEXP _quorVex_fHDShock_cpp(SEXP ySEXP, SEXP betaSEXP, SEXP BSEXP, SEXP pSEXP, SEXP cSEXP, SEXP exogSEXP);
// K is converted to a matrix and series to an int. var_result supplies the rest of the fitted
// model as an R list.
RcppExport SEXP _quorVex_fHistDec(SEXP ySEXP, SEXP var_resultSEXP, SEXP KSEXP, SEXP seriesSEXP);
// Both polynomial arguments are converted to arma::cube, so R must pass 3-D arrays. n_out is an
// integer.
RcppExport SEXP _quorVex_fPolyConvolve(SEXP poly_aSEXP, SEXP poly_bSEXP, SEXP n_outSEXP);
// Takes five arguments of mixed shape: a cube, a matrix, a vector, an int and the bool full_grid.
RcppExport SEXP _quorVex_fSpectralFEVD(SEXP irfSEXP, SEXP irf_shockSEXP, SEXP bandSEXP, SEXP n_freqSEXP, SEXP full_gridSEXP);

// VAR bootstrap
RcppExport SEXP _quorVex_fBootstrapBQ(SEXP ySEXP, SEXP var_resultSEXP, SEXP nbootSEXP, SEXP horizonSEXP, SEXP confSEXP, SEXP conf2SEXP, SEXP bootschemeSEXP, SEXP cumulateSEXP, SEXP scalingSEXP, SEXP exogSEXP, SEXP nthreadsSEXP, SEXP verboseSEXP);
// Has the fBootstrapBQ slots without cumulate and scaling, which leaves 10 arguments.
RcppExport SEXP _quorVex_fBootstrapChol(SEXP ySEXP, SEXP var_resultSEXP, SEXP nbootSEXP, SEXP horizonSEXP, SEXP confSEXP, SEXP conf2SEXP, SEXP bootschemeSEXP, SEXP exogSEXP, SEXP nthreadsSEXP, SEXP verboseSEXP);
// Each Corrected variant inserts nboot1 directly before nboot, so it takes one more argument than
// its plain form: 11 here against 10 for fBootstrapChol.
RcppExport SEXP _quorVex_fBootstrapCholCorrected(SEXP ySEXP, SEXP var_resultSEXP, SEXP nboot1SEXP, SEXP nbootSEXP, SEXP horizonSEXP, SEXP confSEXP, SEXP conf2SEXP, SEXP bootschemeSEXP, SEXP exogSEXP, SEXP nthreadsSEXP, SEXP verboseSEXP);
// var_idx sits where fBootstrapBQ has bootscheme. The other slots match fBootstrapBQ, for 12 in
// all.
RcppExport SEXP _quorVex_fBootstrapMax(SEXP ySEXP, SEXP var_resultSEXP, SEXP nbootSEXP, SEXP horizonSEXP, SEXP var_idxSEXP, SEXP confSEXP, SEXP conf2SEXP, SEXP cumulateSEXP, SEXP scalingSEXP, SEXP exogSEXP, SEXP nthreadsSEXP, SEXP verboseSEXP);
// nboot1 again comes just before nboot, which gives 13 arguments.
RcppExport SEXP _quorVex_fBootstrapMaxCorrected(SEXP ySEXP, SEXP var_resultSEXP, SEXP nboot1SEXP, SEXP nbootSEXP, SEXP horizonSEXP, SEXP var_idxSEXP, SEXP confSEXP, SEXP conf2SEXP, SEXP cumulateSEXP, SEXP scalingSEXP, SEXP exogSEXP, SEXP nthreadsSEXP, SEXP verboseSEXP);
// Uses idx where fBootstrapMax uses var_idx and has no scaling slot, which leaves 11 arguments.
RcppExport SEXP _quorVex_fBootstrapUhlig(SEXP ySEXP, SEXP var_resultSEXP, SEXP nbootSEXP, SEXP horizonSEXP, SEXP idxSEXP, SEXP confSEXP, SEXP conf2SEXP, SEXP cumulateSEXP, SEXP exogSEXP, SEXP nthreadsSEXP, SEXP verboseSEXP);
RcppExport SEXP _quorVex_fBootstrapUhligCorrected(SEXP ySEXP, SEXP var_resultSEXP, SEXP nboot1SEXP, SEXP nbootSEXP, SEXP horizonSEXP, SEXP idxSEXP, SEXP confSEXP, SEXP conf2SEXP, SEXP cumulateSEXP, SEXP exogSEXP, SEXP nthreadsSEXP, SEXP verboseSEXP);
// Takes three arguments: the data, the fitted VAR list and the bootscheme string. Unlike the
// interval routines above it, there is no nboot or nthreads.
RcppExport SEXP _quorVex_fBootstrapVAR(SEXP ySEXP, SEXP var_resultSEXP, SEXP bootschemeSEXP);
// Takes p, c, beta and residuals directly, not the fitted VAR list.
RcppExport SEXP _quorVex_fGenerateVARData(SEXP ySEXP, SEXP pSEXP, SEXP cSEXP, SEXP betaSEXP, SEXP residualsSEXP);
// Takes a 3-D array of draws and a single confidence level.
RcppExport SEXP _quorVex_fGetBands(SEXP draw_cubeSEXP, SEXP confSEXP);

// Proxy identification
RcppExport SEXP _quorVex_fFEVDIV(SEXP bSEXP, SEXP SSEXP, SEXP woldSEXP, SEXP NSEXP, SEXP horizonSEXP, SEXP sigmaSEXP, SEXP residuals_tSEXP, SEXP nobsSEXP, SEXP pSEXP);
// The five arguments end in scale and norm, and the registered count is 5.
RcppExport SEXP _quorVex_fGetShock(SEXP residualsSEXP, SEXP sigmaSEXP, SEXP bSEXP, SEXP scaleSEXP, SEXP normSEXP);
// Takes nine arguments, from var_result to NWlags; the table registers 9.
RcppExport SEXP _quorVex_fMSW(SEXP var_resultSEXP, SEXP ZSEXP, SEXP ySEXP, SEXP adjustuSEXP, SEXP horizonSEXP, SEXP policyvarSEXP, SEXP shock_sizeSEXP, SEXP conf_levelSEXP, SEXP NWlagsSEXP);
// This single form takes sigma. The Multi form below does not, so it registers 3 arguments against
// 4 here.
RcppExport SEXP _quorVex_fRecoverBIV_cpp(SEXP resid_subSEXP, SEXP Z_subSEXP, SEXP sigmaSEXP, SEXP ntotcoeffSEXP);
RcppExport SEXP _quorVex_fRecoverBIVMulti_cpp(SEXP resid_subSEXP, SEXP Z_subSEXP, SEXP ntotcoeffSEXP);
// Takes no arguments and is registered with count 0, so R must call it with none.
RcppExport SEXP _quorVex_fSVARSteps();

// Regression
RcppExport SEXP _quorVex_fOLS(SEXP ySEXP, SEXP XSEXP, SEXP cSEXP, SEXP nw_lagsSEXP);

// Sign and narrative restrictions
RcppExport SEXP _quorVex_fCheckNarrative_cpp(SEXP BSEXP, SEXP residualsSEXP, SEXP narr_sign_shockSEXP,
                                             SEXP narr_sign_periodSEXP, SEXP narr_sign_signSEXP,
                                             SEXP narr_dom_shockSEXP, SEXP narr_dom_periodSEXP,
                                             SEXP narr_dom_varSEXP, SEXP n_mcSEXP, SEXP seedSEXP);
// This is the widest routine, with 27 arguments. Because .Call matches purely by position, the R
// call, this list, the wrapper and the table count of 27 must all change together.
RcppExport SEXP _quorVex_fSR_cpp(SEXP ySEXP, SEXP pSEXP, SEXP cSEXP, SEXP SIGNSEXP, SEXP nstepsSEXP,
                                 SEXP ndrawsSEXP, SEXP sr_horSEXP, SEXP sr_rotSEXP,
                                 SEXP max_post_drawsSEXP, SEXP confSEXP, SEXP inferenceSEXP,
                                 SEXP BfixSEXP, SEXP narr_sign_shockSEXP, SEXP narr_sign_periodSEXP,
                                 SEXP narr_sign_signSEXP, SEXP narr_dom_shockSEXP,
                                 SEXP narr_dom_periodSEXP, SEXP narr_dom_varSEXP, SEXP n_mcSEXP,
                                 SEXP narr_draw_residSEXP, SEXP return_drawsSEXP, SEXP exogSEXP,
                                 SEXP nthreadsSEXP, SEXP seedSEXP, SEXP verboseSEXP,
                                 SEXP bands_confSEXP, SEXP fitted_varSEXP);
// fSignRestrictions_cpp and fSignRestrictionsAll_cpp share one nine-argument list, in the same
// order.
RcppExport SEXP _quorVex_fSignRestrictions_cpp(SEXP sigmaSEXP, SEXP SIGNSEXP, SEXP sr_horSEXP,
                                               SEXP sr_rotSEXP, SEXP BfixSEXP, SEXP betaSEXP, SEXP pSEXP,
                                               SEXP cSEXP, SEXP seedSEXP);
// Takes the same nine slots as the routine above, from sigma through seed.
RcppExport SEXP _quorVex_fSignRestrictionsAll_cpp(SEXP sigmaSEXP, SEXP SIGNSEXP, SEXP sr_horSEXP,
                                                  SEXP sr_rotSEXP, SEXP BfixSEXP, SEXP betaSEXP,
                                                  SEXP pSEXP, SEXP cSEXP, SEXP seedSEXP);

// Local projections
RcppExport SEXP _quorVex_fLP_cpp(SEXP YSEXP, SEXP XSEXP, SEXP HSEXP, SEXP shock_colSEXP,
                                 SEXP conf_levelSEXP, SEXP nw_lags_baseSEXP, SEXP return_coefsSEXP,
                                 SEXP long_diffSEXP, SEXP nthreadsSEXP, SEXP lag_offsetSEXP,
                                 SEXP verboseSEXP, SEXP Y_preSEXP, SEXP prewhitenSEXP);
// Y_pre and prewhiten are the last two parameters of fLP_cpp, fLPIV_cpp and fNLLP_cpp alike; this
// routine has 12 in all.
RcppExport SEXP _quorVex_fLPIV_cpp(SEXP YSEXP, SEXP DSEXP, SEXP ZSEXP, SEXP CSEXP, SEXP HSEXP,
                                   SEXP conf_levelSEXP, SEXP nw_lags_ivSEXP, SEXP long_diffSEXP,
                                   SEXP nthreadsSEXP, SEXP verboseSEXP, SEXP Y_preSEXP,
                                   SEXP prewhitenSEXP);
// At 16 arguments this routine is the longest of the local-projection routines. The last four are
// lag_offset, verbose, Y_pre and prewhiten.
RcppExport SEXP _quorVex_fNLLP_cpp(SEXP YSEXP, SEXP XSEXP, SEXP HSEXP, SEXP shock_colSEXP,
                                   SEXP specificationSEXP, SEXP stateSEXP, SEXP common_colsSEXP,
                                   SEXP nw_lags_baseSEXP, SEXP return_coefsSEXP, SEXP long_diffSEXP,
                                   SEXP balancedSEXP, SEXP nthreadsSEXP, SEXP lag_offsetSEXP,
                                   SEXP verboseSEXP, SEXP Y_preSEXP, SEXP prewhitenSEXP);

// Proxy resampling
RcppExport SEXP _quorVex_fBootstrapHDIV(SEXP ySEXP, SEXP var_resultSEXP, SEXP ZSEXP, SEXP bSEXP, SEXP nbootSEXP, SEXP blocksizeSEXP, SEXP adjustZSEXP, SEXP adjustuSEXP, SEXP policyvarSEXP, SEXP confSEXP, SEXP nthreadsSEXP, SEXP verboseSEXP);
// Takes 14 arguments, the same number as fBootstrapIVMBB and fBootstrapIVRecover.
RcppExport SEXP _quorVex_fBootstrapHetero(SEXP ySEXP, SEXP var_resultSEXP, SEXP ZSEXP, SEXP indsR1SEXP, SEXP adjustuSEXP, SEXP nbootSEXP, SEXP blocksizeSEXP, SEXP horizonSEXP, SEXP nvarSEXP, SEXP shock_sizeSEXP, SEXP confSEXP, SEXP conf2SEXP, SEXP nthreadsSEXP, SEXP verboseSEXP);
// Takes p and c explicitly as well as the fitted VAR list. There is no verbose flag.
RcppExport SEXP _quorVex_fBootstrapIVInvertible(SEXP ySEXP, SEXP instrSEXP, SEXP var_resultSEXP, SEXP nbootSEXP, SEXP pSEXP, SEXP cSEXP, SEXP horizonSEXP, SEXP cumulateSEXP, SEXP confSEXP, SEXP conf2SEXP, SEXP nthreadsSEXP);
RcppExport SEXP _quorVex_fBootstrapIVMBB(SEXP ySEXP, SEXP var_resultSEXP, SEXP ZSEXP, SEXP nbootSEXP, SEXP blocksizeSEXP, SEXP adjustZSEXP, SEXP adjustuSEXP, SEXP policyvarSEXP, SEXP horizonSEXP, SEXP confSEXP, SEXP conf2SEXP, SEXP exogSEXP, SEXP nthreadsSEXP, SEXP verboseSEXP);
RcppExport SEXP _quorVex_fBootstrapIVRecover(SEXP ySEXP, SEXP instrSEXP, SEXP var_resultSEXP, SEXP noiseSEXP, SEXP deltaSEXP, SEXP nbootSEXP, SEXP pSEXP, SEXP cSEXP, SEXP rSEXP, SEXP horizonSEXP, SEXP cumulateSEXP, SEXP confSEXP, SEXP conf2SEXP, SEXP nthreadsSEXP);
// Takes six model pieces (residuals, sigma, b, beta, c, p) rather than the fitted VAR list.
RcppExport SEXP _quorVex_fHDIV(SEXP residualsSEXP, SEXP sigmaSEXP, SEXP bSEXP, SEXP betaSEXP, SEXP cSEXP, SEXP pSEXP);
RcppExport SEXP _quorVex_fHeteroIRF(SEXP var_resultSEXP, SEXP ZSEXP, SEXP adjustuSEXP, SEXP indsR1SEXP, SEXP horizonSEXP, SEXP nvarSEXP, SEXP shock_sizeSEXP);
// Takes residuals, p, blocksize and Z, and no fitted VAR list.
RcppExport SEXP _quorVex_fMBBVAR(SEXP residualsSEXP, SEXP pSEXP, SEXP blocksizeSEXP, SEXP ZSEXP);

// Panel local projections
RcppExport SEXP _quorVex_fLPDID_cpp(SEXP ySEXP, SEXP treatSEXP, SEXP XSEXP, SEXP i_indexSEXP,
                                    SEXP t_indexSEXP, SEXP cl_indexSEXP, SEXP pre_windowSEXP,
                                    SEXP post_windowSEXP, SEXP nonabsorbingSEXP, SEXP LwinSEXP, SEXP cccSEXP,
                                    SEXP pmdSEXP, SEXP reweightSEXP, SEXP nthreadsSEXP, SEXP verboseSEXP);
// Takes 14 arguments and, like fLPDID_cpp, ends with nthreads and verbose.
RcppExport SEXP _quorVex_fLPPanel_cpp(SEXP ySEXP, SEXP sSEXP, SEXP XSEXP, SEXP WSEXP, SEXP FESEXP,
                                      SEXP i_indexSEXP, SEXP t_indexSEXP, SEXP HSEXP, SEXP p_maxSEXP,
                                      SEXP ssc_modeSEXP, SEXP cumulativeSEXP, SEXP cluster_modeSEXP,
                                      SEXP nthreadsSEXP, SEXP verboseSEXP);

#endif
