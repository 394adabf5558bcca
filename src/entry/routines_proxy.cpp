/*
 * Exposes the proxy-based routines declared in proxy/proxy.h to R through .Call. Each wrapper
 * converts its SEXP arguments, calls the routine and returns the result wrapped as an R object.
 * fSVARSteps is the exception: it takes no arguments, returns nothing, and R receives NULL.
 * END_RCPP turns conversion failures and exceptions from the routines into R errors.
 */
#include "entry/entry.h"
#include "proxy/proxy.h"

RcppExport SEXP _quorVex_fFEVDIV(SEXP bSEXP, SEXP SSEXP, SEXP woldSEXP, SEXP NSEXP, SEXP horizonSEXP, SEXP sigmaSEXP, SEXP residuals_tSEXP, SEXP nobsSEXP, SEXP pSEXP) {
BEGIN_RCPP
    Rcpp::RObject rcpp_result_gen;
    Rcpp::RNGScope rcpp_rngScope_gen;
    Rcpp::traits::input_parameter< arma::vec >::type b(bSEXP);
    Rcpp::traits::input_parameter< arma::mat >::type S(SSEXP);
    Rcpp::traits::input_parameter< arma::cube >::type wold(woldSEXP);
    Rcpp::traits::input_parameter< int >::type N(NSEXP);
    Rcpp::traits::input_parameter< int >::type horizon(horizonSEXP);
    Rcpp::traits::input_parameter< arma::mat >::type sigma(sigmaSEXP);
    Rcpp::traits::input_parameter< arma::mat >::type residuals_t(residuals_tSEXP);
    Rcpp::traits::input_parameter< int >::type nobs(nobsSEXP);
    Rcpp::traits::input_parameter< int >::type p(pSEXP);
    // nobs and p reach fFEVDIV as plain ints alongside the matrices. Whether they fit residuals_t
    // and wold is left to the callee.
    rcpp_result_gen = Rcpp::wrap(fFEVDIV(b, S, wold, N, horizon, sigma, residuals_t, nobs, p));
    return rcpp_result_gen;
END_RCPP
}

RcppExport SEXP _quorVex_fGetShock(SEXP residualsSEXP, SEXP sigmaSEXP, SEXP bSEXP, SEXP scaleSEXP, SEXP normSEXP) {
BEGIN_RCPP
    Rcpp::RObject rcpp_result_gen;
    Rcpp::RNGScope rcpp_rngScope_gen;
    Rcpp::traits::input_parameter< const arma::mat& >::type residuals(residualsSEXP);
    Rcpp::traits::input_parameter< const arma::mat& >::type sigma(sigmaSEXP);
    Rcpp::traits::input_parameter< const arma::vec& >::type b(bSEXP);
    Rcpp::traits::input_parameter< double >::type scale(scaleSEXP);
    // norm arrives as a length-1 character vector and is converted to std::string; the callee
    // interprets its value.
    Rcpp::traits::input_parameter< std::string >::type norm(normSEXP);
    rcpp_result_gen = Rcpp::wrap(fGetShock(residuals, sigma, b, scale, norm));
    return rcpp_result_gen;
END_RCPP
}

RcppExport SEXP _quorVex_fMSW(SEXP var_resultSEXP, SEXP ZSEXP, SEXP ySEXP, SEXP adjustuSEXP, SEXP horizonSEXP, SEXP policyvarSEXP, SEXP shock_sizeSEXP, SEXP conf_levelSEXP, SEXP NWlagsSEXP) {
BEGIN_RCPP
    Rcpp::RObject rcpp_result_gen;
    Rcpp::RNGScope rcpp_rngScope_gen;
    // var_result is taken as an Rcpp::List, so any R list converts here; this wrapper does not
    // check what the list contains.
    Rcpp::traits::input_parameter< const Rcpp::List& >::type var_result(var_resultSEXP);
    Rcpp::traits::input_parameter< const arma::mat& >::type Z(ZSEXP);
    Rcpp::traits::input_parameter< const arma::mat& >::type y(ySEXP);
    Rcpp::traits::input_parameter< const arma::ivec& >::type adjustu(adjustuSEXP);
    Rcpp::traits::input_parameter< int >::type horizon(horizonSEXP);
    Rcpp::traits::input_parameter< int >::type policyvar(policyvarSEXP);
    Rcpp::traits::input_parameter< double >::type shock_size(shock_sizeSEXP);
    Rcpp::traits::input_parameter< double >::type conf_level(conf_levelSEXP);
    Rcpp::traits::input_parameter< int >::type NWlags(NWlagsSEXP);
    rcpp_result_gen = Rcpp::wrap(fMSW(var_result, Z, y, adjustu, horizon, policyvar, shock_size, conf_level, NWlags));
    return rcpp_result_gen;
END_RCPP
}

RcppExport SEXP _quorVex_fRecoverBIV_cpp(SEXP resid_subSEXP, SEXP Z_subSEXP, SEXP sigmaSEXP, SEXP ntotcoeffSEXP) {
BEGIN_RCPP
    Rcpp::RObject rcpp_result_gen;
    Rcpp::RNGScope rcpp_rngScope_gen;
    Rcpp::traits::input_parameter< const arma::mat& >::type resid_sub(resid_subSEXP);
    Rcpp::traits::input_parameter< const arma::mat& >::type Z_sub(Z_subSEXP);
    Rcpp::traits::input_parameter< const arma::mat& >::type sigma(sigmaSEXP);
    Rcpp::traits::input_parameter< int >::type ntotcoeff(ntotcoeffSEXP);
    // fRecoverBIV_cpp receives sigma, which fRecoverBIVMulti_cpp below does not. The two are
    // otherwise called the same way.
    rcpp_result_gen = Rcpp::wrap(fRecoverBIV_cpp(resid_sub, Z_sub, sigma, ntotcoeff));
    return rcpp_result_gen;
END_RCPP
}

RcppExport SEXP _quorVex_fRecoverBIVMulti_cpp(SEXP resid_subSEXP, SEXP Z_subSEXP, SEXP ntotcoeffSEXP) {
BEGIN_RCPP
    Rcpp::RObject rcpp_result_gen;
    Rcpp::RNGScope rcpp_rngScope_gen;
    Rcpp::traits::input_parameter< const arma::mat& >::type resid_sub(resid_subSEXP);
    Rcpp::traits::input_parameter< const arma::mat& >::type Z_sub(Z_subSEXP);
    Rcpp::traits::input_parameter< int >::type ntotcoeff(ntotcoeffSEXP);
    rcpp_result_gen = Rcpp::wrap(fRecoverBIVMulti_cpp(resid_sub, Z_sub, ntotcoeff));
    return rcpp_result_gen;
END_RCPP
}

// Takes no arguments. The RNGScope still brackets the call, and R receives NULL because fSVARSteps
// returns nothing.
RcppExport SEXP _quorVex_fSVARSteps() {
BEGIN_RCPP
    Rcpp::RNGScope rcpp_rngScope_gen;
    fSVARSteps();
    return R_NilValue;
END_RCPP
}
