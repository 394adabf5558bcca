/*
 * Exposes the local-projection estimators to R through .Call. Each entry point converts its SEXP
 * arguments in order, forwards them unchanged to the estimator declared in lp/lp.h, and wraps the
 * returned value as an R object. The SEXP parameters are positional, so the order in the R-side
 * .Call must match the order in each signature. Two neighbouring ints or bools that are swapped
 * would still convert without any error. Exceptions raised by conversion or by the estimator reach
 * R as errors through END_RCPP.
 */
#include "entry/entry.h"
#include "lp/lp.h"

RcppExport SEXP _quorVex_fLP_cpp(SEXP YSEXP, SEXP XSEXP, SEXP HSEXP, SEXP shock_colSEXP,
                                 SEXP conf_levelSEXP, SEXP nw_lags_baseSEXP, SEXP return_coefsSEXP,
                                 SEXP long_diffSEXP, SEXP nthreadsSEXP, SEXP lag_offsetSEXP,
                                 SEXP verboseSEXP, SEXP Y_preSEXP, SEXP prewhitenSEXP) {
BEGIN_RCPP
    Rcpp::RObject rcpp_result_gen;
    Rcpp::RNGScope rcpp_rngScope_gen;
    Rcpp::traits::input_parameter< const arma::mat& >::type Y(YSEXP);
    Rcpp::traits::input_parameter< const arma::mat& >::type X(XSEXP);
    // Scalar arguments convert from length-1 R vectors; a vector of another length makes the
    // conversion throw, which END_RCPP reports as an R error.
    Rcpp::traits::input_parameter< int >::type H(HSEXP);
    Rcpp::traits::input_parameter< int >::type shock_col(shock_colSEXP);
    Rcpp::traits::input_parameter< double >::type conf_level(conf_levelSEXP);
    Rcpp::traits::input_parameter< int >::type nw_lags_base(nw_lags_baseSEXP);
    Rcpp::traits::input_parameter< bool >::type return_coefs(return_coefsSEXP);
    Rcpp::traits::input_parameter< bool >::type long_diff(long_diffSEXP);
    Rcpp::traits::input_parameter< int >::type nthreads(nthreadsSEXP);
    Rcpp::traits::input_parameter< int >::type lag_offset(lag_offsetSEXP);
    Rcpp::traits::input_parameter< bool >::type verbose(verboseSEXP);
    // Y_pre may be R NULL; the estimator receives the Nullable wrapper and decides what an absent
    // matrix means.
    Rcpp::traits::input_parameter< Rcpp::Nullable<Rcpp::NumericMatrix> >::type Y_pre(Y_preSEXP);
    Rcpp::traits::input_parameter< bool >::type prewhiten(prewhitenSEXP);
    rcpp_result_gen = Rcpp::wrap(fLP_cpp(Y, X, H, shock_col, conf_level, nw_lags_base, return_coefs,
                                         long_diff, nthreads, lag_offset, verbose, Y_pre, prewhiten));
    return rcpp_result_gen;
END_RCPP
}

