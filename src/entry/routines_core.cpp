/*
 * Wraps the estimation routines of the core header for R. Each wrapper converts its arguments,
 * calls one function and returns the wrapped result, inside the same exception guard and RNG scope
 * as the other entry files. The fCheckStability wrapper differs in that it returns R NULL after
 * its call.
 */
#include "entry/entry.h"
#include "core/core.h"

RcppExport SEXP _quorVex_fLagMakerMatrix(SEXP ySEXP, SEXP pSEXP) {
BEGIN_RCPP
    Rcpp::RObject rcpp_result_gen;
    Rcpp::RNGScope rcpp_rngScope_gen;
    // y is held as an arma::mat by value rather than by const reference.
    Rcpp::traits::input_parameter< arma::mat >::type y(ySEXP);
    Rcpp::traits::input_parameter< int >::type p(pSEXP);
    rcpp_result_gen = Rcpp::wrap(fLagMakerMatrix(y, p));
    return rcpp_result_gen;
END_RCPP
}

RcppExport SEXP _quorVex_fVAR(SEXP ySEXP, SEXP pSEXP, SEXP cSEXP, SEXP exogSEXP) {
BEGIN_RCPP
    Rcpp::RObject rcpp_result_gen;
    Rcpp::RNGScope rcpp_rngScope_gen;
    Rcpp::traits::input_parameter< const arma::mat& >::type y(ySEXP);
    Rcpp::traits::input_parameter< int >::type p(pSEXP);
    Rcpp::traits::input_parameter< int >::type c(cSEXP);
    Rcpp::traits::input_parameter< Rcpp::Nullable<Rcpp::NumericMatrix> >::type exog(exogSEXP);
    rcpp_result_gen = Rcpp::wrap(fVAR(y, p, c, exog));
    return rcpp_result_gen;
END_RCPP
}

RcppExport SEXP _quorVex_fWoldIRF(SEXP var_resultSEXP, SEXP horizonSEXP) {
BEGIN_RCPP
    Rcpp::RObject rcpp_result_gen;
    Rcpp::RNGScope rcpp_rngScope_gen;
    Rcpp::traits::input_parameter< const Rcpp::List& >::type var_result(var_resultSEXP);
    Rcpp::traits::input_parameter< int >::type horizon(horizonSEXP);
    rcpp_result_gen = Rcpp::wrap(fWoldIRF(var_result, horizon));
    return rcpp_result_gen;
END_RCPP
}

RcppExport SEXP _quorVex_fCheckStability(SEXP var_resultSEXP) {
BEGIN_RCPP
    Rcpp::RNGScope rcpp_rngScope_gen;
    Rcpp::traits::input_parameter< const Rcpp::List& >::type var_result(var_resultSEXP);
    // The only outcome that reaches R from this call is a thrown error, which END_RCPP turns into
    // an R error. Otherwise R receives NULL.
    fCheckStability(var_result);
    return R_NilValue;
END_RCPP
}

RcppExport SEXP _quorVex_fCompanionMatrix(SEXP betaSEXP, SEXP cSEXP, SEXP pSEXP) {
BEGIN_RCPP
    Rcpp::RObject rcpp_result_gen;
    Rcpp::RNGScope rcpp_rngScope_gen;
    // Arguments arrive as beta, c, p and are passed in that order. Both c and p are ints, so
    // swapping them on the R side would not be caught here.
    Rcpp::traits::input_parameter< arma::mat >::type beta(betaSEXP);
    Rcpp::traits::input_parameter< int >::type c(cSEXP);
    Rcpp::traits::input_parameter< int >::type p(pSEXP);
    rcpp_result_gen = Rcpp::wrap(fCompanionMatrix(beta, c, p));
    return rcpp_result_gen;
END_RCPP
}

RcppExport SEXP _quorVex_fVARPosterior_cpp(SEXP ySEXP, SEXP pSEXP, SEXP cSEXP, SEXP ndrawsSEXP,
                                           SEXP seedSEXP, SEXP exogSEXP) {
BEGIN_RCPP
    Rcpp::RObject rcpp_result_gen;
    Rcpp::RNGScope rcpp_rngScope_gen;
    Rcpp::traits::input_parameter< const arma::mat& >::type y(ySEXP);
    Rcpp::traits::input_parameter< int >::type p(pSEXP);
    Rcpp::traits::input_parameter< int >::type c(cSEXP);
    Rcpp::traits::input_parameter< int >::type ndraws(ndrawsSEXP);
    // The seed is converted to an int and passed through. This wrapper seeds nothing itself.
    Rcpp::traits::input_parameter< int >::type seed(seedSEXP);
    Rcpp::traits::input_parameter< Rcpp::Nullable<Rcpp::NumericMatrix> >::type exog(exogSEXP);
    rcpp_result_gen = Rcpp::wrap(fVARPosterior_cpp(y, p, c, ndraws, seed, exog));
    return rcpp_result_gen;
END_RCPP
}

RcppExport SEXP _quorVex_fAICBIC(SEXP ySEXP, SEXP p_maxSEXP, SEXP cSEXP, SEXP exogSEXP) {
BEGIN_RCPP
    Rcpp::RObject rcpp_result_gen;
    Rcpp::RNGScope rcpp_rngScope_gen;
    Rcpp::traits::input_parameter< const arma::mat& >::type y(ySEXP);
    // p_max replaces p; the other three conversions match fVAR.
    Rcpp::traits::input_parameter< int >::type p_max(p_maxSEXP);
    Rcpp::traits::input_parameter< int >::type c(cSEXP);
    Rcpp::traits::input_parameter< Rcpp::Nullable<Rcpp::NumericMatrix> >::type exog(exogSEXP);
    rcpp_result_gen = Rcpp::wrap(fAICBIC(y, p_max, c, exog));
    return rcpp_result_gen;
END_RCPP
}

RcppExport SEXP _quorVex_fVARX(SEXP ySEXP, SEXP xSEXP, SEXP pSEXP, SEXP cSEXP) {
BEGIN_RCPP
    Rcpp::RObject rcpp_result_gen;
    Rcpp::RNGScope rcpp_rngScope_gen;
    Rcpp::traits::input_parameter< const arma::mat& >::type y(ySEXP);
    // x is a required matrix here, not a Nullable like exog.
    Rcpp::traits::input_parameter< const arma::mat& >::type x(xSEXP);
    Rcpp::traits::input_parameter< int >::type p(pSEXP);
    Rcpp::traits::input_parameter< int >::type c(cSEXP);
    rcpp_result_gen = Rcpp::wrap(fVARX(y, x, p, c));
    return rcpp_result_gen;
END_RCPP
}
