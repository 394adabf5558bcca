/*
 * Exposes the resampling routines declared in proxy_resampling/proxy_resampling.h to R through
 * .Call. Each wrapper converts its SEXP arguments to Armadillo, Rcpp or scalar types, forwards
 * them in the same order, and wraps the returned value as an R object. The RNGScope in each body
 * reads R's random-number state on entry and writes it back on exit. Any draws the routines take
 * from R's generator therefore advance the session's seed and repeat after set.seed. Exceptions
 * from conversion or from the routines reach R as errors through END_RCPP. The wrappers add no
 * checks of their own beyond type conversion.
 */
#include "entry/entry.h"
#include "proxy_resampling/proxy_resampling.h"

RcppExport SEXP _quorVex_fBootstrapHDIV(SEXP ySEXP, SEXP var_resultSEXP, SEXP ZSEXP, SEXP bSEXP, SEXP nbootSEXP, SEXP blocksizeSEXP, SEXP adjustZSEXP, SEXP adjustuSEXP, SEXP policyvarSEXP, SEXP confSEXP, SEXP nthreadsSEXP, SEXP verboseSEXP) {
BEGIN_RCPP
    Rcpp::RObject rcpp_result_gen;
    // The scope must exist before the call so that R's generator state is loaded when the routine
    // starts. Its destructor writes the advanced state back whether the wrapper returns or throws,
    // because stack unwinding runs inside BEGIN_RCPP.
    Rcpp::RNGScope rcpp_rngScope_gen;
    Rcpp::traits::input_parameter< const arma::mat& >::type y(ySEXP);
    Rcpp::traits::input_parameter< const Rcpp::List& >::type var_result(var_resultSEXP);
    Rcpp::traits::input_parameter< const arma::mat& >::type Z(ZSEXP);
    Rcpp::traits::input_parameter< const arma::vec& >::type b(bSEXP);
    // nboot and blocksize are plain ints, and this wrapper does not check their ranges.
    Rcpp::traits::input_parameter< int >::type nboot(nbootSEXP);
    Rcpp::traits::input_parameter< int >::type blocksize(blocksizeSEXP);
    // adjustZ and adjustu convert to Armadillo integer vectors; the routine interprets their
    // entries.
    Rcpp::traits::input_parameter< const arma::ivec& >::type adjustZ(adjustZSEXP);
    Rcpp::traits::input_parameter< const arma::ivec& >::type adjustu(adjustuSEXP);
    Rcpp::traits::input_parameter< int >::type policyvar(policyvarSEXP);
    Rcpp::traits::input_parameter< double >::type conf(confSEXP);
    // nthreads and verbose only pass through; the wrapper itself prints nothing and starts no
    // threads.
    Rcpp::traits::input_parameter< int >::type nthreads(nthreadsSEXP);
    Rcpp::traits::input_parameter< bool >::type verbose(verboseSEXP);
    rcpp_result_gen = Rcpp::wrap(fBootstrapHDIV(y, var_result, Z, b, nboot, blocksize, adjustZ, adjustu, policyvar, conf, nthreads, verbose));
    return rcpp_result_gen;
END_RCPP
}

