/*
 * Passes both sums of squares and an n-dependent tolerance to fit_is_exact.
 */
#include "proxy/proxy.h"
#include "core/core.h"

bool fFitIsRounding_cpp(double fitted_squares, double outcome_squares, arma::uword n) {
  return fit_is_exact(fitted_squares, outcome_squares, fit_rounding_tolerance(n));
}
