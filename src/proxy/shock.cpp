#include "proxy/proxy.h"

#include <algorithm>
#include <cmath>
#include <limits>

arma::vec fGetShock_cpp(const arma::mat& residuals, const arma::mat& sigma, const arma::vec& b,
                        double scale, const std::string& norm) {
  // b = 2^e b_s with the largest |b_s| in [1, 2): b' sigma^-1 b neither overflows nor underflows with b's
  // scale, and the powers of two are exact, so results within range are those of b itself.
  const double b_max = b.is_empty() ? 0.0 : arma::abs(b).max();
  const int e = (b_max > 0.0 && std::isfinite(b_max)) ? std::ilogb(b_max) : 0;
  arma::vec b_s = b;
  b_s.transform([e](double v) { return std::ldexp(v, -e); });
  arma::vec x;
  if (quorvex::on_worker_thread()) {
    // Worker threads: nothing prints or throws; failures become NaN.
    const bool shapes_ok = sigma.n_rows == b.n_elem && sigma.is_square() && residuals.n_cols == b.n_elem;
    bool approximate = false;
    if (!shapes_ok || !solve_equilibrated(x, sigma, b_s, &approximate)) {
      return arma::vec(residuals.n_rows, arma::fill::value(std::numeric_limits<double>::quiet_NaN()));
    }
  } else {
    x = solve_equilibrated_noted(sigma, b_s);
  }
  const arma::vec r = residuals * x;
  const double d = arma::dot(b_s, x);
  // With b_s: r_s = 2^-e r and d_s = 2^-2e d.
  if (norm == "unit") {
    arma::vec out = (r * scale) / d;
    return out.transform([e](double v) { return std::ldexp(v, -e); });
  }
  return r / std::sqrt(d);
}

arma::vec fGetShock(const arma::mat& residuals, const arma::mat& sigma, const arma::vec& b, double scale,
                    std::string norm) {
  return fGetShock_cpp(residuals, sigma, b, scale, norm);
}
