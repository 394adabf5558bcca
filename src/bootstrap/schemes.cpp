// The four scheme bootstraps on the one frame: each supplies its identification step and its R-facing
// argument handling.
#include "bootstrap/scheme_frame.h"
#include "identification/identification.h"

#include <cmath>
#include <limits>

namespace {

// Recursive: impact matrix = robust lower factor of the re-estimated covariance.
struct RecursiveIdentify {
  bool operator()(const VARResult& est, const arma::cube& wold, double* resp, bool&) const {
    bool ok = false;
    const arma::mat P = fLowerChol_cpp(est.sigma, &ok);
    if (!ok) return false;
    fCholeskyIRF_into_cpp(wold, P, resp);
    return true;
  }
};

// Long-run: the responses accumulated up to the last horizon form a lower-triangular matrix.
struct LongRunIdentify {
  bool scale;
  int k;
  double size;
  bool operator()(const VARResult& est, const arma::cube& wold, double* resp, bool& approximate) const {
    // Accumulated responses up to the last horizon, not to infinity. (C starts as zeros: initialising
    // it from a slice view would make it the view itself.)
    arma::mat C(wold.n_rows, wold.n_cols, arma::fill::zeros);
    for (arma::uword h = 0; h < wold.n_slices; ++h) C += quorvex::slice_view(wold, h);
    const arma::mat M = C * est.sigma * C.t();
    bool ok = false;
    const arma::mat F = fLowerChol_cpp(M, &ok);
    if (!ok) return false;
    arma::mat B;
    // C is in the variables' units: a C singular only before equilibration is solved exactly; one singular
    // at every scale keeps the approximate solution and is counted.
    if (!solve_equilibrated(B, C, F, &approximate)) return false;
    // The responses straight into the draw's column; the scale (variable k's own impact over the
    // shock size) divides them in place.
    const arma::uword N = wold.n_rows;
    if (scale && (k < 0 || static_cast<arma::uword>(k) >= N)) return false;
    fCholeskyIRF_into_cpp(wold, B, resp);
    if (scale) {
      const double x = resp[static_cast<arma::uword>(k) * (N + 1)] / size;
      const arma::uword n_elem = N * N * wold.n_slices;
      for (arma::uword i = 0; i < n_elem; ++i) resp[i] /= x;
    }
    return true;
  }
};

// Maximal-response: among shocks orthogonal to the first recursive shock, the one with the largest
// response of variable v at the last horizon; optional scaling by 1 / (impact of k times size).
struct MaxResponseIdentify {
  arma::uword v;
  bool scale;
  arma::uword k;
  double size;
  bool operator()(const VARResult& est, const arma::cube& wold, double* resp, bool&) const {
    const arma::uword N = wold.n_rows;
    bool ok = false;
    const arma::mat P = fLowerChol_cpp(est.sigma, &ok);
    if (!ok) return false;
    fImpactResponses_into_cpp(wold, fMaxResponseImpact_cpp(wold, P, v), resp);
    if (scale) {
      // Variable k's impact response is at most its residual standard deviation: one that is rounding
      // at that scale (zero for k = 0) leaves the responses unscaled.
      const double s = resp[k] * size;
      if (std::fabs(resp[k]) > 1e-14 * std::sqrt(est.sigma(k, k))) {
        const arma::uword n_elem = N * wold.n_slices;
        for (arma::uword i = 0; i < n_elem; ++i) resp[i] /= s;
      }
    }
    return true;
  }
};

// Maximal-share: the shock orthogonal to the first recursive shock with the largest share of variable
// v's squared responses over the horizons, signed by variable 1's last-horizon response.
struct MaxShareIdentify {
  int v;
  bool operator()(const VARResult& est, const arma::cube& wold, double* resp, bool&) const {
    bool ok = false;
    const arma::mat P = fLowerChol_cpp(est.sigma, &ok);
    if (!ok) return false;
    // Throws when the eigen step fails.
    fImpactResponses_into_cpp(wold, fMaxShareImpact_cpp(wold, P, v), resp);
    return true;
  }
};

const arma::mat* exog_pointer(Rcpp::Nullable<Rcpp::NumericMatrix> exog, const arma::mat& copy) {
  return exog.isNotNull() ? &copy : nullptr;
}

std::vector<int> cube_dims(int N, int horizon) { return {N, N, horizon + 1}; }
std::vector<int> matrix_dims(int N, int horizon) { return {N, horizon + 1}; }

// Scale variable (0-based) from the first entry of 'scaling', range-checked in double before any
// conversion: fractional entries truncate toward zero, NaN and infinities fail.
int scaling_variable(double first, int N) {
  const double k = std::trunc(first) - 1.0;
  if (!(k >= 0.0 && k < static_cast<double>(N))) Rcpp::stop("The variable index in 'scaling' is out of range.");
  return static_cast<int>(k);
}

struct ScalingRequest {
  bool scale = false;
  int k = 0;
  double size = 0.0;
};

// Checks shared by both maximal-response routines, in their documented order.
ScalingRequest fBootstrapMax_args(int N, int var_idx, const Rcpp::IntegerVector& cumulate,
                                  Rcpp::Nullable<Rcpp::NumericVector> scaling, arma::uvec& cumulate_list) {
  if (N < 2) Rcpp::stop("LR-Max identification requires at least two variables.");
  if (var_idx < 1 || var_idx > N) Rcpp::stop("'var_idx' is out of range.");
  cumulate_list = fCumulateList_cpp(cumulate, N);
  ScalingRequest req;
  if (scaling.isNull()) return req;
  const arma::vec sv = Rcpp::as<arma::vec>(scaling.get());
  req.scale = true;
  if (sv.n_elem != 2) Rcpp::stop("'scaling' must contain a variable index and shock size.");
  req.k = scaling_variable(sv(0), N);
  req.size = sv(1);
  if (!(std::fabs(req.size) <= std::numeric_limits<double>::max()) || req.size == 0.0)
    Rcpp::stop("The shock size in 'scaling' must be finite and nonzero.");
  return req;
}

arma::uvec fBootstrapUhlig_args(int N, int idx, const Rcpp::IntegerVector& cumulate) {
  if (N < 2) Rcpp::stop("Uhlig max-share identification requires at least two variables.");
  if (idx < 1 || idx > N) Rcpp::stop("'idx' is out of range.");
  return fCumulateList_cpp(cumulate, N);
}

// The steps a corrected routine runs before its scheme's driver: the fitted VAR is checked as a
// bootstrap request, then its small-sample bias is removed by a bias pass of nboot1 replicates.
VARResult corrected_var(const arma::mat& y, const VARResult& var, int nboot1, int nboot, int horizon, double conf,
                        double conf2, const std::string& bootscheme, const arma::mat* exog, int nthreads,
                        bool verbose) {
  fCheckBootArgs_cpp(y, var, nboot, horizon, conf, conf2);
  fCheckBootVAR_cpp(y, var, exog);
  return fBiasCorrectedVAR_cpp(y, var, nboot1, bootscheme, exog, nthreads, verbose);
}

}  // namespace

