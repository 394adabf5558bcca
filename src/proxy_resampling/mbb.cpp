/*
 * Builds a moving-block bootstrap of residual rows, optionally with a proxy resampled on the same
 * blocks. fmbb_precompute_cpp stores every admissible block of length l and the centring terms
 * once. fmbb_draw_cpp then draws block starts on the calling thread, and fmbb_sample_into_cpp
 * assembles a resample from one column of starts, so draw loops can run in parallel on fixed
 * starts. Residual resamples are centred by block position, and proxy resamples only at their
 * non-zero entries, since zeros mark periods without an observation.
 */
#include "proxy_resampling/proxy_resampling.h"
#include "bootstrap/scheme_frame.h"

#include <cmath>
#include <stdexcept>

namespace {

const char* const kRowsError = "Mat::rows(): indices out of bounds or incorrectly used";

// Mean of the entries of column k, rows first .. first + n - 1, that are not 0.0 (NaN counts as
// non-zero); has_any reports whether there was one.
double nonzero_mean(const arma::mat& Z, arma::uword k, arma::uword first, arma::uword n, bool& has_any) {
  const double* z = Z.colptr(k) + first;
  double sum = 0.0;
  arma::uword count = 0;
  for (arma::uword i = 0; i < n; ++i) {
    if (z[i] != 0.0) {
      sum += z[i];
      ++count;
    }
  }
  has_any = count > 0;
  return has_any ? sum / static_cast<double>(count) : 0.0;
}

// Rows i l .. min(T - 1, i l + l - 1) of out receive the first rows of the block at src (l x ncol,
// column-major) for every block i with start starts[i].
void assemble(const arma::cube& blocks, const int* starts, int nblocks, int l, int T, arma::mat& out) {
  const arma::uword ncol = blocks.n_cols;
  const arma::uword L = static_cast<arma::uword>(l);
  const arma::uword nstarts = blocks.n_slices;
  for (int i = 0; i < nblocks; ++i) {
    const int s = starts[i];
    // A start outside 0 .. nstarts - 1 throws instead of reading past the block cube.
    if (s < 0 || static_cast<arma::uword>(s) >= nstarts) throw std::out_of_range("Cube::slice(): index out of bounds");
    const double* src = blocks.slice_memptr(static_cast<arma::uword>(s));
    const arma::uword row0 = static_cast<arma::uword>(i) * L;
    // The last block is cut to the rows that remain: T = 10 and l = 4 give blocks at rows 0, 4 and
    // 8, and the last copies only 2 rows.
    const arma::uword rows = std::min(L, static_cast<arma::uword>(T) - row0);
    for (arma::uword k = 0; k < ncol; ++k) std::copy(src + k * L, src + k * L + rows, out.colptr(k) + row0);
  }
}

}  // namespace

// Repeats the first rows of A block after block down T rows, cutting the last block as assemble
// does, so a centring term lines up with the rows of every resample.
arma::mat fmbb_tile_cpp(const arma::mat& A, int nblocks, int l, int T) {
  arma::mat out(static_cast<arma::uword>(T), A.n_cols);
  const arma::uword L = static_cast<arma::uword>(l);
  for (int i = 0; i < nblocks; ++i) {
    const arma::uword row0 = static_cast<arma::uword>(i) * L;
    if (row0 >= out.n_rows) break;
    const arma::uword rows = std::min(L, out.n_rows - row0);
    out.rows(row0, row0 + rows - 1) = A.rows(0, rows - 1);
  }
  return out;
}

