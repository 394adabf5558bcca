/*
 * Summarises the accepted sign-restriction draws: an element-wise median and percentile bands for
 * impulse responses and variance decompositions, plus a median impact matrix and the draw closest
 * to it. Inside the parallel region, fSRBands_worker shares the elements among threads. For each
 * element, summarise_element gathers that element's n_acc draws into the thread's own buffer. It
 * then takes the plain percentiles, or the weighted ones over a NaN-last index order. Threads
 * write only their own elements and their own failure flag.
 */
#include "identification/sign_bands.h"
#include "core/percentile.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Median and the bands of every level for one element, plain or weighted.
void summarise_element(const double* store, arma::uword e, SRBandsBlock& b, std::vector<double>& x,
                       std::vector<int>& order, arma::cube& med, std::vector<arma::cube>& lower,
                       std::vector<arma::cube>& upper) {
  const std::size_t E = b.E;
  // The stores are column-major, so element e of draw d is at e + E d.
  for (int d = 0; d < b.n_acc; ++d) x[d] = store[e + E * static_cast<std::size_t>(d)];
  const double* first = x.data();
  const double* last = x.data() + b.n_acc;
  if (b.weighted) {
    for (int d = 0; d < b.n_acc; ++d) order[d] = d;
    const quorvex::NanLastLess less;
    // Ties break on index, so equal values keep draw order and the result does not depend on the
    // sort algorithm.
    std::sort(order.begin(), order.end(), [&x, less](int i, int j) {
      if (less(x[i], x[j])) return true;
      if (less(x[j], x[i])) return false;
      return i < j;
    });
    med[e] = fWeightedPercentile_cpp(first, last, b.weights, order.data(), 50.0);
    for (std::size_t l = 0; l < b.levels.size(); ++l) {
      // A 90 percent level gives u = 5, so the bands are the 5th and 95th percentiles.
      const double u = (100.0 - b.levels[l]) * 0.5;
      lower[l][e] = fWeightedPercentile_cpp(first, last, b.weights, order.data(), u);
      upper[l][e] = fWeightedPercentile_cpp(first, last, b.weights, order.data(), 100.0 - u);
    }
  } else {
    // Each selection reorders x, which is harmless because every percentile selects afresh from
    // the same multiset.
    med[e] = fPercentileInplace_cpp(x, 50.0);
    for (std::size_t l = 0; l < b.levels.size(); ++l) {
      const double u = (100.0 - b.levels[l]) * 0.5;
      lower[l][e] = fPercentileInplace_cpp(x, u);
      upper[l][e] = fPercentileInplace_cpp(x, 100.0 - u);
    }
  }
}

}  // namespace

double fPercentileInplace_cpp(std::vector<double>& v, double q) {
  if (v.size() == 1) return v[0];
  const quorvex::PercentilePosition pos = quorvex::percentile_position(v.size(), q);
  std::nth_element(v.begin(), v.begin() + pos.i, v.end(), quorvex::NanLastLess());
  if (!pos.blend) return v[pos.i];
  // The next order statistic is the smallest value above position i.
  const double next = *std::min_element(v.begin() + pos.i + 1, v.end(), quorvex::NanLastLess());
  return quorvex::blend_percentile(pos, v[pos.i], next);
}

double fWeightedPercentile_cpp(const double* first, const double* last, const double* weights,
                               const int* order, double q) {
  const std::ptrdiff_t n = last - first;
  if (n == 1) return first[order[0]];
  double total = 0.0;
  for (std::ptrdiff_t i = 0; i < n; ++i) total += weights[order[i]];
  const double p_first = weights[order[0]] / 2.0;
  const double p_last = total - weights[order[n - 1]] / 2.0;
  // When the midpoint span is empty or NaN, e.g. all weights zero, the middle ordered value is
  // returned.
  if (!(p_last > p_first)) return first[order[n / 2]];
  // Weights (1,1,2) have midpoints 0.5, 1.5 and 3; at q = 50 the target is 1.75, which falls
  // between the second and third values at fraction 0.25/1.5.
  const double target = (q / 100.0) * (p_last - p_first) + p_first;
  double cumulative = 0.0;  // weights of the values before position i
  double p_prev = 0.0;
  for (std::ptrdiff_t i = 0; i < n; ++i) {
    const double w = weights[order[i]];
    const double p_i = cumulative + w / 2.0;
    if (p_i >= target) {
      // A zero weight gives p_i equal to p_prev; returning avoids dividing by zero.
      if (i == 0 || p_i <= p_prev) return first[order[i]];
      const double lo = first[order[i - 1]];
      return lo + (target - p_prev) / (p_i - p_prev) * (first[order[i]] - lo);
    }
    cumulative += w;
    p_prev = p_i;
  }
  // Reached only when no midpoint reaches the target, e.g. when it is NaN.
  return first[order[n - 1]];
}

void fSRBands_worker(SRBandsBlock& b) {
#ifdef _OPENMP
  const int thread = omp_get_thread_num();
  const int threads = omp_get_num_threads();
#else
  const int thread = 0;
  const int threads = 1;
#endif
  std::vector<double> x;
  std::vector<int> order;
  bool ok = true;
  try {
    x.resize(b.n_acc);
    // Allocation failure is caught and recorded here, since the thread must still enter the shared
    // loop below.
    if (b.weighted) order.resize(b.n_acc);
  } catch (...) {
    ok = false;
  }
  const long long E = static_cast<long long>(b.E);
  const int chunk = quorvex::dynamic_chunk(E, threads);
  // Every thread must reach the loop (it holds a barrier); one without work vectors skips its elements.
#pragma omp for schedule(dynamic, chunk)
  for (long long e = 0; e < E; ++e) {
    // The thread continues rather than leaving, because a worksharing loop cannot be exited early.
    if (!ok) continue;
    try {
      summarise_element(b.ir_store, static_cast<arma::uword>(e), b, x, order, b.ir_med, b.ir_lower,
                        b.ir_upper);
      summarise_element(b.vd_store, static_cast<arma::uword>(e), b, x, order, b.vd_med, b.vd_lower,
                        b.vd_upper);
    } catch (...) {
      ok = false;
    }
  }
  // thread_failed needs an entry for every thread of the region.
  if (!ok) b.thread_failed[thread] = 1;
}

arma::mat fMedianImpact_cpp(const arma::cube& Ball) {
  arma::mat out(Ball.n_rows, Ball.n_cols);
  std::vector<double> x(Ball.n_slices);
  for (arma::uword j = 0; j < Ball.n_cols; ++j)
    for (arma::uword i = 0; i < Ball.n_rows; ++i) {
      for (arma::uword d = 0; d < Ball.n_slices; ++d) x[d] = Ball(i, j, d);
      out(i, j) = fPercentileInplace_cpp(x, 50.0);
    }
  return out;
}

arma::uword fMedianTargetDraw_cpp(const arma::cube& Ball, const arma::mat& Bmed) {
  arma::uword best = 0;
  double best_distance = std::numeric_limits<double>::infinity();
  const arma::uword n_elem = Bmed.n_elem;
  // Only a strictly smaller distance replaces the best, so ties keep the earliest slice and NaN
  // distances never win.
  for (arma::uword d = 0; d < Ball.n_slices; ++d) {
    const double* slice = Ball.slice_memptr(d);
    double distance = 0.0;
    for (arma::uword e = 0; e < n_elem; ++e) {
      const double diff = slice[e] - Bmed[e];
      distance += diff * diff;
    }
    if (distance < best_distance) {
      best_distance = distance;
      best = d;
    }
  }
  return best;
}
