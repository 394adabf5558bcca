// Slot worker of the sign-restriction driver: the body of its first parallel region.
#include "identification/identification.h"
#include "decomposition/decomposition.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>

namespace {

// Working objects of one thread, reused for all its slots. Constructing them allocates nothing; every
// allocation happens under a slot's handler.
struct ThreadWork {
  // The rotation scratch is prepared again for each parameter draw and reused across the thread's
  // slots.
  SignRotScratch rotation;
  NIWScratch niw;
  NarrativeScratch narrative;
  arma::cube wold;
  arma::mat accumulator, B, B_draw, sigma_draw, factor, U, mc_draws;
  arma::vec share_largest;
  // These are the thread's own totals; they are added to the block's totals once, under the
  // critical section.
  long long tries = 0, param_draws = 0, ruled_out = 0;
};

// Responses (slice h = Wold slice h x B) and forecast-error variance shares of B, written into the
// slot's store columns. False when any value is not finite.
bool responses_and_shares(const arma::cube& wold, const arma::mat& B, int nsteps, double* ir, double* vd,
                          arma::mat& accumulator, arma::vec& largest) {
  const arma::uword N = B.n_rows;
  const arma::uword nn = N * N;
  bool finite = true;
  for (int h = 0; h < nsteps; ++h) {
    // The matrix aliases the store memory at ir + N N h with strict size, so the product is
    // written straight into slot memory as N x N block h.
    arma::mat response(ir + nn * h, N, N, false, true);
    response = quorvex::slice_view(wold, h) * B;
    finite = finite && response.is_finite();
  }
  // A negative nsteps is treated as zero horizons.
  const arma::uword n_horizons = static_cast<arma::uword>(std::max(nsteps, 0));
  fVarianceShares_cpp(ir, N, n_horizons, vd, accumulator, largest);
  for (arma::uword e = 0; e < nn * n_horizons; ++e) finite = finite && std::isfinite(vd[e]);
  return finite;
}

void run_slot(SRWorkerBlock& b, int s, ThreadWork& w) {
  // The seed depends only on the block seed and the slot index, with 64-bit wraparound, so a
  // slot's draws do not depend on which thread runs it. Seed 1, slot 2 gives 1000003 + 15838 + 1 =
  // 1015842.
  const std::uint64_t seed = static_cast<std::uint64_t>(static_cast<std::int64_t>(b.seed)) * 1000003ULL +
                             7919ULL * static_cast<std::uint64_t>(s) + 1ULL;
  quorvex::RNG rng(seed);
  w.B_draw = b.var->beta;
  w.sigma_draw = b.var->sigma;
  const arma::cube* wold = b.point_wold;
  bool found = false;
  // At most max_post_draws parameter draws are made; the loop stops at the first draw with an
  // accepted rotation that passes the narrative check.
  for (int draw = 0; draw < b.max_post_draws && !found; ++draw) {
    if (b.inference == 1) {
      fNIWPosteriorDraw_cpp(*b.posterior, rng, w.niw, w.factor, w.sigma_draw, w.B_draw);
      // Only sr_hor - 1 horizons are computed here, enough for the restrictions; the loop below
      // extends this when the responses need more.
      fWoldIRF_into_cpp(w.B_draw, b.c, b.p, b.sr_hor - 1, w.wold);
      wold = &w.wold;
    }
    fSignRotationPrep_cpp(w.sigma_draw, *b.Bfix, rng, w.rotation);
    int tries = 0;
    const bool rotated =
        fSignRotation_cpp(*b.SIGN, *wold, b.sr_hor, b.sr_rot, b.k, rng, w.rotation, w.B, tries);
    w.tries += tries;
    w.param_draws += 1;
    (*b.tries_store)[s] += tries;
    if (w.rotation.impact_infeasible) w.ruled_out += 1;
    if (!rotated) continue;
    if (b.narrative->active) {
      const arma::mat* U = &b.var->residuals;
      if (b.inference == 1 && b.narr_draw_resid) {
        // With narr_draw_resid, the residuals are recomputed from the drawn coefficients instead
        // of the point estimate's.
        w.U = *b.Y - *b.X * w.B_draw;
        U = &w.U;
      }
      if (!fNarrativeCheck_cpp(w.B, *U, *b.narrative, w.narrative)) continue;
    }
    found = true;
  }
  if (!found) return;

  // Under inference 1, wold already points at w.wold, so recomputing it to nsteps - 1 also updates
  // what the responses read.
  if (b.inference == 1 && b.sr_hor < b.nsteps) fWoldIRF_into_cpp(w.B_draw, b.c, b.p, b.nsteps - 1, w.wold);
  // Each slot owns E = nsteps N N values starting at offset E s, so slots never write over each
  // other.
  const std::size_t E = static_cast<std::size_t>(b.nsteps) * w.B.n_elem;
  double* ir = b.ir_store + E * s;
  double* vd = b.vd_store + E * s;
  if (!w.B.is_finite() || !responses_and_shares(*wold, w.B, b.nsteps, ir, vd, w.accumulator, w.share_largest))
    throw std::runtime_error("The accepted impact matrix, its responses or variance shares are not finite.");
  std::copy(w.B.begin(), w.B.end(), b.impact_store->slice_memptr(s));
  std::copy(w.B_draw.begin(), w.B_draw.end(), b.coef_store->slice_memptr(s));
  if (b.weighting)
    (*b.weight_store)[s] = fNarrativeWeight_cpp(w.B, *b.narrative, b.n_mc, rng, w.mc_draws);
  (*b.accepted)[s] = 1;
}

// The message assignment may allocate, so it sits in its own try block; an exception must not
// escape the parallel loop.
void record_failure(SRWorkerBlock& b, int s, const char* message) {
  (*b.accepted)[s] = 0;
  (*b.failed)[s] = 1;
  try {
    (*b.errors)[s] = message;
  } catch (...) {
  }
}

}  // namespace

void fSR_worker(SRWorkerBlock& b) {
  ThreadWork w;
#pragma omp for schedule(dynamic, 1)
  for (int s = 0; s < b.ndraws; ++s) {
    // Any exception from a slot is caught and recorded for that slot only, and the loop continues
    // with the next slot.
    try {
      run_slot(b, s, w);
    } catch (const std::exception& e) {
      record_failure(b, s, e.what());
    } catch (...) {
      record_failure(b, s, "Unknown numerical error");
    }
  }
#pragma omp critical
  {
    // Each thread adds its totals exactly once, after its last slot.
    b.rotations_tried += w.tries;
    b.param_draws += w.param_draws;
    b.ruled_out += w.ruled_out;
  }
}