// ---- drivers ----

SVARBootResult fBootstrapChol_cpp(const arma::mat& y, const VARResult& var, int nboot, int horizon, double conf,
                                  double conf2, const std::string& bootscheme, const arma::mat* exog,
                                  int nthreads, bool verbose) {
  const SchemeFrameSpec spec{bootscheme.c_str(), "Cholesky", "fBootstrapChol", y.n_cols, nullptr};
  return fRunSchemeBootstrap_cpp(y, var, nboot, horizon, conf, conf2, exog, nthreads, verbose, spec,
                                 RecursiveIdentify{});
}

SVARBootResult fBootstrapBQ_cpp(const arma::mat& y, const VARResult& var, int nboot, int horizon, double conf,
                                double conf2, const std::string& bootscheme, const arma::uvec& cumulate,
                                bool scale, int k, double size, const arma::mat* exog, int nthreads,
                                bool verbose) {
  const SchemeFrameSpec spec{bootscheme.c_str(), "Blanchard-Quah", "fBootstrapBQ", y.n_cols, &cumulate};
  return fRunSchemeBootstrap_cpp(y, var, nboot, horizon, conf, conf2, exog, nthreads, verbose, spec,
                                 LongRunIdentify{scale, k, size});
}

SVARBootResult fBootstrapMax_cpp(const arma::mat& y, const VARResult& var, int nboot, int horizon, int v,
                                 double conf, double conf2, const arma::uvec& cumulate, bool scale, int k,
                                 double size, const arma::mat* exog, int nthreads, bool verbose) {
  const SchemeFrameSpec spec{"residual", "LR-Max", "fBootstrapMax", 1, &cumulate};
  return fRunSchemeBootstrap_cpp(
      y, var, nboot, horizon, conf, conf2, exog, nthreads, verbose, spec,
      MaxResponseIdentify{static_cast<arma::uword>(v), scale, static_cast<arma::uword>(k), size});
}

