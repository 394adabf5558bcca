/*
 * Exposes the panel estimators to R through .Call. Each SEXP argument is converted to the
 * Armadillo or scalar type in its signature, and all of them are forwarded, in order, to the
 * routine declared in panel/panel.h. Index arguments and the FE matrix arrive as Armadillo integer
 * types (ivec, imat), so the R side passes integer codes. Failures in conversion or estimation
 * come back to R as errors through END_RCPP.
 */
#include "entry/entry.h"
#include "panel/panel.h"

RcppExport SEXP _quorVex_fLPDID_cpp(SEXP ySEXP, SEXP treatSEXP, SEXP XSEXP, SEXP i_indexSEXP,
                                    SEXP t_indexSEXP, SEXP cl_indexSEXP, SEXP pre_windowSEXP,
                                    SEXP post_windowSEXP, SEXP nonabsorbingSEXP, SEXP LwinSEXP, SEXP cccSEXP,
                                    SEXP pmdSEXP, SEXP reweightSEXP, SEXP nthreadsSEXP, SEXP verboseSEXP) {
BEGIN_RCPP
    Rcpp::RObject rcpp_result_gen;
    Rcpp::RNGScope rcpp_rngScope_gen;
    Rcpp::traits::input_parameter< const arma::vec& >::type y(ySEXP);
    Rcpp::traits::input_parameter< const arma::vec& >::type treat(treatSEXP);
    Rcpp::traits::input_parameter< const arma::mat& >::type X(XSEXP);
    // i_index, t_index and cl_index each convert on their own, so this wrapper does not check that
    // their lengths agree with y or treat.
    Rcpp::traits::input_parameter< const arma::ivec& >::type i_index(i_indexSEXP);
    Rcpp::traits::input_parameter< const arma::ivec& >::type t_index(t_indexSEXP);
    Rcpp::traits::input_parameter< const arma::ivec& >::type cl_index(cl_indexSEXP);
    Rcpp::traits::input_parameter< int >::type pre_window(pre_windowSEXP);
    Rcpp::traits::input_parameter< int >::type post_window(post_windowSEXP);
    Rcpp::traits::input_parameter< bool >::type nonabsorbing(nonabsorbingSEXP);
    Rcpp::traits::input_parameter< int >::type Lwin(LwinSEXP);
    Rcpp::traits::input_parameter< int >::type ccc(cccSEXP);
    Rcpp::traits::input_parameter< bool >::type pmd(pmdSEXP);
    Rcpp::traits::input_parameter< bool >::type reweight(reweightSEXP);
    Rcpp::traits::input_parameter< int >::type nthreads(nthreadsSEXP);
    Rcpp::traits::input_parameter< bool >::type verbose(verboseSEXP);
    rcpp_result_gen = Rcpp::wrap(fLPDID_cpp(y, treat, X, i_index, t_index, cl_index, pre_window, post_window,
                                            nonabsorbing, Lwin, ccc, pmd, reweight, nthreads, verbose));
    return rcpp_result_gen;
END_RCPP
}

RcppExport SEXP _quorVex_fLPPanel_cpp(SEXP ySEXP, SEXP sSEXP, SEXP XSEXP, SEXP WSEXP, SEXP FESEXP,
                                      SEXP i_indexSEXP, SEXP t_indexSEXP, SEXP HSEXP, SEXP p_maxSEXP,
                                      SEXP ssc_modeSEXP, SEXP cumulativeSEXP, SEXP cluster_modeSEXP,
                                      SEXP nthreadsSEXP, SEXP verboseSEXP) {
BEGIN_RCPP
    Rcpp::RObject rcpp_result_gen;
    Rcpp::RNGScope rcpp_rngScope_gen;
    Rcpp::traits::input_parameter< const arma::mat& >::type y(ySEXP);
    Rcpp::traits::input_parameter< const arma::mat& >::type s(sSEXP);
    Rcpp::traits::input_parameter< const arma::mat& >::type X(XSEXP);
    Rcpp::traits::input_parameter< const arma::mat& >::type W(WSEXP);
    // FE is an integer matrix. Like the other arguments it is converted independently, so no
    // agreement in shape between y, s, X, W and FE is checked here.
    Rcpp::traits::input_parameter< const arma::imat& >::type FE(FESEXP);
    Rcpp::traits::input_parameter< const arma::ivec& >::type i_index(i_indexSEXP);
    Rcpp::traits::input_parameter< const arma::ivec& >::type t_index(t_indexSEXP);
    Rcpp::traits::input_parameter< int >::type H(HSEXP);
    Rcpp::traits::input_parameter< int >::type p_max(p_maxSEXP);
    Rcpp::traits::input_parameter< int >::type ssc_mode(ssc_modeSEXP);
    Rcpp::traits::input_parameter< bool >::type cumulative(cumulativeSEXP);
    Rcpp::traits::input_parameter< int >::type cluster_mode(cluster_modeSEXP);
    Rcpp::traits::input_parameter< int >::type nthreads(nthreadsSEXP);
    Rcpp::traits::input_parameter< bool >::type verbose(verboseSEXP);
    // All fourteen arguments go to fLPPanel_cpp in the order received; ssc_mode and cluster_mode
    // are plain ints that are interpreted there.
    rcpp_result_gen = Rcpp::wrap(fLPPanel_cpp(y, s, X, W, FE, i_index, t_index, H, p_max, ssc_mode, cumulative,
                                              cluster_mode, nthreads, verbose));
    return rcpp_result_gen;
END_RCPP
}
