#include "bootstrap/bootstrap.h"
#include "core/percentile.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

using quorvex::PercentilePosition;
using quorvex::percentile_position;

// Places the order statistics of the ascending positions [first, last) in buf[lo, hi): the middle one
// first, then each side within the part of the range that it leaves, so that every value is
// partitioned about log2(positions) times instead of once per position. The range holds no NaN, so
// the plain ordering serves.
void select_positions(double* buf, arma::uword lo, arma::uword hi, const arma::uword* first,
                      const arma::uword* last) {
  while (first != last) {
    const arma::uword* mid = first + (last - first) / 2;
    std::nth_element(buf + lo, buf + *mid, buf + hi);
    select_positions(buf, lo, *mid, first, mid);
    lo = *mid + 1;
    first = mid + 1;
  }
}

// Percentiles of one row of values at every level, by selection of the few order statistics needed.
// buf is per-thread scratch of n values; positions is the levels' shared precomputation.
void row_percentiles(const double* values, arma::uword stride, arma::uword n,
                     const std::vector<PercentilePosition>& positions, const std::vector<arma::uword>& needed,
                     std::vector<double>& buf, double* out, arma::uword out_stride) {
  // NaN last: the numbers to the front, the NaNs behind them, where they are the order statistics of
  // every position past the numbers.
  arma::uword n_numbers = 0, back = n;
  for (arma::uword j = 0; j < n; ++j) {
    const double v = values[j * stride];
    if (std::isnan(v)) buf[--back] = v;
    else buf[n_numbers++] = v;
  }
  const arma::uword* numbered_end = std::lower_bound(needed.data(), needed.data() + needed.size(), n_numbers);
  select_positions(buf.data(), 0, n_numbers, needed.data(), numbered_end);
  for (size_t l = 0; l < positions.size(); ++l) {
    const PercentilePosition& pos = positions[l];
    out[l * out_stride] = quorvex::blend_percentile(pos, buf[pos.i], pos.blend ? buf[pos.i + 1] : 0.0);
  }
}

// Percentiles of every row of a column-major n_rows x n_cols block, rows split statically over the
// threads the thread rule gives for nthreads.
arma::mat percentiles_of_rows(const double* data, arma::uword n_rows, arma::uword n_cols, const arma::vec& levels,
                              int nthreads) {
  arma::mat out(n_rows, levels.n_elem);
  if (n_cols == 0) out.fill(arma::datum::nan);  // no draws: no percentile exists
  if (n_rows == 0 || n_cols == 0 || levels.n_elem == 0) return out;
  std::vector<PercentilePosition> positions;
  std::vector<arma::uword> needed;
  for (double level : levels) {
    const PercentilePosition pos = percentile_position(n_cols, level);
    positions.push_back(pos);
    needed.push_back(pos.i);
    if (pos.blend) needed.push_back(pos.i + 1);
  }
  std::sort(needed.begin(), needed.end());
  needed.erase(std::unique(needed.begin(), needed.end()), needed.end());

  double* out_mem = out.memptr();
  const long long m = static_cast<long long>(n_rows);
  std::vector<unsigned char> row_ok(n_rows, 1);
  const quorvex::Team team =
      quorvex::team_for(nthreads, m,
                        quorvex::kSelectionWork * static_cast<double>(n_rows) * static_cast<double>(n_cols) *
                            static_cast<double>(needed.size()));
  const int chunk = quorvex::dynamic_chunk(m, team.threads);
#pragma omp parallel num_threads(team.threads) if(team.active)
  {
    std::vector<double> buf;  // per-thread scratch, sized by the thread's first row
#pragma omp for schedule(dynamic, chunk)
    for (long long r = 0; r < m; ++r) {
      try {
        buf.resize(n_cols);
        row_percentiles(data + r, n_rows, n_cols, positions, needed, buf, out_mem + r, n_rows);
      } catch (...) {
        row_ok[r] = 0;
      }
    }
  }
  // Only an allocation failure of the buffer can stop a row; its percentiles are then unknown.
  for (arma::uword r = 0; r < n_rows; ++r)
    if (!row_ok[r]) out.row(r).fill(arma::datum::nan);
  return out;
}

arma::vec three_levels(double conf) { return arma::vec{50.0 + conf * 0.5, 50.0 - conf * 0.5, 50.0}; }

}  // namespace

double fPercentileSorted_cpp(const double* v, int n, double pct) {
  const PercentilePosition pos = percentile_position(static_cast<arma::uword>(n), pct);
  return quorvex::blend_percentile(pos, v[pos.i], pos.blend ? v[pos.i + 1] : 0.0);
}

arma::vec fBandLevels_cpp(double conf, double conf2) {
  return arma::vec{50.0 + conf * 0.5, 50.0 - conf * 0.5, 50.0 + conf2 * 0.5, 50.0 - conf2 * 0.5, 50.0};
}

arma::mat fRowPercentiles_cpp(const arma::mat& M, const arma::vec& levels, int nthreads) {
  return percentiles_of_rows(M.memptr(), M.n_rows, M.n_cols, levels, nthreads);
}

arma::mat fCubeAsRows(const arma::cube& draws) {
  return arma::mat(const_cast<double*>(draws.memptr()), draws.n_rows * draws.n_cols, draws.n_slices, false, true);
}

arma::mat fBandColumnReshape(const arma::mat& bands, arma::uword a, arma::uword n_rows, arma::uword n_cols) {
  arma::mat out(n_rows, n_cols);
  std::copy(bands.colptr(a), bands.colptr(a) + n_rows * n_cols, out.memptr());
  return out;
}

FGetBandsResult fGetBands_cpp(const arma::cube& draws, double conf) {
  const arma::mat bands =
      percentiles_of_rows(draws.memptr(), draws.n_rows * draws.n_cols, draws.n_slices, three_levels(conf), 1);
  const arma::uword r = draws.n_rows, c = draws.n_cols;
  return {fBandColumnReshape(bands, 0, r, c), fBandColumnReshape(bands, 1, r, c),
          fBandColumnReshape(bands, 2, r, c)};
}

FGetBands2Result fGetBands2_cpp(const arma::cube& draws, double conf, double conf2) {
  const arma::mat bands = percentiles_of_rows(draws.memptr(), draws.n_rows * draws.n_cols, draws.n_slices,
                                              fBandLevels_cpp(conf, conf2), 1);
  return fSplitBands2_cpp(bands, draws.n_rows, draws.n_cols);
}

FGetBands2Result fSplitBands2_cpp(const arma::mat& bands, arma::uword n_rows, arma::uword n_cols) {
  const arma::uword r = n_rows, c = n_cols;
  return {fBandColumnReshape(bands, 0, r, c), fBandColumnReshape(bands, 1, r, c),
          fBandColumnReshape(bands, 2, r, c), fBandColumnReshape(bands, 3, r, c),
          fBandColumnReshape(bands, 4, r, c)};
}

Rcpp::List fGetBands(const arma::cube& draw_cube, double conf) {
  if (!(conf > 0.0 && conf <= 100.0)) Rcpp::stop("fGetBands: 'conf' must be in (0, 100].");
  if (draw_cube.n_slices == 0) Rcpp::stop("fGetBands: 'draw_cube' has no slices (no draws).");
  const FGetBandsResult bands = fGetBands_cpp(draw_cube, conf);
  return Rcpp::List::create(Rcpp::Named("upper") = bands.upper, Rcpp::Named("lower") = bands.lower,
                            Rcpp::Named("median") = bands.median);
}