SVARBootResult fBootstrapUhlig_cpp(const arma::mat& y, const VARResult& var, int nboot, int horizon, int v,
                                   double conf, double conf2, const arma::uvec& cumulate,
                                   const arma::mat* exog, int nthreads, bool verbose) {
  const SchemeFrameSpec spec{"residual", "Uhlig max-share", "fBootstrapUhlig", 1, &cumulate};
  return fRunSchemeBootstrap_cpp(y, var, nboot, horizon, conf, conf2, exog, nthreads, verbose, spec,
                                 MaxShareIdentify{v});
}

// ---- R-facing functions ----

Rcpp::List fBootstrapChol(const arma::mat& y, const Rcpp::List& var_result, int nboot, int horizon, double conf,
                          double conf2, const std::string& bootscheme, Rcpp::Nullable<Rcpp::NumericMatrix> exog,
                          int nthreads, bool verbose) {
  arma::mat E;
  const VARResult var = fBootVARFromList_cpp(var_result, exog, E);
  const SVARBootResult result = fBootstrapChol_cpp(y, var, nboot, horizon, conf, conf2, bootscheme,
                                                   exog_pointer(exog, E), nthreads, verbose);
  return fSVARBootList_cpp(result, "bootchol", cube_dims(static_cast<int>(y.n_cols), horizon));
}

Rcpp::List fBootstrapCholCorrected(const arma::mat& y, const Rcpp::List& var_result, int nboot1, int nboot,
                                   int horizon, double conf, double conf2, const std::string& bootscheme,
                                   Rcpp::Nullable<Rcpp::NumericMatrix> exog, int nthreads, bool verbose) {
  arma::mat E;
  const VARResult var = fBootVARFromList_cpp(var_result, exog, E);
  const arma::mat* ep = exog_pointer(exog, E);
  const VARResult var_bc =
      corrected_var(y, var, nboot1, nboot, horizon, conf, conf2, bootscheme, ep, nthreads, verbose);
  const SVARBootResult result =
      fBootstrapChol_cpp(y, var_bc, nboot, horizon, conf, conf2, bootscheme, ep, nthreads, verbose);
  return fSVARBootList_cpp(result, "bootchol", cube_dims(static_cast<int>(y.n_cols), horizon));
}

Rcpp::List fBootstrapBQ(const arma::mat& y, const Rcpp::List& var_result, int nboot, int horizon, double conf,
                        double conf2, const std::string& bootscheme, Rcpp::IntegerVector cumulate,
                        Rcpp::Nullable<Rcpp::NumericVector> scaling, Rcpp::Nullable<Rcpp::NumericMatrix> exog,
                        int nthreads, bool verbose) {
  arma::mat E;
  const VARResult var = fBootVARFromList_cpp(var_result, exog, E);
  const int N = static_cast<int>(y.n_cols);
  const arma::uvec cumulate_list = fCumulateList_cpp(cumulate, N);
  ScalingRequest req;
  if (scaling.isNotNull()) {
    const arma::vec sv = Rcpp::as<arma::vec>(scaling.get());
    req.scale = true;
    req.size = sv(1);  // fewer than two entries: the matrix library's bounds error
    req.k = scaling_variable(sv(0), N);
  }
  const SVARBootResult result = fBootstrapBQ_cpp(y, var, nboot, horizon, conf, conf2, bootscheme, cumulate_list,
                                                 req.scale, req.k, req.size, exog_pointer(exog, E), nthreads,
                                                 verbose);
  return fSVARBootList_cpp(result, "bootbq", cube_dims(N, horizon));
}

