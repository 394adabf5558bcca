/*
 * Converts R arguments for the VAR bootstrap routines and hands them to the functions declared in
 * the bootstrap header. Every wrapper runs the same steps in order. BEGIN_RCPP opens a guard that
 * turns a thrown C++ exception into an R error. An RNGScope then loads R's random-number state and
 * saves it back on exit, each SEXP is converted to its typed parameter in declaration order, and
 * the result goes through Rcpp::wrap back to R. A failed conversion throws inside the guard before
 * the callee is reached, and the wrappers share no state.
 */
#include "entry/entry.h"
#include "bootstrap/bootstrap.h"

RcppExport SEXP _quorVex_fBootstrapBQ(SEXP ySEXP, SEXP var_resultSEXP, SEXP nbootSEXP, SEXP horizonSEXP, SEXP confSEXP, SEXP conf2SEXP, SEXP bootschemeSEXP, SEXP cumulateSEXP, SEXP scalingSEXP, SEXP exogSEXP, SEXP nthreadsSEXP, SEXP verboseSEXP) {
BEGIN_RCPP
    Rcpp::RObject rcpp_result_gen;
    // The destructor runs both on normal return and while unwinding from an exception inside the
    // guard, so R's generator state is written back in either case.
    Rcpp::RNGScope rcpp_rngScope_gen;
    Rcpp::traits::input_parameter< const arma::mat& >::type y(ySEXP);
    Rcpp::traits::input_parameter< const Rcpp::List& >::type var_result(var_resultSEXP);
    Rcpp::traits::input_parameter< int >::type nboot(nbootSEXP);
    Rcpp::traits::input_parameter< int >::type horizon(horizonSEXP);
    Rcpp::traits::input_parameter< double >::type conf(confSEXP);
    Rcpp::traits::input_parameter< double >::type conf2(conf2SEXP);
    Rcpp::traits::input_parameter< const std::string& >::type bootscheme(bootschemeSEXP);
    // cumulate arrives as an IntegerVector rather than a scalar, so R may pass several entries.
    // Its length is not checked in this wrapper.
    Rcpp::traits::input_parameter< Rcpp::IntegerVector >::type cumulate(cumulateSEXP);
    // Nullable lets R pass NULL here. The callee receives the Nullable wrapper itself, not a
    // vector.
    Rcpp::traits::input_parameter< Rcpp::Nullable<Rcpp::NumericVector> >::type scaling(scalingSEXP);
    Rcpp::traits::input_parameter< Rcpp::Nullable<Rcpp::NumericMatrix> >::type exog(exogSEXP);
    Rcpp::traits::input_parameter< int >::type nthreads(nthreadsSEXP);
    Rcpp::traits::input_parameter< bool >::type verbose(verboseSEXP);
    // Arguments are passed in declaration order. Rcpp::wrap converts whatever fBootstrapBQ returns
    // into an R object.
    rcpp_result_gen = Rcpp::wrap(fBootstrapBQ(y, var_result, nboot, horizon, conf, conf2, bootscheme, cumulate, scaling, exog, nthreads, verbose));
    return rcpp_result_gen;
END_RCPP
}

// Has the same shape as fBootstrapBQ, minus the cumulate and scaling slots.
RcppExport SEXP _quorVex_fBootstrapChol(SEXP ySEXP, SEXP var_resultSEXP, SEXP nbootSEXP, SEXP horizonSEXP, SEXP confSEXP, SEXP conf2SEXP, SEXP bootschemeSEXP, SEXP exogSEXP, SEXP nthreadsSEXP, SEXP verboseSEXP) {
BEGIN_RCPP
    Rcpp::RObject rcpp_result_gen;
    Rcpp::RNGScope rcpp_rngScope_gen;
    Rcpp::traits::input_parameter< const arma::mat& >::type y(ySEXP);
    Rcpp::traits::input_parameter< const Rcpp::List& >::type var_result(var_resultSEXP);
    Rcpp::traits::input_parameter< int >::type nboot(nbootSEXP);
    Rcpp::traits::input_parameter< int >::type horizon(horizonSEXP);
    Rcpp::traits::input_parameter< double >::type conf(confSEXP);
    Rcpp::traits::input_parameter< double >::type conf2(conf2SEXP);
    // bootscheme is converted to a std::string and passed by const reference. Which scheme it
    // names is resolved inside fBootstrapChol.
    Rcpp::traits::input_parameter< const std::string& >::type bootscheme(bootschemeSEXP);
    Rcpp::traits::input_parameter< Rcpp::Nullable<Rcpp::NumericMatrix> >::type exog(exogSEXP);
    Rcpp::traits::input_parameter< int >::type nthreads(nthreadsSEXP);
    Rcpp::traits::input_parameter< bool >::type verbose(verboseSEXP);
    rcpp_result_gen = Rcpp::wrap(fBootstrapChol(y, var_result, nboot, horizon, conf, conf2, bootscheme, exog, nthreads, verbose));
    return rcpp_result_gen;
END_RCPP
}

