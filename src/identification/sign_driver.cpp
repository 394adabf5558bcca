// The sign-restriction driver: argument checks, VAR and posterior set-up, the slot region, compaction of
// the accepted draws, the bands region and the result list. Everything that touches R happens here,
// outside the two regions.
#include "identification/identification.h"
#include "core/percentile.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <new>
#include <string>
#include <vector>

namespace {

const char* kImpactCertificate =
    "The impact sign restrictions cannot hold at the OLS estimate: no direction in the free columns "
    "satisfies them (linear-infeasibility certificate). With inference = 0 every draw shares this "
    "covariance, so more rotations cannot help.";

inline bool is_finite_scalar(double x) { return std::fabs(x) <= DBL_MAX; }

bool is_sign_pattern(const arma::mat& SIGN) {
  for (double s : SIGN)
    if (!(s == -1.0 || s == 0.0 || s == 1.0)) return false;  // NaN fails too
  return true;
}

// R copies of draws, allocated under unwind protection (their size grows with ndraws).
Rcpp::NumericVector r_array(const double* first, std::size_t n, Rcpp::IntegerVector dim) {
  Rcpp::NumericVector out = quorvex::protected_numeric(static_cast<double>(n));
  std::copy(first, first + n, out.begin());
  out.attr("dim") = dim;
  return out;
}

Rcpp::NumericVector r_cube(const arma::cube& c) {
  return r_array(c.memptr(), c.n_elem,
                 Rcpp::IntegerVector::create(static_cast<int>(c.n_rows), static_cast<int>(c.n_cols),
                                             static_cast<int>(c.n_slices)));
}

Rcpp::NumericVector r_column_matrix(const std::vector<double>& x, std::size_t n) {
  return r_array(x.data(), n, Rcpp::IntegerVector::create(static_cast<int>(n), 1));
}

// Operations of one rotation try on n_free free columns: n_free^2 normal draws, two Gram-Schmidt passes
// and the sign checks (about 0.3 us for three free columns on one core).
double rotation_work(double n_free) { return n_free * n_free * (30.0 + 4.0 * n_free); }

// Slots from which one is run ahead to size the team: when no team starts, that run adds up to one
// slot's time to the call, at most an eighth so.
const int kSlotsForTrialRun = 8;

// Operations of the slot region. A slot draws parameters, with responses up to the last horizon
// (draw_work each), and tries up to sr_rot rotations (try_work each) on each of up to max_post_draws
// draws; how many it needs depends on how often the restrictions hold. So slot 0 is run ahead on the
// calling thread and every slot counted as spending what it spends. The run stops once its rotations,
// in every slot, would be worth a team; a run that stops so counts every rotation a slot may try.
double slot_region_work(const SRWorkerBlock& block, int nthreads, double draw_work, double try_work) {
  const double slots = block.ndraws;
  const double short_of_team = quorvex::kTeamWork - slots * draw_work;
  if (quorvex::thread_count(nthreads, block.ndraws) < 2 || block.ndraws < kSlotsForTrialRun ||
      !(short_of_team > 0.0) || !(try_work > 0.0))
    return slots * draw_work;
  const double enough = std::ceil(short_of_team / (slots * try_work));
  SRWorkerBlock trial = block;
  trial.ndraws = 1;
  trial.weighting = false;
  trial.sr_rot = static_cast<int>(std::min(static_cast<double>(block.sr_rot), enough));
  trial.max_post_draws =
      static_cast<int>(std::min(static_cast<double>(block.max_post_draws), std::ceil(enough / trial.sr_rot)));
  std::vector<double> weights(1, 1.0);
  std::vector<long long> tries(1, 0);
  std::vector<unsigned char> accepted(1, 0), failed(1, 0);
  std::vector<std::string> errors(1);
  trial.weight_store = &weights;
  trial.tries_store = &tries;
  trial.accepted = &accepted;
  trial.failed = &failed;
  trial.errors = &errors;
  trial.rotations_tried = trial.param_draws = trial.ruled_out = 0;
  // In a region of one thread, as every slot runs, and into slot 0 of the stores, which the slot
  // region writes again when it accepts that slot (only accepted slots are read).
#pragma omp parallel num_threads(1)
  fSR_worker(trial);
  if (failed[0]) return slots * draw_work;
  const bool stopped = trial.sr_rot < block.sr_rot || trial.max_post_draws < block.max_post_draws;
  if (!accepted[0] && stopped)
    return slots * block.max_post_draws * (draw_work + block.sr_rot * try_work);
  return slots * (static_cast<double>(trial.param_draws) * draw_work +
                  static_cast<double>(trial.rotations_tried) * try_work);
}

}  // namespace