Rcpp::List fBootstrapMax(const arma::mat& y, const Rcpp::List& var_result, int nboot, int horizon, int var_idx,
                         double conf, double conf2, Rcpp::IntegerVector cumulate,
                         Rcpp::Nullable<Rcpp::NumericVector> scaling, Rcpp::Nullable<Rcpp::NumericMatrix> exog,
                         int nthreads, bool verbose) {
  arma::mat E;
  const VARResult var = fBootVARFromList_cpp(var_result, exog, E);
  const int N = static_cast<int>(y.n_cols);
  arma::uvec cumulate_list;
  const ScalingRequest req = fBootstrapMax_args(N, var_idx, cumulate, scaling, cumulate_list);
  const SVARBootResult result = fBootstrapMax_cpp(y, var, nboot, horizon, var_idx - 1, conf, conf2, cumulate_list,
                                                  req.scale, req.k, req.size, exog_pointer(exog, E), nthreads,
                                                  verbose);
  return fSVARBootList_cpp(result, "bootmax", matrix_dims(N, horizon));
}

Rcpp::List fBootstrapMaxCorrected(const arma::mat& y, const Rcpp::List& var_result, int nboot1, int nboot,
                                  int horizon, int var_idx, double conf, double conf2,
                                  Rcpp::IntegerVector cumulate, Rcpp::Nullable<Rcpp::NumericVector> scaling,
                                  Rcpp::Nullable<Rcpp::NumericMatrix> exog, int nthreads, bool verbose) {
  arma::mat E;
  const VARResult var = fBootVARFromList_cpp(var_result, exog, E);
  const arma::mat* ep = exog_pointer(exog, E);
  const int N = static_cast<int>(y.n_cols);
  arma::uvec cumulate_list;
  const ScalingRequest req = fBootstrapMax_args(N, var_idx, cumulate, scaling, cumulate_list);
  const VARResult var_bc =
      corrected_var(y, var, nboot1, nboot, horizon, conf, conf2, "residual", ep, nthreads, verbose);
  const SVARBootResult result = fBootstrapMax_cpp(y, var_bc, nboot, horizon, var_idx - 1, conf, conf2,
                                                  cumulate_list, req.scale, req.k, req.size, ep, nthreads, verbose);
  return fSVARBootList_cpp(result, "bootmax", matrix_dims(N, horizon));
}

Rcpp::List fBootstrapUhlig(const arma::mat& y, const Rcpp::List& var_result, int nboot, int horizon, int idx,
                           double conf, double conf2, Rcpp::IntegerVector cumulate,
                           Rcpp::Nullable<Rcpp::NumericMatrix> exog, int nthreads, bool verbose) {
  arma::mat E;
  const VARResult var = fBootVARFromList_cpp(var_result, exog, E);
  const int N = static_cast<int>(y.n_cols);
  const arma::uvec cumulate_list = fBootstrapUhlig_args(N, idx, cumulate);
  const SVARBootResult result = fBootstrapUhlig_cpp(y, var, nboot, horizon, idx - 1, conf, conf2, cumulate_list,
                                                    exog_pointer(exog, E), nthreads, verbose);
  return fSVARBootList_cpp(result, "bootuhlig", matrix_dims(N, horizon));
}

Rcpp::List fBootstrapUhligCorrected(const arma::mat& y, const Rcpp::List& var_result, int nboot1, int nboot,
                                    int horizon, int idx, double conf, double conf2, Rcpp::IntegerVector cumulate,
                                    Rcpp::Nullable<Rcpp::NumericMatrix> exog, int nthreads, bool verbose) {
  arma::mat E;
  const VARResult var = fBootVARFromList_cpp(var_result, exog, E);
  const arma::mat* ep = exog_pointer(exog, E);
  const int N = static_cast<int>(y.n_cols);
  const arma::uvec cumulate_list = fBootstrapUhlig_args(N, idx, cumulate);
  const VARResult var_bc =
      corrected_var(y, var, nboot1, nboot, horizon, conf, conf2, "residual", ep, nthreads, verbose);
  const SVARBootResult result = fBootstrapUhlig_cpp(y, var_bc, nboot, horizon, idx - 1, conf, conf2,
                                                    cumulate_list, ep, nthreads, verbose);
  return fSVARBootList_cpp(result, "bootuhlig", matrix_dims(N, horizon));
}