// nboot1 is converted and passed ahead of nboot, matching the Corrected signature.
RcppExport SEXP _quorVex_fBootstrapCholCorrected(SEXP ySEXP, SEXP var_resultSEXP, SEXP nboot1SEXP, SEXP nbootSEXP, SEXP horizonSEXP, SEXP confSEXP, SEXP conf2SEXP, SEXP bootschemeSEXP, SEXP exogSEXP, SEXP nthreadsSEXP, SEXP verboseSEXP) {
BEGIN_RCPP
    Rcpp::RObject rcpp_result_gen;
    Rcpp::RNGScope rcpp_rngScope_gen;
    Rcpp::traits::input_parameter< const arma::mat& >::type y(ySEXP);
    Rcpp::traits::input_parameter< const Rcpp::List& >::type var_result(var_resultSEXP);
    Rcpp::traits::input_parameter< int >::type nboot1(nboot1SEXP);
    Rcpp::traits::input_parameter< int >::type nboot(nbootSEXP);
    Rcpp::traits::input_parameter< int >::type horizon(horizonSEXP);
    Rcpp::traits::input_parameter< double >::type conf(confSEXP);
    Rcpp::traits::input_parameter< double >::type conf2(conf2SEXP);
    Rcpp::traits::input_parameter< const std::string& >::type bootscheme(bootschemeSEXP);
    Rcpp::traits::input_parameter< Rcpp::Nullable<Rcpp::NumericMatrix> >::type exog(exogSEXP);
    Rcpp::traits::input_parameter< int >::type nthreads(nthreadsSEXP);
    Rcpp::traits::input_parameter< bool >::type verbose(verboseSEXP);
    rcpp_result_gen = Rcpp::wrap(fBootstrapCholCorrected(y, var_result, nboot1, nboot, horizon, conf, conf2, bootscheme, exog, nthreads, verbose));
    return rcpp_result_gen;
END_RCPP
}

// var_idx takes the position fBootstrapBQ gives bootscheme, so no resampling-scheme string is
// passed.
RcppExport SEXP _quorVex_fBootstrapMax(SEXP ySEXP, SEXP var_resultSEXP, SEXP nbootSEXP, SEXP horizonSEXP, SEXP var_idxSEXP, SEXP confSEXP, SEXP conf2SEXP, SEXP cumulateSEXP, SEXP scalingSEXP, SEXP exogSEXP, SEXP nthreadsSEXP, SEXP verboseSEXP) {
BEGIN_RCPP
    Rcpp::RObject rcpp_result_gen;
    Rcpp::RNGScope rcpp_rngScope_gen;
    Rcpp::traits::input_parameter< const arma::mat& >::type y(ySEXP);
    Rcpp::traits::input_parameter< const Rcpp::List& >::type var_result(var_resultSEXP);
    Rcpp::traits::input_parameter< int >::type nboot(nbootSEXP);
    Rcpp::traits::input_parameter< int >::type horizon(horizonSEXP);
    // Passed on as given, with no range check in this wrapper. Its valid values are decided by
    // fBootstrapMax.
    Rcpp::traits::input_parameter< int >::type var_idx(var_idxSEXP);
    Rcpp::traits::input_parameter< double >::type conf(confSEXP);
    Rcpp::traits::input_parameter< double >::type conf2(conf2SEXP);
    Rcpp::traits::input_parameter< Rcpp::IntegerVector >::type cumulate(cumulateSEXP);
    Rcpp::traits::input_parameter< Rcpp::Nullable<Rcpp::NumericVector> >::type scaling(scalingSEXP);
    Rcpp::traits::input_parameter< Rcpp::Nullable<Rcpp::NumericMatrix> >::type exog(exogSEXP);
    Rcpp::traits::input_parameter< int >::type nthreads(nthreadsSEXP);
    Rcpp::traits::input_parameter< bool >::type verbose(verboseSEXP);
    rcpp_result_gen = Rcpp::wrap(fBootstrapMax(y, var_result, nboot, horizon, var_idx, conf, conf2, cumulate, scaling, exog, nthreads, verbose));
    return rcpp_result_gen;
END_RCPP
}

