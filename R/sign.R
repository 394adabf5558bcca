# Sign and narrative restrictions: thin callers of the registered routines.

fCheckNarrative_cpp <- function(B, residuals, narr_sign_shock = NULL, narr_sign_period = NULL,
                                narr_sign_sign = NULL, narr_dom_shock = NULL, narr_dom_period = NULL,
                                narr_dom_var = NULL, n_mc, seed)
  .Call(`_quorVex_fCheckNarrative_cpp`, B, residuals, narr_sign_shock, narr_sign_period,
        narr_sign_sign, narr_dom_shock, narr_dom_period, narr_dom_var, n_mc, seed)

fSignRestrictions_cpp <- function(sigma, SIGN, sr_hor, sr_rot, Bfix = NULL, beta = NULL, p, c, seed)
  .Call(`_quorVex_fSignRestrictions_cpp`, sigma, SIGN, sr_hor, sr_rot, Bfix, beta, p, c, seed)

fSignRestrictionsAll_cpp <- function(sigma, SIGN, sr_hor, sr_rot, Bfix = NULL, beta = NULL, p, c, seed)
  .Call(`_quorVex_fSignRestrictionsAll_cpp`, sigma, SIGN, sr_hor, sr_rot, Bfix, beta, p, c, seed)

fSR_cpp <- function(y, p, c, SIGN, nsteps, ndraws, sr_hor, sr_rot, max_post_draws, conf, inference,
                    Bfix = NULL, narr_sign_shock = NULL, narr_sign_period = NULL,
                    narr_sign_sign = NULL, narr_dom_shock = NULL, narr_dom_period = NULL,
                    narr_dom_var = NULL, n_mc, narr_draw_resid, return_draws, exog = NULL, nthreads,
                    seed, verbose, bands_conf = NULL, fitted_var = NULL)
  .Call(`_quorVex_fSR_cpp`, y, p, c, SIGN, nsteps, ndraws, sr_hor, sr_rot, max_post_draws, conf,
        inference, Bfix, narr_sign_shock, narr_sign_period, narr_sign_sign, narr_dom_shock,
        narr_dom_period, narr_dom_var, n_mc, narr_draw_resid, return_draws, exog, nthreads, seed,
        verbose, bands_conf, fitted_var)