RcppExport SEXP _quorVex_fBootstrapHetero(SEXP ySEXP, SEXP var_resultSEXP, SEXP ZSEXP, SEXP indsR1SEXP, SEXP adjustuSEXP, SEXP nbootSEXP, SEXP blocksizeSEXP, SEXP horizonSEXP, SEXP nvarSEXP, SEXP shock_sizeSEXP, SEXP confSEXP, SEXP conf2SEXP, SEXP nthreadsSEXP, SEXP verboseSEXP) {
BEGIN_RCPP
    Rcpp::RObject rcpp_result_gen;
    Rcpp::RNGScope rcpp_rngScope_gen;
    Rcpp::traits::input_parameter< const arma::mat& >::type y(ySEXP);
    Rcpp::traits::input_parameter< const Rcpp::List& >::type var_result(var_resultSEXP);
    Rcpp::traits::input_parameter< const arma::mat& >::type Z(ZSEXP);
    Rcpp::traits::input_parameter< const arma::ivec& >::type indsR1(indsR1SEXP);
    Rcpp::traits::input_parameter< const arma::ivec& >::type adjustu(adjustuSEXP);
    Rcpp::traits::input_parameter< int >::type nboot(nbootSEXP);
    Rcpp::traits::input_parameter< int >::type blocksize(blocksizeSEXP);
    Rcpp::traits::input_parameter< int >::type horizon(horizonSEXP);
    Rcpp::traits::input_parameter< int >::type nvar(nvarSEXP);
    Rcpp::traits::input_parameter< double >::type shock_size(shock_sizeSEXP);
    Rcpp::traits::input_parameter< double >::type conf(confSEXP);
    // conf and conf2 are two separate doubles, both forwarded; fBootstrapHetero decides how each
    // one is used.
    Rcpp::traits::input_parameter< double >::type conf2(conf2SEXP);
    Rcpp::traits::input_parameter< int >::type nthreads(nthreadsSEXP);
    Rcpp::traits::input_parameter< bool >::type verbose(verboseSEXP);
    rcpp_result_gen = Rcpp::wrap(fBootstrapHetero(y, var_result, Z, indsR1, adjustu, nboot, blocksize, horizon, nvar, shock_size, conf, conf2, nthreads, verbose));
    return rcpp_result_gen;
END_RCPP
}

RcppExport SEXP _quorVex_fBootstrapIVInvertible(SEXP ySEXP, SEXP instrSEXP, SEXP var_resultSEXP, SEXP nbootSEXP, SEXP pSEXP, SEXP cSEXP, SEXP horizonSEXP, SEXP cumulateSEXP, SEXP confSEXP, SEXP conf2SEXP, SEXP nthreadsSEXP) {
BEGIN_RCPP
    Rcpp::RObject rcpp_result_gen;
    Rcpp::RNGScope rcpp_rngScope_gen;
    Rcpp::traits::input_parameter< const arma::mat& >::type y(ySEXP);
    // instr is a single vector here, unlike the Z matrix taken by fBootstrapHDIV, fBootstrapHetero
    // and fBootstrapIVMBB.
    Rcpp::traits::input_parameter< const arma::vec& >::type instr(instrSEXP);
    Rcpp::traits::input_parameter< const Rcpp::List& >::type var_result(var_resultSEXP);
    Rcpp::traits::input_parameter< int >::type nboot(nbootSEXP);
    Rcpp::traits::input_parameter< int >::type p(pSEXP);
    Rcpp::traits::input_parameter< int >::type c(cSEXP);
    Rcpp::traits::input_parameter< int >::type horizon(horizonSEXP);
    // cumulate is an integer vector forwarded unchanged; p, c and horizon reach the routine as
    // plain ints.
    Rcpp::traits::input_parameter< const arma::ivec& >::type cumulate(cumulateSEXP);
    Rcpp::traits::input_parameter< double >::type conf(confSEXP);
    Rcpp::traits::input_parameter< double >::type conf2(conf2SEXP);
    Rcpp::traits::input_parameter< int >::type nthreads(nthreadsSEXP);
    // Unlike the three bootstraps that take Z, fBootstrapIVInvertible and fBootstrapIVRecover
    // receive no verbose flag.
    rcpp_result_gen = Rcpp::wrap(fBootstrapIVInvertible(y, instr, var_result, nboot, p, c, horizon, cumulate, conf, conf2, nthreads));
    return rcpp_result_gen;
END_RCPP
}