// The Corrected form of fBootstrapMax, with nboot1 converted ahead of nboot.
RcppExport SEXP _quorVex_fBootstrapMaxCorrected(SEXP ySEXP, SEXP var_resultSEXP, SEXP nboot1SEXP, SEXP nbootSEXP, SEXP horizonSEXP, SEXP var_idxSEXP, SEXP confSEXP, SEXP conf2SEXP, SEXP cumulateSEXP, SEXP scalingSEXP, SEXP exogSEXP, SEXP nthreadsSEXP, SEXP verboseSEXP) {
BEGIN_RCPP
    Rcpp::RObject rcpp_result_gen;
    Rcpp::RNGScope rcpp_rngScope_gen;
    Rcpp::traits::input_parameter< const arma::mat& >::type y(ySEXP);
    Rcpp::traits::input_parameter< const Rcpp::List& >::type var_result(var_resultSEXP);
    Rcpp::traits::input_parameter< int >::type nboot1(nboot1SEXP);
    Rcpp::traits::input_parameter< int >::type nboot(nbootSEXP);
    Rcpp::traits::input_parameter< int >::type horizon(horizonSEXP);
    Rcpp::traits::input_parameter< int >::type var_idx(var_idxSEXP);
    Rcpp::traits::input_parameter< double >::type conf(confSEXP);
    Rcpp::traits::input_parameter< double >::type conf2(conf2SEXP);
    Rcpp::traits::input_parameter< Rcpp::IntegerVector >::type cumulate(cumulateSEXP);
    Rcpp::traits::input_parameter< Rcpp::Nullable<Rcpp::NumericVector> >::type scaling(scalingSEXP);
    Rcpp::traits::input_parameter< Rcpp::Nullable<Rcpp::NumericMatrix> >::type exog(exogSEXP);
    Rcpp::traits::input_parameter< int >::type nthreads(nthreadsSEXP);
    Rcpp::traits::input_parameter< bool >::type verbose(verboseSEXP);
    // Thirteen arguments go out in the same order as they were converted.
    rcpp_result_gen = Rcpp::wrap(fBootstrapMaxCorrected(y, var_result, nboot1, nboot, horizon, var_idx, conf, conf2, cumulate, scaling, exog, nthreads, verbose));
    return rcpp_result_gen;
END_RCPP
}

// Has no scaling argument, unlike fBootstrapMax, and idx takes the place of var_idx.
RcppExport SEXP _quorVex_fBootstrapUhlig(SEXP ySEXP, SEXP var_resultSEXP, SEXP nbootSEXP, SEXP horizonSEXP, SEXP idxSEXP, SEXP confSEXP, SEXP conf2SEXP, SEXP cumulateSEXP, SEXP exogSEXP, SEXP nthreadsSEXP, SEXP verboseSEXP) {
BEGIN_RCPP
    Rcpp::RObject rcpp_result_gen;
    Rcpp::RNGScope rcpp_rngScope_gen;
    Rcpp::traits::input_parameter< const arma::mat& >::type y(ySEXP);
    Rcpp::traits::input_parameter< const Rcpp::List& >::type var_result(var_resultSEXP);
    Rcpp::traits::input_parameter< int >::type nboot(nbootSEXP);
    Rcpp::traits::input_parameter< int >::type horizon(horizonSEXP);
    Rcpp::traits::input_parameter< int >::type idx(idxSEXP);
    Rcpp::traits::input_parameter< double >::type conf(confSEXP);
    Rcpp::traits::input_parameter< double >::type conf2(conf2SEXP);
    Rcpp::traits::input_parameter< Rcpp::IntegerVector >::type cumulate(cumulateSEXP);
    Rcpp::traits::input_parameter< Rcpp::Nullable<Rcpp::NumericMatrix> >::type exog(exogSEXP);
    Rcpp::traits::input_parameter< int >::type nthreads(nthreadsSEXP);
    Rcpp::traits::input_parameter< bool >::type verbose(verboseSEXP);
    rcpp_result_gen = Rcpp::wrap(fBootstrapUhlig(y, var_result, nboot, horizon, idx, conf, conf2, cumulate, exog, nthreads, verbose));
    return rcpp_result_gen;
END_RCPP
}

