/*
 * Turns filled bootstrap storage into percentile bands and R result lists. fSVARBootSetup_cpp
 * allocates the draw and coefficient arrays as R vectors, with Armadillo views over them. A driver
 * writes each draw's column and sets its draw_ok flag. fSVARBootBands_cpp keeps only flagged draws
 * whose values are all finite, warns about the dropped ones and computes row percentiles.
 * fSVARBootList_cpp then returns the same R vectors with dims attached instead of copying them.
 */
#include "bootstrap/bootstrap.h"

#include <cmath>
#include <cstdio>
#include <limits>

namespace {

const char* const kAllFailed =
    "%s: every bootstrap draw failed. The instrument is probably too weak, or the VAR is near-singular "
    "on resampled data.";

// Finite means magnitude at most the largest double: NA, NaN and +-Inf are not.
bool all_finite(const double* x, arma::uword n) {
  // NaN fails every comparison, so !(fabs(x) <= max) rejects NaN and NA as well as the infinities.
  const double big = std::numeric_limits<double>::max();
  for (arma::uword i = 0; i < n; ++i)
    if (!(std::fabs(x[i]) <= big)) return false;
  return true;
}

// Copies the kept draws (blocks of n_per_draw values) of data into out, in draw order.
void copy_kept(const double* data, arma::uword n_per_draw, const std::vector<unsigned char>& keep, double* out) {
  for (size_t j = 0; j < keep.size(); ++j) {
    if (!keep[j]) continue;
    // out must have room for n_per_draw values for every set entry of keep.
    std::copy(data + j * n_per_draw, data + (j + 1) * n_per_draw, out);
    out += n_per_draw;
  }
}

// The R array holding the n values at mem when stored is that array, else a copy of them.
Rcpp::NumericVector r_array_of(SEXP stored, const double* mem, arma::uword n) {
  // The stored vector is reused only when it is a double vector over exactly this memory and
  // length; anything else is copied.
  if (!Rf_isNull(stored) && TYPEOF(stored) == REALSXP && REAL(stored) == mem &&
      static_cast<arma::uword>(Rf_xlength(stored)) == n)
    return Rcpp::NumericVector(stored);
  return Rcpp::NumericVector(mem, mem + n);
}

}  // namespace

void fRaiseWarning_cpp(const char* text) {
  // Both objects stay protected from R's garbage collector until the warning call returns or
  // unwinds.
  Rcpp::Shield<SEXP> message(Rf_mkString(text));
  Rcpp::Shield<SEXP> call(Rf_lang2(Rf_install("warning"), message));
  // R_UnwindProtect underneath: an R-level jump (warning turned into an error, an exiting handler)
  // becomes a C++ exception that unwinds our frames and is resumed at the routine boundary.
  Rcpp::Rcpp_fast_eval(call, R_BaseEnv);
}

void fDroppedDrawsMessage(char* buffer, const char* name, int dropped, int total) {
  std::snprintf(buffer, 256, "%s: %d of %d bootstrap draws failed and were dropped before computing the bands.",
                name, dropped, total);
}

// The draw count comes from ok, not from n_draws, and a flagged draw past n_draws throws. Example:
// 10 flags, 2 of them unset and 1 draw holding a NaN, gives kept = 7 and the warning "3 of 10
// bootstrap draws failed". No kept draws at all is an R error; any dropped draw raises an R
// warning.
arma::uword fValidDrawMask_cpp(const double* data, arma::uword n_per_draw, arma::uword n_draws,
                               const std::vector<unsigned char>& ok, const char* name,
                               std::vector<unsigned char>& keep) {
  const arma::uword n = ok.size();
  if (n == 0) Rcpp::stop(kAllFailed, name);
  keep.assign(n, 0);
  arma::uword kept = 0;
  for (arma::uword j = 0; j < n; ++j) {
    if (!ok[j]) continue;
    if (j >= n_draws) throw std::out_of_range("Mat::col(): index out of bounds");
    if (all_finite(data + j * n_per_draw, n_per_draw)) {
      keep[j] = 1;
      ++kept;
    }
  }
  if (kept == 0) Rcpp::stop(kAllFailed, name);
  if (kept < n) {
    char buffer[256];
    fDroppedDrawsMessage(buffer, name, static_cast<int>(n - kept), static_cast<int>(n));
    fRaiseWarning_cpp(buffer);
  }
  return kept;
}