bool is_symmetric_for_chol(const arma::mat& S) {
  const double tol = 10000.0 * std::numeric_limits<double>::epsilon();
  for (arma::uword j = 0; j < S.n_cols; ++j)
    for (arma::uword i = 0; i < j; ++i) {
      const double a = S(i, j), b = S(j, i);
      if (!(std::fabs(a - b) <= tol * std::max(1.0, std::max(std::fabs(a), std::fabs(b))))) return false;
    }
  return true;
}

Rcpp::List fSR_cpp(const arma::mat& y, int p, int c, const arma::mat& SIGN, int nsteps, int ndraws,
                   int sr_hor, int sr_rot, int max_post_draws, double conf, int inference,
                   Rcpp::Nullable<Rcpp::NumericMatrix> Bfix,
                   Rcpp::Nullable<Rcpp::NumericVector> narr_sign_shock,
                   Rcpp::Nullable<Rcpp::NumericVector> narr_sign_period,
                   Rcpp::Nullable<Rcpp::NumericVector> narr_sign_sign,
                   Rcpp::Nullable<Rcpp::NumericVector> narr_dom_shock,
                   Rcpp::Nullable<Rcpp::NumericVector> narr_dom_period,
                   Rcpp::Nullable<Rcpp::NumericVector> narr_dom_var, int n_mc, bool narr_draw_resid,
                   bool return_draws, Rcpp::Nullable<Rcpp::NumericMatrix> exog, int nthreads, int seed,
                   bool verbose, Rcpp::Nullable<Rcpp::NumericVector> bands_conf,
                   Rcpp::Nullable<Rcpp::List> fitted_var) {
  // ---- argument checks, in the documented order ----
  if (nsteps < 1) Rcpp::stop("nsteps must be at least 1.");
  if (ndraws < 1) Rcpp::stop("ndraws must be at least 1.");
  if (sr_hor < 1) Rcpp::stop("sr_hor must be at least 1.");
  if (sr_rot < 1) Rcpp::stop("sr_rot must be at least 1.");
  if (max_post_draws < 1) Rcpp::stop("max_post_draws must be at least 1.");
  if (conf <= 0.0 || conf >= 100.0) Rcpp::stop("conf must lie strictly between 0 and 100.");
  if (inference != 0 && inference != 1) Rcpp::stop("inference must be 0 or 1.");
  const long long T = y.n_rows;
  const long long N = y.n_cols;
  if (p < 1 || (c != 0 && c != 1) || N < 1 || T <= p)
    Rcpp::stop("Invalid VAR dimensions, lag order or intercept.");
  if (!is_finite_scalar(conf)) Rcpp::stop("conf must be finite.");
  if (!is_sign_pattern(SIGN)) Rcpp::stop("SIGN must contain only -1, 0 or 1.");
  std::vector<double> levels;
  if (bands_conf.isNull()) {
    levels.push_back(conf);
  } else {
    const Rcpp::NumericVector b(bands_conf.get());
    levels.assign(b.begin(), b.end());
  }
  if (levels.empty()) Rcpp::stop("Invalid band coverage levels.");
  for (double l : levels)
    if (!is_finite_scalar(l) || l <= 0.0 || l >= 100.0) Rcpp::stop("Invalid band coverage levels.");
  if (levels[0] != conf) Rcpp::stop("The first bands_conf level must equal conf.");
  if (!y.is_finite()) Rcpp::stop("y contains non-finite values.");
  if (static_cast<long long>(SIGN.n_rows) != N) Rcpp::stop("SIGN must have one row per variable.");

  const bool has_exog = exog.isNotNull();
  arma::mat E;
  if (has_exog) E = Rcpp::as<arma::mat>(exog.get());
  arma::mat fixed;
  if (Bfix.isNotNull()) fixed = Rcpp::as<arma::mat>(Bfix.get());
  const long long k = fixed.n_cols;
  if (k > 0 && static_cast<long long>(fixed.n_rows) != N) Rcpp::stop("Bfix must have one row per variable.");
  if (static_cast<long long>(SIGN.n_cols) != N - k)
    Rcpp::stop("SIGN must have N - ncol(Bfix) = %d columns, but has %d.", static_cast<int>(N - k),
               static_cast<int>(SIGN.n_cols));
  if (has_exog && (static_cast<long long>(E.n_rows) != T || !E.is_finite()))
    Rcpp::stop("exog must be finite and have nrow(y) rows.");
  const long long n_exog = E.n_cols;
  const long long K = c + N * p + n_exog;
  if (!(T - p > K)) Rcpp::stop("Too few observations for the VAR coefficients.");

  // ---- VAR estimate ----
  VARResult var;
  if (fitted_var.isNotNull()) {
    const Rcpp::List fv(fitted_var.get());
    var.beta = Rcpp::as<arma::mat>(fv["beta"]);
    var.residuals = Rcpp::as<arma::mat>(fv["residuals"]);
    var.sigma = Rcpp::as<arma::mat>(fv["sigma"]);
    var.p = p;
    var.c = c;
    var.n_exog = static_cast<int>(n_exog);
    var.full_rank = true;
    const bool shapes = static_cast<long long>(var.beta.n_rows) == K &&
                        static_cast<long long>(var.beta.n_cols) == N &&
                        static_cast<long long>(var.residuals.n_rows) == T - p &&
                        static_cast<long long>(var.residuals.n_cols) == N &&
                        static_cast<long long>(var.sigma.n_rows) == N &&
                        static_cast<long long>(var.sigma.n_cols) == N;
    if (!shapes || !var.beta.is_finite() || !var.residuals.is_finite() || !var.sigma.is_finite())
      Rcpp::stop("fitted_var has incompatible dimensions or non-finite values.");
    // The slots factorise sigma; an asymmetric one would make the factorisation warn from a worker.
    if (!is_symmetric_for_chol(var.sigma)) Rcpp::stop("fitted_var$sigma must be symmetric.");
  } else {
    var = fVAR_cpp(y, p, c, has_exog ? &E : nullptr);
  }

  arma::mat Y, X;
  fVARDesign_cpp(y, p, c, E, Y, X);
  NIWPosterior posterior;
  if (inference == 1) {
    const arma::mat XtX = X.t() * X;
    posterior = fNIWPosteriorPrep_cpp(var.beta, var.sigma, XtX, static_cast<int>(X.n_rows));
  }

  const NarrativeRestrictions narrative =
      fNarrativeFromR_cpp(narr_sign_shock, narr_sign_period, narr_sign_sign, narr_dom_shock, narr_dom_period,
                          narr_dom_var, static_cast<unsigned>(N), static_cast<unsigned>(T - p));
  const bool weighting = n_mc > 0 && narrative.active;

  // ---- sizes, before anything of these sizes is allocated ----
  const double NN = static_cast<double>(N) * static_cast<double>(N);
  const double last_horizon = std::max(nsteps, sr_hor);
  if (static_cast<double>(nsteps) * NN > 2147483647.0 || last_horizon * NN > 2147483647.0)
    Rcpp::stop("Requested horizon exceeds the matrix dimension limit.");
  const double store_limit = 4294967295.0;
  if (static_cast<double>(nsteps) * NN * ndraws > store_limit ||
      static_cast<double>(K) * static_cast<double>(N) * ndraws > store_limit)
    Rcpp::stop("ndraws is too large for the per-draw stores: nsteps * N^2 * ndraws and "
               "(c + N*p + ncol(exog)) * N * ndraws must not exceed 4294967295.");

  arma::cube point_wold;
  if (inference == 0) {
    point_wold = fWoldIRF_cpp(var, static_cast<int>(last_horizon) - 1);
    quorvex::RNG rng(static_cast<std::uint64_t>(static_cast<std::int64_t>(seed)));
    SignRotScratch scratch;
    arma::mat B;
    int tries = 0;
    try {
      fSignRotationPrep_cpp(var.sigma, fixed, rng, scratch);
      fSignRotation_cpp(SIGN, point_wold, sr_hor, 1, static_cast<int>(k), rng, scratch, B, tries);
    } catch (const std::exception& e) {
      Rcpp::stop(std::string(e.what()));
    }
    if (scratch.impact_infeasible) Rcpp::stop(kImpactCertificate);
  }

  // ---- per-draw stores ----
  const int Ni = static_cast<int>(N);
  const std::size_t Esz = static_cast<std::size_t>(nsteps) * N * N;
  // Unfilled: an accepted slot writes its blocks in full, and only accepted blocks are ever read. With
  // return_draws the response stores are R vectors, which become the returned draws when every slot is
  // accepted; without, they are scratch of this call, kept out of R's heap, where two blocks of this
  // size bring on R's collector at nearly every call, and made of whole huge pages, whose first writes
  // in the region fault once per 2 MB.
  const double store_size = static_cast<double>(Esz) * ndraws;
  Rcpp::NumericVector ir_store_r, vd_store_r;
  quorvex::HugePageBlock<double> ir_scratch, vd_scratch;
  double* ir_store;
  double* vd_store;
  if (return_draws) {
    ir_store_r = quorvex::protected_unfilled_numeric(store_size);
    vd_store_r = quorvex::protected_unfilled_numeric(store_size);
    ir_store = ir_store_r.begin();
    vd_store = vd_store_r.begin();
  } else {
    ir_store = quorvex::huge_page_block_data(ir_scratch, Esz * static_cast<std::size_t>(ndraws));
    vd_store = quorvex::huge_page_block_data(vd_scratch, Esz * static_cast<std::size_t>(ndraws));
  }
  arma::cube impact_store(N, N, ndraws, arma::fill::none);
  Rcpp::NumericVector coef_r = quorvex::protected_unfilled_numeric(static_cast<double>(K) * N * ndraws);
  arma::cube coef_store(coef_r.begin(), K, N, ndraws, false, true);
  std::vector<double> weights(ndraws, 1.0);
  std::vector<long long> tries(ndraws, 0);
  std::vector<unsigned char> accepted(ndraws, 0), failed(ndraws, 0);
  std::vector<std::string> errors(ndraws);

  SRWorkerBlock block;
  block.p = p;
  block.c = c;
  block.SIGN = &SIGN;
  block.nsteps = nsteps;
  block.ndraws = ndraws;
  block.sr_hor = sr_hor;
  block.Bfix = &fixed;
  block.var = &var;
  block.Y = &Y;
  block.X = &X;
  block.posterior = &posterior;
  block.narrative = &narrative;
  block.weighting = weighting;
  block.point_wold = &point_wold;
  block.sr_rot = sr_rot;
  block.max_post_draws = max_post_draws;
  block.inference = inference;
  block.n_mc = n_mc;
  block.seed = seed;
  block.k = static_cast<int>(k);
  block.narr_draw_resid = narr_draw_resid;
  block.ir_store = ir_store;
  block.vd_store = vd_store;
  block.impact_store = &impact_store;
  block.coef_store = &coef_store;
  block.weight_store = &weights;
  block.tries_store = &tries;
  block.accepted = &accepted;
  block.failed = &failed;
  block.errors = &errors;

  const quorvex::Team team = quorvex::team_for(
      nthreads, ndraws,
      slot_region_work(block, nthreads, NN * static_cast<double>(K) * (1.0 + last_horizon),
                       rotation_work(static_cast<double>(N - k))));
  if (verbose) Rprintf("Using %d thread(s) for sign-restriction draws...\n", team.used());
#pragma omp parallel num_threads(team.threads) if(team.active)
  fSR_worker(block);

  // ---- accepted slots, failures ----
  std::vector<int> accepted_slots;
  int n_errors = 0;
  std::string first_error;
  for (int s = 0; s < ndraws; ++s) {
    if (accepted[s]) accepted_slots.push_back(s);
    if (failed[s]) {
      if (n_errors == 0) first_error = errors[s];
      ++n_errors;
    }
  }
  const int n_acc = static_cast<int>(accepted_slots.size());
  if (n_acc == 0) {
    if (n_errors > 0)
      Rcpp::stop("No accepted draw; %d slots failed numerically. First error: %s", n_errors, first_error);
    if (block.ruled_out > 0)
      Rcpp::stop("No draw satisfied the restrictions. %.0f of %.0f parameter draws were certified "
                 "infeasible at impact: for those covariances no direction in the free columns "
                 "satisfies the sign pattern, and raising sr_rot cannot help them.",
                 static_cast<double>(block.ruled_out), static_cast<double>(block.param_draws));
    Rcpp::stop("No draw satisfied the restrictions. Loosen them, or raise sr_rot / max_post_draws.");
  }

  // Move the accepted draws to the front, in slot order (s >= i, so nothing still needed is lost).
  if (n_acc < ndraws) {
    double* ir = ir_store;
    double* vd = vd_store;
    for (int i = 0; i < n_acc; ++i) {
      const int s = accepted_slots[i];
      if (s == i) continue;
      std::copy(ir + Esz * s, ir + Esz * (s + 1), ir + Esz * i);
      std::copy(vd + Esz * s, vd + Esz * (s + 1), vd + Esz * i);
      std::copy(impact_store.slice_memptr(s), impact_store.slice_memptr(s) + N * N,
                impact_store.slice_memptr(i));
      std::copy(coef_store.slice_memptr(s), coef_store.slice_memptr(s) + K * N,
                coef_store.slice_memptr(i));
      weights[i] = weights[s];
      tries[i] = tries[s];
    }
  }

  // ---- medians and bands ----
  SRBandsBlock bands;
  bands.ir_store = ir_store;
  bands.vd_store = vd_store;
  bands.E = Esz;
  bands.n_acc = n_acc;
  bands.levels = levels;
  bands.weighted = weighting;
  bands.weights = weights.data();
  bands.ir_med.set_size(N, N, nsteps);
  bands.vd_med.set_size(N, N, nsteps);
  for (std::size_t l = 0; l < levels.size(); ++l) {
    bands.ir_lower.emplace_back(N, N, nsteps);
    bands.ir_upper.emplace_back(N, N, nsteps);
    bands.vd_lower.emplace_back(N, N, nsteps);
    bands.vd_upper.emplace_back(N, N, nsteps);
  }
  // Each response and variance-share element selects among its accepted draws once per band.
  const quorvex::Team band_team = quorvex::team_for(
      nthreads, static_cast<long long>(Esz),
      2.0 * quorvex::kSelectionWork * static_cast<double>(Esz) * static_cast<double>(n_acc) *
          static_cast<double>(2 * levels.size() + 1));
  bands.thread_failed.assign(band_team.threads, 0);
  // The median impact matrix and its nearest draw are found by one thread of the bands region while
  // the others start on the bands; it then joins them.
  const arma::cube Ball = impact_store.head_slices(n_acc);
  arma::mat Bmed;
  arma::uword fp = 0;
  bool median_failed = false;
#pragma omp parallel num_threads(band_team.threads) if(band_team.active)
  {
#pragma omp single nowait
    {
      try {
        Bmed = fMedianImpact_cpp(Ball);
        fp = fMedianTargetDraw_cpp(Ball, Bmed);
      } catch (...) {
        median_failed = true;
      }
    }
    fSRBands_worker(bands);
  }
  for (unsigned char f : bands.thread_failed)
    if (f) throw std::bad_alloc();
  if (median_failed) throw std::bad_alloc();
  const double rotations = static_cast<double>(block.rotations_tried);
  const double accept_rate = n_acc / rotations;
  if (verbose)
    Rprintf("Accepted %d of %d slots; %.0f rotations tried (acceptance %.3f%%).\n", n_acc, ndraws,
            rotations, 100.0 * accept_rate);

  // ---- result ----
  const Rcpp::IntegerVector response_dim = Rcpp::IntegerVector::create(Ni, Ni, nsteps);
  Rcpp::List level_bands(levels.size());
  for (std::size_t l = 0; l < levels.size(); ++l)
    level_bands[l] = Rcpp::List::create(
        Rcpp::Named("IRinf") = r_cube(bands.ir_lower[l]), Rcpp::Named("IRsup") = r_cube(bands.ir_upper[l]),
        Rcpp::Named("VDinf") = r_cube(bands.vd_lower[l]), Rcpp::Named("VDsup") = r_cube(bands.vd_upper[l]));

  // Tries per accepted slot: integers unless max_post_draws * sr_rot can pass the integer range.
  // Held by a protecting handle until the list takes it: later allocations may run the collector.
  Rcpp::RObject n_tried;
  if (static_cast<double>(max_post_draws) * sr_rot > 2147483647.0) {
    std::vector<double> t(tries.begin(), tries.begin() + n_acc);
    n_tried = r_column_matrix(t, n_acc);
  } else {
    Rcpp::IntegerMatrix t(n_acc, 1);
    for (int i = 0; i < n_acc; ++i) t[i] = static_cast<int>(tries[i]);
    n_tried = t;
  }

  std::vector<std::string> names = {
      "IRmed", "IRinf", "IRsup", "VDmed", "VDinf", "VDsup", "Ball", "beta_all", "Bmed", "Bfp",
      "IRfp", "VDfp", "fp_index", "weights", "n_tried", "accept_rate", "ndraws_tried",
      "n_param_draws", "n_ruled_out", "n_failed", "n_errors", "first_error", "bands", "var"};
  if (return_draws) {
    names.push_back("IRall");
    names.push_back("VDall");
  }
  Rcpp::List out(names.size());
  out[0] = r_cube(bands.ir_med);
  out[1] = r_cube(bands.ir_lower[0]);
  out[2] = r_cube(bands.ir_upper[0]);
  out[3] = r_cube(bands.vd_med);
  out[4] = r_cube(bands.vd_lower[0]);
  out[5] = r_cube(bands.vd_upper[0]);
  out[6] = r_cube(Ball);
  const Rcpp::IntegerVector coef_dim = Rcpp::IntegerVector::create(static_cast<int>(K), Ni, n_acc);
  if (n_acc == ndraws) {
    coef_r.attr("dim") = coef_dim;
    out[7] = coef_r;
  } else {
    out[7] = r_array(coef_store.memptr(), coef_store.n_rows * coef_store.n_cols * static_cast<std::size_t>(n_acc),
                     coef_dim);
  }
  out[8] = Bmed;
  out[9] = arma::mat(Ball.slice(fp));
  out[10] = r_array(ir_store + Esz * fp, Esz, response_dim);
  out[11] = r_array(vd_store + Esz * fp, Esz, response_dim);
  out[12] = static_cast<int>(fp) + 1;
  out[13] = r_column_matrix(weights, n_acc);
  out[14] = n_tried;
  out[15] = accept_rate;
  out[16] = rotations;
  out[17] = static_cast<double>(block.param_draws);
  out[18] = static_cast<double>(block.ruled_out);
  out[19] = ndraws - n_acc;
  out[20] = n_errors;
  out[21] = first_error;
  out[22] = level_bands;
  out[23] = fVARResultToList(var);
  if (return_draws) {
    const Rcpp::IntegerVector draws_dim = Rcpp::IntegerVector::create(Ni, Ni, nsteps, n_acc);
    if (n_acc == ndraws) {
      Rcpp::NumericVector ir_all(ir_store_r), vd_all(vd_store_r);
      ir_all.attr("dim") = draws_dim;
      vd_all.attr("dim") = draws_dim;
      out[24] = ir_all;
      out[25] = vd_all;
    } else {
      out[24] = r_array(ir_store, Esz * n_acc, draws_dim);
      out[25] = r_array(vd_store, Esz * n_acc, draws_dim);
    }
  }
  out.attr("names") = Rcpp::wrap(names);
  return out;
}