RcppExport SEXP _quorVex_fBootstrapIVMBB(SEXP ySEXP, SEXP var_resultSEXP, SEXP ZSEXP, SEXP nbootSEXP, SEXP blocksizeSEXP, SEXP adjustZSEXP, SEXP adjustuSEXP, SEXP policyvarSEXP, SEXP horizonSEXP, SEXP confSEXP, SEXP conf2SEXP, SEXP exogSEXP, SEXP nthreadsSEXP, SEXP verboseSEXP) {
BEGIN_RCPP
    Rcpp::RObject rcpp_result_gen;
    Rcpp::RNGScope rcpp_rngScope_gen;
    Rcpp::traits::input_parameter< const arma::mat& >::type y(ySEXP);
    Rcpp::traits::input_parameter< const Rcpp::List& >::type var_result(var_resultSEXP);
    Rcpp::traits::input_parameter< const arma::mat& >::type Z(ZSEXP);
    Rcpp::traits::input_parameter< int >::type nboot(nbootSEXP);
    Rcpp::traits::input_parameter< int >::type blocksize(blocksizeSEXP);
    Rcpp::traits::input_parameter< const arma::ivec& >::type adjustZ(adjustZSEXP);
    Rcpp::traits::input_parameter< const arma::ivec& >::type adjustu(adjustuSEXP);
    Rcpp::traits::input_parameter< int >::type policyvar(policyvarSEXP);
    Rcpp::traits::input_parameter< int >::type horizon(horizonSEXP);
    Rcpp::traits::input_parameter< double >::type conf(confSEXP);
    Rcpp::traits::input_parameter< double >::type conf2(conf2SEXP);
    // exog may be R NULL. The Nullable wrapper is forwarded so that fBootstrapIVMBB can tell an
    // absent matrix from a supplied one.
    Rcpp::traits::input_parameter< Rcpp::Nullable<Rcpp::NumericMatrix> >::type exog(exogSEXP);
    Rcpp::traits::input_parameter< int >::type nthreads(nthreadsSEXP);
    Rcpp::traits::input_parameter< bool >::type verbose(verboseSEXP);
    // Fourteen arguments are forwarded in the order received, and the R-side .Call must match this
    // signature. Neighbours of the same type, such as adjustZ and adjustu or conf and conf2, would
    // convert without error if swapped.
    rcpp_result_gen = Rcpp::wrap(fBootstrapIVMBB(y, var_result, Z, nboot, blocksize, adjustZ, adjustu, policyvar, horizon, conf, conf2, exog, nthreads, verbose));
    return rcpp_result_gen;
END_RCPP
}

RcppExport SEXP _quorVex_fBootstrapIVRecover(SEXP ySEXP, SEXP instrSEXP, SEXP var_resultSEXP, SEXP noiseSEXP, SEXP deltaSEXP, SEXP nbootSEXP, SEXP pSEXP, SEXP cSEXP, SEXP rSEXP, SEXP horizonSEXP, SEXP cumulateSEXP, SEXP confSEXP, SEXP conf2SEXP, SEXP nthreadsSEXP) {
BEGIN_RCPP
    Rcpp::RObject rcpp_result_gen;
    Rcpp::RNGScope rcpp_rngScope_gen;
    Rcpp::traits::input_parameter< const arma::mat& >::type y(ySEXP);
    Rcpp::traits::input_parameter< const arma::vec& >::type instr(instrSEXP);
    Rcpp::traits::input_parameter< const Rcpp::List& >::type var_result(var_resultSEXP);
    // noise and delta convert to vectors as instr does; r is one more int beside p and c, and all
    // of them are forwarded unchanged.
    Rcpp::traits::input_parameter< const arma::vec& >::type noise(noiseSEXP);
    Rcpp::traits::input_parameter< const arma::vec& >::type delta(deltaSEXP);
    Rcpp::traits::input_parameter< int >::type nboot(nbootSEXP);
    Rcpp::traits::input_parameter< int >::type p(pSEXP);
    Rcpp::traits::input_parameter< int >::type c(cSEXP);
    Rcpp::traits::input_parameter< int >::type r(rSEXP);
    Rcpp::traits::input_parameter< int >::type horizon(horizonSEXP);
    Rcpp::traits::input_parameter< const arma::ivec& >::type cumulate(cumulateSEXP);
    Rcpp::traits::input_parameter< double >::type conf(confSEXP);
    Rcpp::traits::input_parameter< double >::type conf2(conf2SEXP);
    Rcpp::traits::input_parameter< int >::type nthreads(nthreadsSEXP);
    // Fourteen arguments are forwarded in order. instr, noise and delta are vectors placed close
    // together, so a misordered R call would still convert without error.
    rcpp_result_gen = Rcpp::wrap(fBootstrapIVRecover(y, instr, var_result, noise, delta, nboot, p, c, r, horizon, cumulate, conf, conf2, nthreads));
    return rcpp_result_gen;
END_RCPP
}

