#include "proxy/proxy.h"

#include <cmath>
#include <limits>

arma::vec fGetShock_cpp(const arma::mat& residuals, const arma::mat& sigma, const arma::vec& b,
                        double scale, const std::string& norm) {
  arma::vec x;
  if (quorvex::on_worker_thread()) {
    // Worker threads: the matrix library's warnings are discarded by our stream; failures become NaN.
    const bool shapes_ok = sigma.n_rows == b.n_elem && sigma.is_square() && residuals.n_cols == b.n_elem;
    if (!shapes_ok || !arma::solve(x, sigma, b)) {
      return arma::vec(residuals.n_rows, arma::fill::value(std::numeric_limits<double>::quiet_NaN()));
    }
  } else {
    x = arma::solve(sigma, b);
  }
  const arma::vec r = residuals * x;
  const double d = arma::dot(b, x);
  if (norm == "unit") return (r * scale) / d;
  return r / std::sqrt(d);
}

arma::vec fGetShock(const arma::mat& residuals, const arma::mat& sigma, const arma::vec& b, double scale,
                    std::string norm) {
  return fGetShock_cpp(residuals, sigma, b, scale, norm);
}
