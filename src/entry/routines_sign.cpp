#include "entry/entry.h"
#include "identification/identification.h"

RcppExport SEXP _quorVex_fCheckNarrative_cpp(SEXP BSEXP, SEXP residualsSEXP, SEXP narr_sign_shockSEXP,
                                             SEXP narr_sign_periodSEXP, SEXP narr_sign_signSEXP,
                                             SEXP narr_dom_shockSEXP, SEXP narr_dom_periodSEXP,
                                             SEXP narr_dom_varSEXP, SEXP n_mcSEXP, SEXP seedSEXP) {
BEGIN_RCPP
    Rcpp::RObject rcpp_result_gen;
    Rcpp::RNGScope rcpp_rngScope_gen;
    Rcpp::traits::input_parameter< const arma::mat& >::type B(BSEXP);
    Rcpp::traits::input_parameter< const arma::mat& >::type residuals(residualsSEXP);
    Rcpp::traits::input_parameter< Rcpp::Nullable<Rcpp::NumericVector> >::type narr_sign_shock(narr_sign_shockSEXP);
    Rcpp::traits::input_parameter< Rcpp::Nullable<Rcpp::NumericVector> >::type narr_sign_period(narr_sign_periodSEXP);
    Rcpp::traits::input_parameter< Rcpp::Nullable<Rcpp::NumericVector> >::type narr_sign_sign(narr_sign_signSEXP);
    Rcpp::traits::input_parameter< Rcpp::Nullable<Rcpp::NumericVector> >::type narr_dom_shock(narr_dom_shockSEXP);
    Rcpp::traits::input_parameter< Rcpp::Nullable<Rcpp::NumericVector> >::type narr_dom_period(narr_dom_periodSEXP);
    Rcpp::traits::input_parameter< Rcpp::Nullable<Rcpp::NumericVector> >::type narr_dom_var(narr_dom_varSEXP);
    Rcpp::traits::input_parameter< int >::type n_mc(n_mcSEXP);
    Rcpp::traits::input_parameter< int >::type seed(seedSEXP);
    rcpp_result_gen = Rcpp::wrap(fCheckNarrative_cpp(B, residuals, narr_sign_shock, narr_sign_period,
                                                     narr_sign_sign, narr_dom_shock, narr_dom_period,
                                                     narr_dom_var, n_mc, seed));
    return rcpp_result_gen;
END_RCPP
}

RcppExport SEXP _quorVex_fSignRestrictions_cpp(SEXP sigmaSEXP, SEXP SIGNSEXP, SEXP sr_horSEXP,
                                               SEXP sr_rotSEXP, SEXP BfixSEXP, SEXP betaSEXP, SEXP pSEXP,
                                               SEXP cSEXP, SEXP seedSEXP) {
BEGIN_RCPP
    Rcpp::RObject rcpp_result_gen;
    Rcpp::RNGScope rcpp_rngScope_gen;
    Rcpp::traits::input_parameter< const arma::mat& >::type sigma(sigmaSEXP);
    Rcpp::traits::input_parameter< const arma::mat& >::type SIGN(SIGNSEXP);
    Rcpp::traits::input_parameter< int >::type sr_hor(sr_horSEXP);
    Rcpp::traits::input_parameter< int >::type sr_rot(sr_rotSEXP);
    Rcpp::traits::input_parameter< Rcpp::Nullable<Rcpp::NumericMatrix> >::type Bfix(BfixSEXP);
    Rcpp::traits::input_parameter< Rcpp::Nullable<Rcpp::NumericMatrix> >::type beta(betaSEXP);
    Rcpp::traits::input_parameter< int >::type p(pSEXP);
    Rcpp::traits::input_parameter< int >::type c(cSEXP);
    Rcpp::traits::input_parameter< int >::type seed(seedSEXP);
    rcpp_result_gen = Rcpp::wrap(fSignRestrictions_cpp(sigma, SIGN, sr_hor, sr_rot, Bfix, beta, p, c, seed));
    return rcpp_result_gen;
END_RCPP
}

RcppExport SEXP _quorVex_fSignRestrictionsAll_cpp(SEXP sigmaSEXP, SEXP SIGNSEXP, SEXP sr_horSEXP,
                                                  SEXP sr_rotSEXP, SEXP BfixSEXP, SEXP betaSEXP,
                                                  SEXP pSEXP, SEXP cSEXP, SEXP seedSEXP) {
BEGIN_RCPP
    Rcpp::RObject rcpp_result_gen;
    Rcpp::RNGScope rcpp_rngScope_gen;
    Rcpp::traits::input_parameter< const arma::mat& >::type sigma(sigmaSEXP);
    Rcpp::traits::input_parameter< const arma::mat& >::type SIGN(SIGNSEXP);
    Rcpp::traits::input_parameter< int >::type sr_hor(sr_horSEXP);
    Rcpp::traits::input_parameter< int >::type sr_rot(sr_rotSEXP);
    Rcpp::traits::input_parameter< Rcpp::Nullable<Rcpp::NumericMatrix> >::type Bfix(BfixSEXP);
    Rcpp::traits::input_parameter< Rcpp::Nullable<Rcpp::NumericMatrix> >::type beta(betaSEXP);
    Rcpp::traits::input_parameter< int >::type p(pSEXP);
    Rcpp::traits::input_parameter< int >::type c(cSEXP);
    Rcpp::traits::input_parameter< int >::type seed(seedSEXP);
    rcpp_result_gen = Rcpp::wrap(fSignRestrictionsAll_cpp(sigma, SIGN, sr_hor, sr_rot, Bfix, beta, p, c, seed));
    return rcpp_result_gen;
END_RCPP
}