MBBSamplerState fmbb_precompute_cpp(const arma::mat& U, int p, int blocksize, const arma::mat* Z) {
  (void)p;
  const long long T = U.n_rows;
  if (T < 1 || U.n_cols < 1)
    Rcpp::stop("The moving-block bootstrap needs residuals with at least one row and one column, got %d x %d.", T,
               static_cast<long long>(U.n_cols));
  // A proxy without columns would give blocks and centring terms with no memory behind them.
  if (Z && Z->n_cols < 1)
    Rcpp::stop("The moving-block bootstrap needs a proxy with at least one column (Z = NULL for none), got %d x %d.",
               static_cast<long long>(Z->n_rows), static_cast<long long>(Z->n_cols));
  // Without a positive blocksize, the length is round(5.03 T^(1/4)): T = 100 gives round(15.91) =
  // 16.
  const long long l =
      (blocksize >= 1) ? blocksize : static_cast<long long>(std::round(5.03 * std::pow(static_cast<double>(T), 0.25)));
  if (l < 1 || l > T)
    Rcpp::stop("The block length must be between 1 and the %d rows being resampled, got %d.", T, l);
  if (Z && static_cast<long long>(Z->n_rows) < T) throw std::out_of_range(kRowsError);

  MBBSamplerState st;
  st.T = static_cast<int>(T);
  st.l = static_cast<int>(l);
  // With T = 100 and l = 16, each resample has ceil(100 / 16) = 7 blocks, the last one 4 rows
  // long, and there are 85 admissible starts.
  st.nblocks = static_cast<int>(std::ceil(static_cast<double>(T) / static_cast<double>(l)));
  st.nstarts = static_cast<int>(T - l + 1);
  st.K = static_cast<int>(U.n_cols);
  st.has_proxy = (Z != nullptr);
  st.m = Z ? static_cast<int>(Z->n_cols) : 0;
  const arma::uword L = static_cast<arma::uword>(l);
  const arma::uword nstarts = static_cast<arma::uword>(st.nstarts);

  // Slice s holds rows s .. s + l - 1 of U, so a resample copies whole blocks without indexing U
  // again.
  st.resid_blocks.set_size(L, U.n_cols, nstarts);
  for (arma::uword s = 0; s < nstarts; ++s) {
    double* dest = st.resid_blocks.slice_memptr(s);
    for (arma::uword k = 0; k < U.n_cols; ++k) std::copy(U.colptr(k) + s, U.colptr(k) + s + L, dest + k * L);
  }
  // Position j's mean: row j of every admissible block, i.e. rows j .. j + nstarts - 1 of U.
  arma::mat position_means(L, U.n_cols);
  for (arma::uword j = 0; j < L; ++j) position_means.row(j) = arma::mean(U.rows(j, j + nstarts - 1), 0);
  // Averaged over all nstarts starts, the centred residual at each block position is zero.
  st.resid_centring = fmbb_tile_cpp(position_means, st.nblocks, st.l, st.T);

  if (Z) {
    const arma::mat& P = *Z;
    st.proxy_blocks.set_size(L, P.n_cols, nstarts);
    for (arma::uword s = 0; s < nstarts; ++s) {
      double* dest = st.proxy_blocks.slice_memptr(s);
      for (arma::uword k = 0; k < P.n_cols; ++k) std::copy(P.colptr(k) + s, P.colptr(k) + s + L, dest + k * L);
    }
    // Proxy centring per position is the mean of the non-zero values that position can take, less
    // the mean of the column's non-zero values; it is 0 when the position never sees a non-zero
    // value.
    arma::mat d(L, P.n_cols);
    for (arma::uword k = 0; k < P.n_cols; ++k) {
      bool any = false;
      const double zbar = nonzero_mean(P, k, 0, P.n_rows, any);
      for (arma::uword j = 0; j < L; ++j) {
        const double mean_j = nonzero_mean(P, k, j, nstarts, any);
        d(j, k) = any ? mean_j - zbar : 0.0;
      }
    }
    st.proxy_centring = fmbb_tile_cpp(d, st.nblocks, st.l, st.T);
  }
  return st;
}

void fmbb_draw_into_cpp(const MBBSamplerState& state, int ndraws, int* starts, quorvex::RUniformStream& uniforms) {
  // fmbb_precompute_cpp keeps l <= T, so nstarts is at least 1 for any state it builds.
  if (state.nstarts < 1) throw std::logic_error("randi(): incorrect distribution parameters; a must be less than b");
  // Each draw gets nblocks starts, nblocks * ndraws in all, taken from the caller's uniform
  // stream.
  fRandomIndices_cpp(starts, static_cast<std::size_t>(state.nblocks) * static_cast<std::size_t>(ndraws), state.nstarts,
                     uniforms);
}

