# Structural identification: thin callers of the registered routines.

fCholeskyIRF <- function(wold, S) .Call(`_quorVex_fCholeskyIRF`, wold, S)

fBQIRF <- function(wold, B, scaling = NULL) .Call(`_quorVex_fBQIRF`, wold, B, scaling)

fMaxIRF <- function(wold, S, var_idx) .Call(`_quorVex_fMaxIRF`, wold, S, var_idx)

fUhligIRF <- function(wold, S, idx) .Call(`_quorVex_fUhligIRF`, wold, S, idx)

fUhligMaxShare <- function(wold, S, idx) .Call(`_quorVex_fUhligMaxShare`, wold, S, idx)

fGenerateQ <- function(N) .Call(`_quorVex_fGenerateQ`, N)

fCheckRestrictions <- function(irf, shock, restr, hor_vec) {
  .Call(`_quorVex_fCheckRestrictions`, irf, shock, restr, hor_vec)
}
