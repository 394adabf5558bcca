# Panel local projections and the local-projection difference-in-differences estimator: thin callers
# of the registered routines.

fLPPanel_cpp <- function(y, s, X, W, FE, i_index, t_index, H, p_max, ssc_mode, cumulative, cluster_mode,
                         nthreads, verbose) {
  .Call(`_quorVex_fLPPanel_cpp`, y, s, X, W, FE, i_index, t_index, H, p_max, ssc_mode, cumulative,
        cluster_mode, nthreads, verbose)
}

fLPDID_cpp <- function(y, treat, X, i_index, t_index, cl_index, pre_window, post_window, nonabsorbing,
                       Lwin, ccc, pmd, reweight, nthreads, verbose) {
  .Call(`_quorVex_fLPDID_cpp`, y, treat, X, i_index, t_index, cl_index, pre_window, post_window,
        nonabsorbing, Lwin, ccc, pmd, reweight, nthreads, verbose)
}