arma::imat fmbb_draw_cpp(const MBBSamplerState& state, int ndraws) {
  arma::imat starts(static_cast<arma::uword>(state.nblocks), static_cast<arma::uword>(ndraws));
  quorvex::RUniformStream uniforms;
  fmbb_draw_into_cpp(state, ndraws, starts.memptr(), uniforms);
  uniforms.finish();
  return starts;
}

void fmbb_sample_into_cpp(const MBBSamplerState& state, const int* starts, arma::mat& eps, arma::mat& M) {
  const arma::uword T = static_cast<arma::uword>(state.T);
  // Resizing only when the shape changes lets a draw loop reuse its scratch eps and M.
  if (eps.n_rows != T || eps.n_cols != state.resid_blocks.n_cols) eps.set_size(T, state.resid_blocks.n_cols);
  assemble(state.resid_blocks, starts, state.nblocks, state.l, state.T, eps);
  eps -= state.resid_centring;
  fmbb_proxy_into_cpp(state, starts, M);
}

void fmbb_proxy_into_cpp(const MBBSamplerState& state, const int* starts, arma::mat& M) {
  // Without a proxy, M is left as it was.
  if (!state.has_proxy) return;
  const arma::uword T = static_cast<arma::uword>(state.T);
  if (M.n_rows != T || M.n_cols != state.proxy_blocks.n_cols) M.set_size(T, state.proxy_blocks.n_cols);
  assemble(state.proxy_blocks, starts, state.nblocks, state.l, state.T, M);
  // Zeros mark periods without an instrument observation and stay exactly zero.
  const double* d = state.proxy_centring.memptr();
  double* z = M.memptr();
  for (arma::uword i = 0; i < M.n_elem; ++i)
    if (z[i] != 0.0) z[i] -= d[i];
}

MBBVARResult fmbb_sample_cpp(const MBBSamplerState& state, const arma::ivec& starts) {
  if (starts.n_elem < static_cast<arma::uword>(state.nblocks))
    throw std::out_of_range("Mat::operator(): index out of bounds");
  MBBVARResult out;
  fmbb_sample_into_cpp(state, starts.memptr(), out.eps_boot, out.M_boot);
  // fmbb_sample_into_cpp leaves M untouched without a proxy; resetting it returns an empty M_boot.
  if (!state.has_proxy) out.M_boot.reset();
  return out;
}

arma::mat fMBBPadResiduals_cpp(const arma::mat& U, const arma::mat& block, int row) {
  const long long first = row;
  const long long last = first + static_cast<long long>(block.n_rows) - 1;
  // The block must be non-empty, fit inside U from row onward and have U's column count; otherwise
  // it throws.
  if (block.n_rows == 0 || first < 0 || last >= static_cast<long long>(U.n_rows) || block.n_cols != U.n_cols)
    throw std::out_of_range(kRowsError);
  arma::mat out = U;
  out.rows(static_cast<arma::uword>(first), static_cast<arma::uword>(last)) = block;
  return out;
}

MBBPlan fMBBPlan_cpp(const arma::mat& U, int p, int blocksize, const arma::mat* Z, int nboot) {
  MBBPlan plan;
  plan.state = fmbb_precompute_cpp(U, p, blocksize, Z);
  // Storage for nblocks x nboot starts is checked before the starts are drawn.
  fCheckedDrawStorage_cpp(plan.state.nblocks, nboot);
  plan.starts = fmbb_draw_cpp(plan.state, nboot);
  return plan;
}

Rcpp::List fMBBVAR(const arma::mat& residuals, int p, int blocksize, Rcpp::Nullable<Rcpp::NumericMatrix> Z) {
  arma::mat proxy;
  if (Z.isNotNull()) proxy = Rcpp::as<arma::mat>(Z.get());
  const MBBSamplerState state = fmbb_precompute_cpp(residuals, p, blocksize, Z.isNotNull() ? &proxy : nullptr);
  // A single resample: one column of starts with its assembled residuals and proxy, and M_boot
  // empty when Z is NULL.
  const arma::imat starts = fmbb_draw_cpp(state, 1);
  const MBBVARResult res = fmbb_sample_cpp(state, starts.col(0));
  return Rcpp::List::create(Rcpp::Named("eps_boot") = res.eps_boot, Rcpp::Named("M_boot") = res.M_boot);
}
