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

// Most rows per task of the band loop: the rows of one cache line of a column, which a task reads once
// for all of them instead of once per row.
constexpr arma::uword kRowBlock = 8;

// Percentiles at every level of rows r0 .. r0 + rows - 1 (rows <= kRowBlock) of a column-major
// n_rows x n_cols block, by selection of the few order statistics needed, into the same rows of the
// n_rows x levels output. buf is per-thread scratch of rows x n_cols values; positions is the levels'
// shared precomputation.
void block_percentiles(const double* data, arma::uword n_rows, arma::uword n_cols, arma::uword r0, arma::uword rows,
                       const std::vector<PercentilePosition>& positions, const std::vector<arma::uword>& needed,
                       std::vector<double>& buf, double* out) {
  // NaN last: per row the numbers to the front of its buffer, the NaNs behind them, where they are the
  // order statistics of every position past the numbers.
  arma::uword n_numbers[kRowBlock], back[kRowBlock];
  for (arma::uword k = 0; k < rows; ++k) {
    n_numbers[k] = 0;
    back[k] = n_cols;
  }
  for (arma::uword j = 0; j < n_cols; ++j) {
    const double* values = data + j * n_rows + r0;
    for (arma::uword k = 0; k < rows; ++k) {
      double* row = buf.data() + k * n_cols;
      const double v = values[k];
      if (std::isnan(v)) row[--back[k]] = v;
      else row[n_numbers[k]++] = v;
    }
  }
  for (arma::uword k = 0; k < rows; ++k) {
    double* row = buf.data() + k * n_cols;
    const arma::uword* numbered_end = std::lower_bound(needed.data(), needed.data() + needed.size(), n_numbers[k]);
    select_positions(row, 0, n_numbers[k], needed.data(), numbered_end);
    for (size_t l = 0; l < positions.size(); ++l) {
      const PercentilePosition& pos = positions[l];
      out[r0 + k + l * n_rows] = quorvex::blend_percentile(pos, row[pos.i], pos.blend ? row[pos.i + 1] : 0.0);
    }
  }
}

// Percentiles of every row of a column-major n_rows x n_cols block, blocks of rows handed out
// dynamically over the threads the thread rule gives for nthreads. Blocks are smaller than a cache line
// when the rows are too few to give every thread several of them.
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
  const quorvex::Team team =
      quorvex::team_for(nthreads, static_cast<long long>(n_rows),
                        quorvex::kSelectionWork * static_cast<double>(n_rows) * static_cast<double>(n_cols) *
                            static_cast<double>(needed.size()));
  const arma::uword block_rows =
      std::max<arma::uword>(1, std::min(kRowBlock, n_rows / (4 * static_cast<arma::uword>(team.threads))));
  const long long n_blocks = static_cast<long long>((n_rows + block_rows - 1) / block_rows);
  std::vector<unsigned char> block_ok(static_cast<size_t>(n_blocks), 1);
  const int chunk = quorvex::dynamic_chunk(n_blocks, team.threads);
#pragma omp parallel num_threads(team.threads) if(team.active)
  {
    std::vector<double> buf;  // per-thread scratch, sized by the thread's first block
#pragma omp for schedule(dynamic, chunk)
    for (long long block = 0; block < n_blocks; ++block) {
      const arma::uword r0 = static_cast<arma::uword>(block) * block_rows;
      const arma::uword rows = std::min(block_rows, n_rows - r0);
      try {
        buf.resize(block_rows * n_cols);
        block_percentiles(data, n_rows, n_cols, r0, rows, positions, needed, buf, out_mem);
      } catch (...) {
        block_ok[block] = 0;
      }
    }
  }
  // Only an allocation failure of the buffer can stop a block; its percentiles are then unknown.
  for (long long block = 0; block < n_blocks; ++block)
    if (!block_ok[block]) {
      const arma::uword r0 = static_cast<arma::uword>(block) * block_rows;
      out.rows(r0, std::min(r0 + block_rows, n_rows) - 1).fill(arma::datum::nan);
    }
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
