/*
 * Exposes the identification routines to R through .Call. Each function converts its SEXP
 * arguments to Armadillo or Rcpp types, calls the matching routine declared in identification.h,
 * and wraps the result back into an R object. BEGIN_RCPP and END_RCPP turn any C++ exception from
 * the callee into an R error rather than letting it cross the C boundary; that includes the matrix
 * library's dimension or bounds errors for a mis-shaped S or an out-of-range index. The RNGScope
 * in each body reads R's random-number state on entry and writes it back on exit, so draws from
 * R's generator continue the session's stream.
 */
#include "entry/entry.h"
#include "identification/identification.h"

RcppExport SEXP _quorVex_fBQIRF(SEXP woldSEXP, SEXP BSEXP, SEXP scalingSEXP) {
BEGIN_RCPP
    Rcpp::RObject rcpp_result_gen;
    Rcpp::RNGScope rcpp_rngScope_gen;
    Rcpp::traits::input_parameter< const arma::cube& >::type wold(woldSEXP);
    Rcpp::traits::input_parameter< const arma::mat& >::type B(BSEXP);
    // scaling may be R NULL, which means no scaling; otherwise it is c(1-based variable, shock
    // size). For example, take c(2, 1) and suppose element (2,2) of slice 0, counted 1-based, is
    // 0.5. Every slice is then divided by 0.5 / 1, so that impact response becomes exactly 1.
    Rcpp::traits::input_parameter< Rcpp::Nullable<Rcpp::NumericVector> >::type scaling(scalingSEXP);
    rcpp_result_gen = Rcpp::wrap(fBQIRF(wold, B, scaling));
    return rcpp_result_gen;
END_RCPP
}

RcppExport SEXP _quorVex_fCheckRestrictions(SEXP irfSEXP, SEXP shockSEXP, SEXP restrSEXP, SEXP hor_vecSEXP) {
BEGIN_RCPP
    Rcpp::RObject rcpp_result_gen;
    Rcpp::RNGScope rcpp_rngScope_gen;
    Rcpp::traits::input_parameter< const arma::cube& >::type irf(irfSEXP);
    Rcpp::traits::input_parameter< int >::type shock(shockSEXP);
    Rcpp::traits::input_parameter< const arma::rowvec& >::type restr(restrSEXP);
    // Here shock and hor_vec are 1-based, and the horizons stay doubles until the callee
    // range-checks them. The result is 1 when every restricted response has its sign at every
    // listed horizon, 0 when none has, and -1 otherwise.
    Rcpp::traits::input_parameter< const arma::vec& >::type hor_vec(hor_vecSEXP);
    rcpp_result_gen = Rcpp::wrap(fCheckRestrictions(irf, shock, restr, hor_vec));
    return rcpp_result_gen;
END_RCPP
}

RcppExport SEXP _quorVex_fCholeskyIRF(SEXP woldSEXP, SEXP SSEXP) {
BEGIN_RCPP
    Rcpp::RObject rcpp_result_gen;
    Rcpp::RNGScope rcpp_rngScope_gen;
    Rcpp::traits::input_parameter< const arma::cube& >::type wold(woldSEXP);
    Rcpp::traits::input_parameter< const arma::mat& >::type S(SSEXP);
    rcpp_result_gen = Rcpp::wrap(fCholeskyIRF(wold, S));
    return rcpp_result_gen;
END_RCPP
}

RcppExport SEXP _quorVex_fGenerateQ(SEXP NSEXP) {
BEGIN_RCPP
    Rcpp::RObject rcpp_result_gen;
    Rcpp::RNGScope rcpp_rngScope_gen;
    Rcpp::traits::input_parameter< int >::type N(NSEXP);
    rcpp_result_gen = Rcpp::wrap(fGenerateQ(N));
    return rcpp_result_gen;
END_RCPP
}

RcppExport SEXP _quorVex_fMaxIRF(SEXP woldSEXP, SEXP SSEXP, SEXP var_idxSEXP) {
BEGIN_RCPP
    Rcpp::RObject rcpp_result_gen;
    Rcpp::RNGScope rcpp_rngScope_gen;
    Rcpp::traits::input_parameter< const arma::cube& >::type wold(woldSEXP);
    Rcpp::traits::input_parameter< const arma::mat& >::type S(SSEXP);
    Rcpp::traits::input_parameter< int >::type var_idx(var_idxSEXP);
    rcpp_result_gen = Rcpp::wrap(fMaxIRF(wold, S, var_idx));
    return rcpp_result_gen;
END_RCPP
}

RcppExport SEXP _quorVex_fUhligIRF(SEXP woldSEXP, SEXP SSEXP, SEXP idxSEXP) {
BEGIN_RCPP
    Rcpp::RObject rcpp_result_gen;
    Rcpp::RNGScope rcpp_rngScope_gen;
    Rcpp::traits::input_parameter< const arma::cube& >::type wold(woldSEXP);
    Rcpp::traits::input_parameter< const arma::mat& >::type S(SSEXP);
    Rcpp::traits::input_parameter< int >::type idx(idxSEXP);
    rcpp_result_gen = Rcpp::wrap(fUhligIRF(wold, S, idx));
    return rcpp_result_gen;
END_RCPP
}

RcppExport SEXP _quorVex_fUhligMaxShare(SEXP woldSEXP, SEXP SSEXP, SEXP idxSEXP) {
BEGIN_RCPP
    Rcpp::RObject rcpp_result_gen;
    Rcpp::RNGScope rcpp_rngScope_gen;
    Rcpp::traits::input_parameter< const arma::cube& >::type wold(woldSEXP);
    Rcpp::traits::input_parameter< const arma::mat& >::type S(SSEXP);
    Rcpp::traits::input_parameter< int >::type idx(idxSEXP);
    rcpp_result_gen = Rcpp::wrap(fUhligMaxShare(wold, S, idx));
    return rcpp_result_gen;
END_RCPP
}
