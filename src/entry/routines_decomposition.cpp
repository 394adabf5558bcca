/*
 * Connects R to the decomposition routines. Each wrapper converts arrays, matrices and scalars to
 * Armadillo and C++ types, calls one function from the decomposition header and returns its result
 * through Rcpp::wrap. This runs inside the exception guard and RNG scope that every entry wrapper
 * uses.
 */
#include "entry/entry.h"
#include "decomposition/decomposition.h"

RcppExport SEXP _quorVex_fFEVDChol(SEXP chol_irfSEXP, SEXP shockSEXP) {
BEGIN_RCPP
    Rcpp::RObject rcpp_result_gen;
    Rcpp::RNGScope rcpp_rngScope_gen;
    // chol_irf is converted to arma::cube, so R must pass a 3-D array.
    Rcpp::traits::input_parameter< const arma::cube& >::type chol_irf(chol_irfSEXP);
    Rcpp::traits::input_parameter< int >::type shock(shockSEXP);
    rcpp_result_gen = Rcpp::wrap(fFEVDChol(chol_irf, shock));
    return rcpp_result_gen;
END_RCPP
}

RcppExport SEXP _quorVex_fPolyConvolve(SEXP poly_aSEXP, SEXP poly_bSEXP, SEXP n_outSEXP) {
BEGIN_RCPP
    Rcpp::RObject rcpp_result_gen;
    Rcpp::RNGScope rcpp_rngScope_gen;
    // Both polynomials are converted to cubes of the same kind, and n_out is passed as an int.
    Rcpp::traits::input_parameter< const arma::cube& >::type poly_a(poly_aSEXP);
    Rcpp::traits::input_parameter< const arma::cube& >::type poly_b(poly_bSEXP);
    Rcpp::traits::input_parameter< int >::type n_out(n_outSEXP);
    rcpp_result_gen = Rcpp::wrap(fPolyConvolve(poly_a, poly_b, n_out));
    return rcpp_result_gen;
END_RCPP
}

RcppExport SEXP _quorVex_fSpectralFEVD(SEXP irfSEXP, SEXP irf_shockSEXP, SEXP bandSEXP, SEXP n_freqSEXP, SEXP full_gridSEXP) {
BEGIN_RCPP
    Rcpp::RObject rcpp_result_gen;
    Rcpp::RNGScope rcpp_rngScope_gen;
    Rcpp::traits::input_parameter< const arma::cube& >::type irf(irfSEXP);
    Rcpp::traits::input_parameter< const arma::mat& >::type irf_shock(irf_shockSEXP);
    Rcpp::traits::input_parameter< const arma::vec& >::type band(bandSEXP);
    Rcpp::traits::input_parameter< int >::type n_freq(n_freqSEXP);
    // full_grid arrives as an R logical and is converted to bool.
    Rcpp::traits::input_parameter< bool >::type full_grid(full_gridSEXP);
    rcpp_result_gen = Rcpp::wrap(fSpectralFEVD(irf, irf_shock, band, n_freq, full_grid));
    return rcpp_result_gen;
END_RCPP
}

RcppExport SEXP _quorVex_fHDShock_cpp(SEXP ySEXP, SEXP betaSEXP, SEXP BSEXP, SEXP pSEXP, SEXP cSEXP, SEXP exogSEXP) {
BEGIN_RCPP
    Rcpp::RObject rcpp_result_gen;
    Rcpp::RNGScope rcpp_rngScope_gen;
    Rcpp::traits::input_parameter< const arma::mat& >::type y(ySEXP);
    Rcpp::traits::input_parameter< const arma::mat& >::type beta(betaSEXP);
    Rcpp::traits::input_parameter< const arma::mat& >::type B(BSEXP);
    Rcpp::traits::input_parameter< int >::type p(pSEXP);
    Rcpp::traits::input_parameter< int >::type c(cSEXP);
    Rcpp::traits::input_parameter< Rcpp::Nullable<Rcpp::NumericMatrix> >::type exog(exogSEXP);
    // Six arguments are passed in their declared order, including the Nullable exog wrapper.
    rcpp_result_gen = Rcpp::wrap(fHDShock_cpp(y, beta, B, p, c, exog));
    return rcpp_result_gen;
END_RCPP
}

RcppExport SEXP _quorVex_fHistDec(SEXP ySEXP, SEXP var_resultSEXP, SEXP KSEXP, SEXP seriesSEXP) {
BEGIN_RCPP
    Rcpp::RObject rcpp_result_gen;
    Rcpp::RNGScope rcpp_rngScope_gen;
    Rcpp::traits::input_parameter< const arma::mat& >::type y(ySEXP);
    Rcpp::traits::input_parameter< const Rcpp::List& >::type var_result(var_resultSEXP);
    // K is converted to a matrix and series to an int; both follow the fitted VAR list.
    Rcpp::traits::input_parameter< const arma::mat& >::type K(KSEXP);
    Rcpp::traits::input_parameter< int >::type series(seriesSEXP);
    rcpp_result_gen = Rcpp::wrap(fHistDec(y, var_result, K, series));
    return rcpp_result_gen;
END_RCPP
}
