// Summaries of the accepted draws of the sign-restriction driver: percentiles (plain and weighted by
// narrative importance weights), element-wise bands, the median impact matrix and the median-target
// draw. Nothing here calls R; the bands body runs inside a parallel region.
#ifndef QUORVEX_IDENTIFICATION_SIGN_BANDS_H
#define QUORVEX_IDENTIFICATION_SIGN_BANDS_H

#include "quorvex.h"

#include <vector>

// q-th percentile (q in percent) by linear interpolation between order statistics at position
// (n - 1) q / 100, fractions below 1e-12 counting as exact. Partially reorders v (selection, NaN
// last); v must hold at least one value.
double fPercentileInplace_cpp(std::vector<double>& v, double q);

// Weighted q-th percentile: interpolation between midpoint cumulative weights. order[i] is the position
// of the i-th smallest value; n = last - first >= 1. Changes nothing.
double fWeightedPercentile_cpp(const double* first, const double* last, const double* weights,
                               const int* order, double q);

// Inputs and outputs of the bands region. The stores are E x (at least n_acc) column-major blocks whose
// first n_acc columns are the accepted draws; every output cube has E elements.
struct SRBandsBlock {
  const double* ir_store = nullptr;
  const double* vd_store = nullptr;
  arma::uword E = 0;
  int n_acc = 0;
  std::vector<double> levels;  // band levels in percent
  bool weighted = false;
  const double* weights = nullptr;  // n_acc narrative weights, read when weighted

  arma::cube ir_med, vd_med;
  std::vector<arma::cube> ir_lower, ir_upper, vd_lower, vd_upper;  // one per level

  // One flag per thread of the region: the thread could not complete its elements (allocation).
  std::vector<unsigned char> thread_failed;
};

// Body of the bands region: every thread takes a contiguous block of elements (static schedule) and
// writes their medians and bands. Never throws; a thread that fails sets its flag.
void fSRBands_worker(SRBandsBlock& block);

// Element-wise unweighted median of the slices of Ball (N x N x n, n >= 1).
arma::mat fMedianImpact_cpp(const arma::cube& Ball);

// 0-based index of the first slice with the smallest squared Frobenius distance to Bmed (0 when every
// distance is NaN).
arma::uword fMedianTargetDraw_cpp(const arma::cube& Ball, const arma::mat& Bmed);

#endif