RcppExport SEXP _quorVex_fLPIV_cpp(SEXP YSEXP, SEXP DSEXP, SEXP ZSEXP, SEXP CSEXP, SEXP HSEXP,
                                   SEXP conf_levelSEXP, SEXP nw_lags_ivSEXP, SEXP long_diffSEXP,
                                   SEXP nthreadsSEXP, SEXP verboseSEXP, SEXP Y_preSEXP,
                                   SEXP prewhitenSEXP) {
BEGIN_RCPP
    Rcpp::RObject rcpp_result_gen;
    Rcpp::RNGScope rcpp_rngScope_gen;
    Rcpp::traits::input_parameter< const arma::mat& >::type Y(YSEXP);
    // D is taken as a vector, while Z and C are taken as matrices. An R value that cannot convert
    // to the declared type raises an R error before fLPIV_cpp runs.
    Rcpp::traits::input_parameter< const arma::vec& >::type D(DSEXP);
    Rcpp::traits::input_parameter< const arma::mat& >::type Z(ZSEXP);
    Rcpp::traits::input_parameter< const arma::mat& >::type C(CSEXP);
    Rcpp::traits::input_parameter< int >::type H(HSEXP);
    Rcpp::traits::input_parameter< double >::type conf_level(conf_levelSEXP);
    Rcpp::traits::input_parameter< int >::type nw_lags_iv(nw_lags_ivSEXP);
    Rcpp::traits::input_parameter< bool >::type long_diff(long_diffSEXP);
    Rcpp::traits::input_parameter< int >::type nthreads(nthreadsSEXP);
    Rcpp::traits::input_parameter< bool >::type verbose(verboseSEXP);
    Rcpp::traits::input_parameter< Rcpp::Nullable<Rcpp::NumericMatrix> >::type Y_pre(Y_preSEXP);
    Rcpp::traits::input_parameter< bool >::type prewhiten(prewhitenSEXP);
    rcpp_result_gen = Rcpp::wrap(fLPIV_cpp(Y, D, Z, C, H, conf_level, nw_lags_iv, long_diff, nthreads,
                                           verbose, Y_pre, prewhiten));
    return rcpp_result_gen;
END_RCPP
}

RcppExport SEXP _quorVex_fNLLP_cpp(SEXP YSEXP, SEXP XSEXP, SEXP HSEXP, SEXP shock_colSEXP,
                                   SEXP specificationSEXP, SEXP stateSEXP, SEXP common_colsSEXP,
                                   SEXP nw_lags_baseSEXP, SEXP return_coefsSEXP, SEXP long_diffSEXP,
                                   SEXP balancedSEXP, SEXP nthreadsSEXP, SEXP lag_offsetSEXP,
                                   SEXP verboseSEXP, SEXP Y_preSEXP, SEXP prewhitenSEXP) {
BEGIN_RCPP
    Rcpp::RObject rcpp_result_gen;
    Rcpp::RNGScope rcpp_rngScope_gen;
    Rcpp::traits::input_parameter< const arma::mat& >::type Y(YSEXP);
    Rcpp::traits::input_parameter< const arma::mat& >::type X(XSEXP);
    Rcpp::traits::input_parameter< int >::type H(HSEXP);
    Rcpp::traits::input_parameter< int >::type shock_col(shock_colSEXP);
    Rcpp::traits::input_parameter< int >::type specification(specificationSEXP);
    Rcpp::traits::input_parameter< const arma::vec& >::type state(stateSEXP);
    // common_cols is taken as an R integer vector rather than an Armadillo one, so a double vector
    // from R is coerced to integers on conversion.
    Rcpp::traits::input_parameter< Rcpp::IntegerVector >::type common_cols(common_colsSEXP);
    Rcpp::traits::input_parameter< int >::type nw_lags_base(nw_lags_baseSEXP);
    Rcpp::traits::input_parameter< bool >::type return_coefs(return_coefsSEXP);
    Rcpp::traits::input_parameter< bool >::type long_diff(long_diffSEXP);
    Rcpp::traits::input_parameter< bool >::type balanced(balancedSEXP);
    Rcpp::traits::input_parameter< int >::type nthreads(nthreadsSEXP);
    Rcpp::traits::input_parameter< int >::type lag_offset(lag_offsetSEXP);
    Rcpp::traits::input_parameter< bool >::type verbose(verboseSEXP);
    Rcpp::traits::input_parameter< Rcpp::Nullable<Rcpp::NumericMatrix> >::type Y_pre(Y_preSEXP);
    Rcpp::traits::input_parameter< bool >::type prewhiten(prewhitenSEXP);
    // All sixteen arguments are forwarded in the order they arrive. specification and balanced are
    // plain int and bool values, and fNLLP_cpp gives them their meaning.
    rcpp_result_gen = Rcpp::wrap(fNLLP_cpp(Y, X, H, shock_col, specification, state, common_cols,
                                           nw_lags_base, return_coefs, long_diff, balanced, nthreads,
                                           lag_offset, verbose, Y_pre, prewhiten));
    return rcpp_result_gen;
END_RCPP
}