// nboot1 comes ahead of nboot; otherwise the fBootstrapUhlig slots follow in the same order.
RcppExport SEXP _quorVex_fBootstrapUhligCorrected(SEXP ySEXP, SEXP var_resultSEXP, SEXP nboot1SEXP, SEXP nbootSEXP, SEXP horizonSEXP, SEXP idxSEXP, SEXP confSEXP, SEXP conf2SEXP, SEXP cumulateSEXP, SEXP exogSEXP, SEXP nthreadsSEXP, SEXP verboseSEXP) {
BEGIN_RCPP
    Rcpp::RObject rcpp_result_gen;
    Rcpp::RNGScope rcpp_rngScope_gen;
    Rcpp::traits::input_parameter< const arma::mat& >::type y(ySEXP);
    Rcpp::traits::input_parameter< const Rcpp::List& >::type var_result(var_resultSEXP);
    Rcpp::traits::input_parameter< int >::type nboot1(nboot1SEXP);
    Rcpp::traits::input_parameter< int >::type nboot(nbootSEXP);
    Rcpp::traits::input_parameter< int >::type horizon(horizonSEXP);
    Rcpp::traits::input_parameter< int >::type idx(idxSEXP);
    Rcpp::traits::input_parameter< double >::type conf(confSEXP);
    Rcpp::traits::input_parameter< double >::type conf2(conf2SEXP);
    Rcpp::traits::input_parameter< Rcpp::IntegerVector >::type cumulate(cumulateSEXP);
    Rcpp::traits::input_parameter< Rcpp::Nullable<Rcpp::NumericMatrix> >::type exog(exogSEXP);
    Rcpp::traits::input_parameter< int >::type nthreads(nthreadsSEXP);
    Rcpp::traits::input_parameter< bool >::type verbose(verboseSEXP);
    rcpp_result_gen = Rcpp::wrap(fBootstrapUhligCorrected(y, var_result, nboot1, nboot, horizon, idx, conf, conf2, cumulate, exog, nthreads, verbose));
    return rcpp_result_gen;
END_RCPP
}

// Needs only three conversions: the data matrix, the fitted VAR list and the scheme string.
RcppExport SEXP _quorVex_fBootstrapVAR(SEXP ySEXP, SEXP var_resultSEXP, SEXP bootschemeSEXP) {
BEGIN_RCPP
    Rcpp::RObject rcpp_result_gen;
    Rcpp::RNGScope rcpp_rngScope_gen;
    Rcpp::traits::input_parameter< const arma::mat& >::type y(ySEXP);
    Rcpp::traits::input_parameter< const Rcpp::List& >::type var_result(var_resultSEXP);
    Rcpp::traits::input_parameter< const std::string& >::type bootscheme(bootschemeSEXP);
    rcpp_result_gen = Rcpp::wrap(fBootstrapVAR(y, var_result, bootscheme));
    return rcpp_result_gen;
END_RCPP
}

// Takes the model pieces p, c, beta and residuals directly instead of the fitted VAR list.
RcppExport SEXP _quorVex_fGenerateVARData(SEXP ySEXP, SEXP pSEXP, SEXP cSEXP, SEXP betaSEXP, SEXP residualsSEXP) {
BEGIN_RCPP
    Rcpp::RObject rcpp_result_gen;
    Rcpp::RNGScope rcpp_rngScope_gen;
    Rcpp::traits::input_parameter< const arma::mat& >::type y(ySEXP);
    Rcpp::traits::input_parameter< int >::type p(pSEXP);
    Rcpp::traits::input_parameter< int >::type c(cSEXP);
    Rcpp::traits::input_parameter< const arma::mat& >::type beta(betaSEXP);
    Rcpp::traits::input_parameter< const arma::mat& >::type residuals(residualsSEXP);
    rcpp_result_gen = Rcpp::wrap(fGenerateVARData(y, p, c, beta, residuals));
    return rcpp_result_gen;
END_RCPP
}

// The draws arrive as a 3-D array converted to arma::cube, and conf is a single double.
RcppExport SEXP _quorVex_fGetBands(SEXP draw_cubeSEXP, SEXP confSEXP) {
BEGIN_RCPP
    Rcpp::RObject rcpp_result_gen;
    Rcpp::RNGScope rcpp_rngScope_gen;
    Rcpp::traits::input_parameter< const arma::cube& >::type draw_cube(draw_cubeSEXP);
    Rcpp::traits::input_parameter< double >::type conf(confSEXP);
    rcpp_result_gen = Rcpp::wrap(fGetBands(draw_cube, conf));
    return rcpp_result_gen;
END_RCPP
}
