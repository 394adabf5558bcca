#include "proxy/proxy.h"
#include "core/core.h"

#include <ostream>
#include <stdexcept>

arma::mat fProxySolve_cpp(const arma::mat& A, const arma::mat& B, SystemForm form) {
  arma::mat X;
  bool approximate = false;
  if (!solve_equilibrated(X, A, B, &approximate, form)) throw std::runtime_error("solve(): solution not found");
  if (approximate)
    quorvex::arma_warning_stream() << "warning: solve(): system is singular; attempting approx solution" << std::endl;
  return X;
}

bool fFitIsRounding_cpp(double fitted_squares, double outcome_squares, arma::uword n) {
  return fit_is_exact(fitted_squares, outcome_squares, fit_rounding_tolerance(n));
}
