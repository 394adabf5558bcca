// Percentiles by selection over values that may include NaN: the NaN-last ordering and the position
// and linear blend of order statistics that every percentile of the package uses. Reentrant; used
// inside parallel regions.
#ifndef QUORVEX_CORE_PERCENTILE_H
#define QUORVEX_CORE_PERCENTILE_H

#include "quorvex.h"

#include <cmath>

namespace quorvex {

// Ascending order with NaN after every number: a strict weak ordering even for non-finite input, so
// selection and sorting stay inside the buffer. A function object, so the comparison is inlined.
struct NanLastLess {
  bool operator()(double a, double b) const { return !std::isnan(a) && (std::isnan(b) || a < b); }
};

// Operations (in the units of quorvex::team_for) that a selection spends on each value for each order
// statistic: a few branching comparisons and moves, several times a floating-point operation.
constexpr double kSelectionWork = 8.0;

// Position of the pct-th percentile (pct in percent) among n >= 1 ascending values: the lower order
// statistic i (0-based) at (n - 1) pct / 100, the weight f of the next one, and whether the next one
// is blended in at all (not for fractions below 1e-12 or at the last value).
struct PercentilePosition {
  arma::uword i;
  double f;
  bool blend;
};

inline PercentilePosition percentile_position(arma::uword n, double pct) {
  const double x = (pct / 100.0) * static_cast<double>(n - 1);
  const arma::uword i = static_cast<arma::uword>(x);
  const double f = x - static_cast<double>(i);
  return {i, f, !(f < 1e-12 || i + 1 >= n)};
}

// The percentile from the order statistics lo (position i) and hi (position i + 1, read only when
// blended).
inline double blend_percentile(const PercentilePosition& pos, double lo, double hi) {
  return pos.blend ? lo * (1.0 - pos.f) + hi * pos.f : lo;
}

}  // namespace quorvex

#endif
