#include "entry/entry.h"
#include "bootstrap/bootstrap.h"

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