arma::mat fValidDrawPercentiles_cpp(const double* data, arma::uword n_per_draw, arma::uword n_draws,
                                    const std::vector<unsigned char>& ok, const char* name, const arma::vec& levels,
                                    int nthreads) {
  std::vector<unsigned char> keep;
  const arma::uword kept = fValidDrawMask_cpp(data, n_per_draw, n_draws, ok, name, keep);
  // When every draw is kept, the percentiles read the draws in place through a non-copying view
  // instead of compacting them.
  if (kept == ok.size()) {
    const arma::mat all(const_cast<double*>(data), n_per_draw, n_draws, false, true);
    return fRowPercentiles_cpp(all, levels, nthreads);
  }
  arma::mat kept_draws(n_per_draw, kept);
  copy_kept(data, n_per_draw, keep, kept_draws.memptr());
  return fRowPercentiles_cpp(kept_draws, levels, nthreads);
}

// Sizes are multiplied in double, so large products cannot overflow an integer before allocation.
// The storage starts unfilled and every draw_ok flag starts at 0, so a draw counts as valid only
// once the driver sets its flag.
SVARBootResult fSVARBootSetup_cpp(arma::uword n_elem, arma::uword N, arma::uword K, arma::uword nboot) {
  SVARBootResult result;
  // The draws and coefficients live in the R arrays the result list returns, so no second copy is
  // ever made of them.
  Rcpp::NumericVector store =
      quorvex::protected_unfilled_numeric(static_cast<double>(n_elem) * static_cast<double>(nboot));
  result.draws_r = store;
  // With copy_aux_mem = false and strict = true, the matrix writes straight into the R vector and
  // cannot reallocate away from it.
  result.draws = arma::mat(store.begin(), n_elem, nboot, false, true);
  Rcpp::NumericVector beta_store = quorvex::protected_unfilled_numeric(static_cast<double>(N) *
                                                                       static_cast<double>(K) * static_cast<double>(nboot));
  result.boot_beta_r = beta_store;
  result.boot_beta = arma::cube(beta_store.begin(), N, K, nboot, false, true);
  result.draw_ok.assign(nboot, 0);
  return result;
}

void fSVARBootBands_cpp(SVARBootResult& result, double conf, double conf2, int nthreads, const char* name) {
  result.band_matrix = fValidDrawPercentiles_cpp(result.draws.memptr(), result.draws.n_rows, result.draws.n_cols,
                                                 result.draw_ok, name, fBandLevels_cpp(conf, conf2), nthreads);
  // Stored as a 2 x 1 column: conf(0) is conf and conf(1) is conf2.
  result.conf = arma::mat{conf, conf2}.t();
}

Rcpp::NumericVector fBandColumnArray(const arma::mat& band_matrix, arma::uword col, const std::vector<int>& dims) {
  Rcpp::NumericVector out(band_matrix.colptr(col), band_matrix.colptr(col) + band_matrix.n_rows);
  out.attr("dim") = Rcpp::IntegerVector(dims.begin(), dims.end());
  return out;
}

// The draws get dims plus a last dimension for the draw count, so dims {3, 3, 11} with 500 draws
// become {3, 3, 11, 500}. Band columns 0 to 3 are named upper, lower, upper2 and lower2 in that
// order, and the first entry is named by tag.
Rcpp::List fSVARBootList_cpp(const SVARBootResult& result, const char* tag, const std::vector<int>& dims) {
  std::vector<int> draw_dims = dims;
  draw_dims.push_back(static_cast<int>(result.draws.n_cols));
  Rcpp::NumericVector draws = r_array_of(result.draws_r, result.draws.memptr(), result.draws.n_elem);
  draws.attr("dim") = Rcpp::IntegerVector(draw_dims.begin(), draw_dims.end());

  Rcpp::NumericVector boot_beta = r_array_of(result.boot_beta_r, result.boot_beta.memptr(), result.boot_beta.n_elem);
  boot_beta.attr("dim") = Rcpp::IntegerVector::create(static_cast<int>(result.boot_beta.n_rows),
                                                      static_cast<int>(result.boot_beta.n_cols),
                                                      static_cast<int>(result.boot_beta.n_slices));
  Rcpp::List out(7);
  out[0] = draws;
  out[1] = fBandColumnArray(result.band_matrix, 0, dims);
  out[2] = fBandColumnArray(result.band_matrix, 1, dims);
  out[3] = fBandColumnArray(result.band_matrix, 2, dims);
  out[4] = fBandColumnArray(result.band_matrix, 3, dims);
  out[5] = boot_beta;
  out[6] = Rcpp::NumericVector::create(result.conf(0), result.conf(1));
  out.attr("names") = Rcpp::CharacterVector::create(tag, "upper", "lower", "upper2", "lower2", "boot_beta", "conf");
  return out;
}
