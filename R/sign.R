# Sign and narrative restrictions: thin callers of the registered routines.

fCheckNarrative_cpp <- function(B, residuals, narr_sign_shock = NULL, narr_sign_period = NULL,
                                narr_sign_sign = NULL, narr_dom_shock = NULL, narr_dom_period = NULL,
                                narr_dom_var = NULL, n_mc, seed)
  .Call(`_quorVex_fCheckNarrative_cpp`, B, residuals, narr_sign_shock, narr_sign_period,
        narr_sign_sign, narr_dom_shock, narr_dom_period, narr_dom_var, n_mc, seed)