RcppExport SEXP _quorVex_fSR_cpp(SEXP ySEXP, SEXP pSEXP, SEXP cSEXP, SEXP SIGNSEXP, SEXP nstepsSEXP,
                                 SEXP ndrawsSEXP, SEXP sr_horSEXP, SEXP sr_rotSEXP,
                                 SEXP max_post_drawsSEXP, SEXP confSEXP, SEXP inferenceSEXP,
                                 SEXP BfixSEXP, SEXP narr_sign_shockSEXP, SEXP narr_sign_periodSEXP,
                                 SEXP narr_sign_signSEXP, SEXP narr_dom_shockSEXP,
                                 SEXP narr_dom_periodSEXP, SEXP narr_dom_varSEXP, SEXP n_mcSEXP,
                                 SEXP narr_draw_residSEXP, SEXP return_drawsSEXP, SEXP exogSEXP,
                                 SEXP nthreadsSEXP, SEXP seedSEXP, SEXP verboseSEXP,
                                 SEXP bands_confSEXP, SEXP fitted_varSEXP) {
BEGIN_RCPP
    Rcpp::RObject rcpp_result_gen;
    Rcpp::RNGScope rcpp_rngScope_gen;
    Rcpp::traits::input_parameter< const arma::mat& >::type y(ySEXP);
    Rcpp::traits::input_parameter< int >::type p(pSEXP);
    Rcpp::traits::input_parameter< int >::type c(cSEXP);
    Rcpp::traits::input_parameter< const arma::mat& >::type SIGN(SIGNSEXP);
    Rcpp::traits::input_parameter< int >::type nsteps(nstepsSEXP);
    Rcpp::traits::input_parameter< int >::type ndraws(ndrawsSEXP);
    Rcpp::traits::input_parameter< int >::type sr_hor(sr_horSEXP);
    Rcpp::traits::input_parameter< int >::type sr_rot(sr_rotSEXP);
    Rcpp::traits::input_parameter< int >::type max_post_draws(max_post_drawsSEXP);
    Rcpp::traits::input_parameter< double >::type conf(confSEXP);
    Rcpp::traits::input_parameter< int >::type inference(inferenceSEXP);
    Rcpp::traits::input_parameter< Rcpp::Nullable<Rcpp::NumericMatrix> >::type Bfix(BfixSEXP);
    Rcpp::traits::input_parameter< Rcpp::Nullable<Rcpp::NumericVector> >::type narr_sign_shock(narr_sign_shockSEXP);
    Rcpp::traits::input_parameter< Rcpp::Nullable<Rcpp::NumericVector> >::type narr_sign_period(narr_sign_periodSEXP);
    Rcpp::traits::input_parameter< Rcpp::Nullable<Rcpp::NumericVector> >::type narr_sign_sign(narr_sign_signSEXP);
    Rcpp::traits::input_parameter< Rcpp::Nullable<Rcpp::NumericVector> >::type narr_dom_shock(narr_dom_shockSEXP);
    Rcpp::traits::input_parameter< Rcpp::Nullable<Rcpp::NumericVector> >::type narr_dom_period(narr_dom_periodSEXP);
    Rcpp::traits::input_parameter< Rcpp::Nullable<Rcpp::NumericVector> >::type narr_dom_var(narr_dom_varSEXP);
    Rcpp::traits::input_parameter< int >::type n_mc(n_mcSEXP);
    Rcpp::traits::input_parameter< bool >::type narr_draw_resid(narr_draw_residSEXP);
    Rcpp::traits::input_parameter< bool >::type return_draws(return_drawsSEXP);
    Rcpp::traits::input_parameter< Rcpp::Nullable<Rcpp::NumericMatrix> >::type exog(exogSEXP);
    Rcpp::traits::input_parameter< int >::type nthreads(nthreadsSEXP);
    Rcpp::traits::input_parameter< int >::type seed(seedSEXP);
    Rcpp::traits::input_parameter< bool >::type verbose(verboseSEXP);
    Rcpp::traits::input_parameter< Rcpp::Nullable<Rcpp::NumericVector> >::type bands_conf(bands_confSEXP);
    Rcpp::traits::input_parameter< Rcpp::Nullable<Rcpp::List> >::type fitted_var(fitted_varSEXP);
    rcpp_result_gen = Rcpp::wrap(fSR_cpp(y, p, c, SIGN, nsteps, ndraws, sr_hor, sr_rot, max_post_draws,
                                         conf, inference, Bfix, narr_sign_shock, narr_sign_period,
                                         narr_sign_sign, narr_dom_shock, narr_dom_period, narr_dom_var,
                                         n_mc, narr_draw_resid, return_draws, exog, nthreads, seed,
                                         verbose, bands_conf, fitted_var));
    return rcpp_result_gen;
END_RCPP
}
