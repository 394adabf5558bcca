/*
 * Exposes the narrative-restriction check from identification/narrative.h to R through .Call. Ten
 * arguments are converted and the result is returned wrapped; conversion or callee errors reach R
 * through END_RCPP.
 */
#include "entry/entry.h"
#include "identification/narrative.h"

RcppExport SEXP _quorVex_fCheckNarrative_cpp(SEXP BSEXP, SEXP residualsSEXP, SEXP narr_sign_shockSEXP,
                                             SEXP narr_sign_periodSEXP, SEXP narr_sign_signSEXP,
                                             SEXP narr_dom_shockSEXP, SEXP narr_dom_periodSEXP,
                                             SEXP narr_dom_varSEXP, SEXP n_mcSEXP, SEXP seedSEXP) {
BEGIN_RCPP
    Rcpp::RObject rcpp_result_gen;
    Rcpp::RNGScope rcpp_rngScope_gen;
    Rcpp::traits::input_parameter< const arma::mat& >::type B(BSEXP);
    Rcpp::traits::input_parameter< const arma::mat& >::type residuals(residualsSEXP);
    // Each of the six restriction vectors may be R NULL on its own. The Nullable wrappers are
    // forwarded so that fCheckNarrative_cpp can tell which restriction groups were supplied.
    Rcpp::traits::input_parameter< Rcpp::Nullable<Rcpp::NumericVector> >::type narr_sign_shock(narr_sign_shockSEXP);
    Rcpp::traits::input_parameter< Rcpp::Nullable<Rcpp::NumericVector> >::type narr_sign_period(narr_sign_periodSEXP);
    Rcpp::traits::input_parameter< Rcpp::Nullable<Rcpp::NumericVector> >::type narr_sign_sign(narr_sign_signSEXP);
    Rcpp::traits::input_parameter< Rcpp::Nullable<Rcpp::NumericVector> >::type narr_dom_shock(narr_dom_shockSEXP);
    Rcpp::traits::input_parameter< Rcpp::Nullable<Rcpp::NumericVector> >::type narr_dom_period(narr_dom_periodSEXP);
    Rcpp::traits::input_parameter< Rcpp::Nullable<Rcpp::NumericVector> >::type narr_dom_var(narr_dom_varSEXP);
    Rcpp::traits::input_parameter< int >::type n_mc(n_mcSEXP);
    // seed and n_mc are plain ints forwarded unchanged; the RNGScope above still saves and
    // restores R's generator state around the call.
    Rcpp::traits::input_parameter< int >::type seed(seedSEXP);
    rcpp_result_gen = Rcpp::wrap(fCheckNarrative_cpp(B, residuals, narr_sign_shock, narr_sign_period,
                                                     narr_sign_sign, narr_dom_shock, narr_dom_period,
                                                     narr_dom_var, n_mc, seed));
    return rcpp_result_gen;
END_RCPP
}
