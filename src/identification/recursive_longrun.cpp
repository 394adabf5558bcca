// Recursive (Cholesky) and long-run (Blanchard-Quah) structural responses: every Wold slice times one
// impact matrix supplied by the caller.
#include "identification/identification.h"

namespace {

// out slice h = wold slice h x impact, for every slice.
void multiply_slices(const arma::cube& wold, const arma::mat& impact, arma::cube& out) {
  const arma::uword N = wold.n_rows, H1 = wold.n_slices;
  out.set_size(N, N, H1);
  if (impact.n_rows != wold.n_cols || impact.n_cols != N) {
    // Non-conformable: let the library's own product and slice assignment raise their errors.
    for (arma::uword h = 0; h < H1; ++h) out.slice(h) = wold.slice(h) * impact;
    return;
  }
  fCholeskyIRF_into_cpp(wold, impact, out.memptr());
}

}  // namespace

void fCholeskyIRF_into_cpp(const arma::cube& wold, const arma::mat& S, double* out) {
  const arma::uword N = wold.n_rows;
  for (arma::uword h = 0; h < wold.n_slices; ++h) {
    arma::mat out_h(out + h * N * N, N, N, false, true);
    out_h = quorvex::slice_view(wold, h) * S;
  }
}

arma::cube fCholeskyIRF(const arma::cube& wold, const arma::mat& S) {
  arma::cube out;
  multiply_slices(wold, S, out);
  return out;
}

arma::cube fBQIRF_cpp(const arma::cube& wold, const arma::mat& B, bool do_scale, int scale_var,
                      double shock_size) {
  arma::cube out;
  multiply_slices(wold, B, out);
  if (!do_scale) return out;
  // A negative index wraps to a huge unsigned one, so the guarded access rejects it too.
  const arma::uword k = static_cast<arma::uword>(scale_var);
  const double x = out(k, k, 0) / shock_size;
  out /= x;
  return out;
}

arma::cube fBQIRF(const arma::cube& wold, const arma::mat& B,
                  Rcpp::Nullable<Rcpp::NumericVector> scaling) {
  if (scaling.isNull()) return fBQIRF_cpp(wold, B, false, 0, 0.0);
  const arma::vec s = Rcpp::as<arma::vec>(scaling.get());
  const double var = s(0), shock_size = s(1);
  // The variable index is checked in double: only values whose truncation lies in 1..N become an
  // index; anything else (NaN, infinite, out of range) is passed on as an invalid one.
  const double N = static_cast<double>(wold.n_rows);
  const int scale_var = (var >= 1.0 && var < N + 1.0) ? static_cast<int>(var) - 1 : -1;
  return fBQIRF_cpp(wold, B, true, scale_var, shock_size);
}
