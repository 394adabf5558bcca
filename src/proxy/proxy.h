// Proxy identification: impact columns of shocks identified by external instruments, completion of the
// impact matrix, first-stage diagnostics, the structural shock series, the instrument-based variance
// decomposition and weak-instrument robust inference. Computing functions are declared here so that
// the proxy resampling bootstraps can call them inside their draws.
#ifndef QUORVEX_PROXY_PROXY_H
#define QUORVEX_PROXY_PROXY_H

#include "quorvex.h"

#include <string>

// ---- Structural shock series ----

// Series of the shock with impact vector b, by GLS projection of each residual row on b against sigma:
// r_t = u_t' sigma^-1 b, d = b' sigma^-1 b. norm == "unit": e_t = (r_t * scale) / d (the shock in the
// units of b); any other text: e_t = r_t / sqrt(d) (unit variance). On R's thread a singular sigma
// warns and takes the library's approximate solve, and a failed solve or mismatched shapes stop the
// call; on a worker thread nothing prints or throws: mismatched shapes or a failed solve give NaN.
arma::vec fGetShock_cpp(const arma::mat& residuals, const arma::mat& sigma, const arma::vec& b,
                        double scale, const std::string& norm);

#endif
