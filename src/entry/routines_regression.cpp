/*
 * Exposes fOLS from core/core.h to R through .Call, converting y and X to Armadillo matrices and c
 * and nw_lags to ints; errors reach R through END_RCPP.
 */
#include "entry/entry.h"
#include "core/core.h"

RcppExport SEXP _quorVex_fOLS(SEXP ySEXP, SEXP XSEXP, SEXP cSEXP, SEXP nw_lagsSEXP) {
BEGIN_RCPP
    Rcpp::RObject rcpp_result_gen;
    Rcpp::RNGScope rcpp_rngScope_gen;
    Rcpp::traits::input_parameter< arma::mat >::type y(ySEXP);
    Rcpp::traits::input_parameter< arma::mat >::type X(XSEXP);
    Rcpp::traits::input_parameter< int >::type c(cSEXP);
    Rcpp::traits::input_parameter< int >::type nw_lags(nw_lagsSEXP);
    rcpp_result_gen = Rcpp::wrap(fOLS(y, X, c, nw_lags));
    return rcpp_result_gen;
END_RCPP
}
