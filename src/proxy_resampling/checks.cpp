/*
 * Argument checks shared by the proxy bootstraps: a 1-based row window turned into 0-based bounds,
 * a VAR result compared with the data it claims to fit, and a non-empty instrument matrix.
 */
#include "proxy_resampling/proxy_resampling.h"
#include "bootstrap/bootstrap.h"

#include <stdexcept>

RowWindow fRowWindow_cpp(const arma::ivec& window, arma::uword n_rows) {
  // Compared in 64 bits: NA (the smallest int) minus one must not overflow.
  const long long first = window(0), last = window(1);
  // Example: window (3, 10) on 12 rows gives rows 2 to 9; (0, 5), (6, 5) or (3, 13) throw the
  // matrix library's own out-of-range message.
  if (first < 1 || first > last || last > static_cast<long long>(n_rows))
    throw std::out_of_range("Mat::rows(): indices out of bounds or incorrectly used");
  RowWindow w;
  w.first = static_cast<arma::uword>(first - 1);
  w.last = static_cast<arma::uword>(last - 1);
  return w;
}

void fCheckProxyBootVAR_cpp(const arma::mat& y, const VARResult& var, const arma::mat* exog) {
  fCheckBootVAR_cpp(y, var, exog);
  // The VAR loses its first p rows to lags, so 100 rows of y with p = 2 must pair with 98 residual
  // rows.
  const long long rows = static_cast<long long>(y.n_rows) - var.p;
  if (static_cast<long long>(var.residuals.n_rows) != rows)
    Rcpp::stop("'var_result' does not match 'y': it has %d residual rows but 'y' has %d rows after the first "
               "p = %d.",
               static_cast<long long>(var.residuals.n_rows), rows, var.p);
}

void fRequireProxyColumns_cpp(const arma::mat& Z, const char* routine) {
  if (Z.n_cols == 0) Rcpp::stop("%s: 'Z' must contain at least one instrument.", routine);
}