RcppExport SEXP _quorVex_fHDIV(SEXP residualsSEXP, SEXP sigmaSEXP, SEXP bSEXP, SEXP betaSEXP, SEXP cSEXP, SEXP pSEXP) {
BEGIN_RCPP
    Rcpp::RObject rcpp_result_gen;
    Rcpp::RNGScope rcpp_rngScope_gen;
    Rcpp::traits::input_parameter< const arma::mat& >::type residuals(residualsSEXP);
    Rcpp::traits::input_parameter< const arma::mat& >::type sigma(sigmaSEXP);
    Rcpp::traits::input_parameter< const arma::vec& >::type b(bSEXP);
    Rcpp::traits::input_parameter< const arma::mat& >::type beta(betaSEXP);
    Rcpp::traits::input_parameter< int >::type c(cSEXP);
    Rcpp::traits::input_parameter< int >::type p(pSEXP);
    rcpp_result_gen = Rcpp::wrap(fHDIV(residuals, sigma, b, beta, c, p));
    return rcpp_result_gen;
END_RCPP
}

RcppExport SEXP _quorVex_fHeteroIRF(SEXP var_resultSEXP, SEXP ZSEXP, SEXP adjustuSEXP, SEXP indsR1SEXP, SEXP horizonSEXP, SEXP nvarSEXP, SEXP shock_sizeSEXP) {
BEGIN_RCPP
    Rcpp::RObject rcpp_result_gen;
    Rcpp::RNGScope rcpp_rngScope_gen;
    Rcpp::traits::input_parameter< const Rcpp::List& >::type var_result(var_resultSEXP);
    Rcpp::traits::input_parameter< const arma::mat& >::type Z(ZSEXP);
    Rcpp::traits::input_parameter< const arma::ivec& >::type adjustu(adjustuSEXP);
    Rcpp::traits::input_parameter< const arma::ivec& >::type indsR1(indsR1SEXP);
    Rcpp::traits::input_parameter< int >::type horizon(horizonSEXP);
    Rcpp::traits::input_parameter< int >::type nvar(nvarSEXP);
    Rcpp::traits::input_parameter< double >::type shock_size(shock_sizeSEXP);
    rcpp_result_gen = Rcpp::wrap(fHeteroIRF(var_result, Z, adjustu, indsR1, horizon, nvar, shock_size));
    return rcpp_result_gen;
END_RCPP
}

RcppExport SEXP _quorVex_fMBBVAR(SEXP residualsSEXP, SEXP pSEXP, SEXP blocksizeSEXP, SEXP ZSEXP) {
BEGIN_RCPP
    Rcpp::RObject rcpp_result_gen;
    Rcpp::RNGScope rcpp_rngScope_gen;
    Rcpp::traits::input_parameter< const arma::mat& >::type residuals(residualsSEXP);
    Rcpp::traits::input_parameter< int >::type p(pSEXP);
    Rcpp::traits::input_parameter< int >::type blocksize(blocksizeSEXP);
    // Z may be R NULL, so the resampler can be called without an accompanying matrix; the Nullable
    // wrapper lets fMBBVAR check which case it has.
    Rcpp::traits::input_parameter< Rcpp::Nullable<Rcpp::NumericMatrix> >::type Z(ZSEXP);
    rcpp_result_gen = Rcpp::wrap(fMBBVAR(residuals, p, blocksize, Z));
    return rcpp_result_gen;
END_RCPP
}
