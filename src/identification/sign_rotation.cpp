/*
 * Searches for an impact matrix whose columns meet sign restrictions, with any fixed columns
 * first. fSignRotationPrep_cpp factorises the covariance and builds an orthonormal completion of
 * the fixed columns in SignRotScratch; it clears setup_done. The first fSignRotation_cpp call
 * after it builds the signed restriction rows from that basis and the Wold responses, then tries
 * to certify impact infeasibility. Later calls reuse those rows and only draw rotations, so Prep
 * must run again whenever the covariance, SIGN or Wold responses change.
 */
#include "identification/identification.h"
#include "core/solve.h"

#include <cmath>
#include <limits>
#include <stdexcept>

namespace {

const double kMaxDouble = std::numeric_limits<double>::max();

inline double dot(const double* a, const double* b, arma::uword n) {
  double s = 0.0;
  for (arma::uword i = 0; i < n; ++i) s += a[i] * b[i];
  return s;
}

// One modified Gram-Schmidt pass of x against the first m columns of V.
void orthogonalise(arma::vec& x, const arma::mat& V, arma::uword m) {
  // Each column of V must have unit length; every projection uses the already reduced x, so no
  // step reuses the original vector.
  for (arma::uword j = 0; j < m; ++j) {
    const double* v = V.colptr(j);
    const double t = dot(v, x.memptr(), x.n_elem);
    for (arma::uword r = 0; r < x.n_elem; ++r) x[r] -= t * v[r];
  }
}

// Throws invalid_argument. The slot count k plus the SIGN columns may not exceed N.
void validate_sign_setup(const arma::mat& SIGN, const arma::cube& wold, int sr_hor, int sr_rot, int k,
                         arma::uword N) {
  const char* invalid = "Invalid sign restrictions.";
  if (SIGN.n_rows != N) throw std::invalid_argument(invalid);
  if (k < 0 || static_cast<long long>(N) < k + static_cast<long long>(SIGN.n_cols))
    throw std::invalid_argument(invalid);
  if (sr_hor <= 0 || sr_rot <= 0) throw std::invalid_argument(invalid);
  if (!SIGN.is_finite()) throw std::invalid_argument(invalid);
  for (double s : SIGN)
    if (s != -1.0 && s != 0.0 && s != 1.0) throw std::invalid_argument(invalid);
  // The Wold cube is read only for horizons past impact, so with sr_hor = 1 its shape is not
  // checked.
  if (sr_hor != 1 && (wold.n_rows != N || wold.n_cols != N ||
                      wold.n_slices < static_cast<arma::uword>(sr_hor)))
    throw std::invalid_argument("Too few Wold horizons for the restrictions.");
}

// Restriction rows of every SIGN column from the responses of the free basis columns.
void build_restriction_rows(const arma::mat& SIGN, const arma::cube& wold, int sr_hor, int k,
                            SignRotScratch& S) {
  const arma::uword N = S.impact_basis.n_rows;
  const arma::uword n_free = N - k;
  const arma::uword m = SIGN.n_cols;
  // F holds the free basis columns. Column h * n_j + a of restriction_rows[j] is the a-th
  // restricted variable at horizon h, scaled by its sign. Its dot product with a rotation column q
  // is then the signed response to shock F q, positive when the restriction holds. The first n_j
  // columns are the impact rows.
  const arma::mat F = S.impact_basis.cols(k, N - 1);
  std::vector<std::vector<arma::uword>> restricted(m);
  for (arma::uword j = 0; j < m; ++j) {
    for (arma::uword r = 0; r < N; ++r)
      if (SIGN(r, j) != 0.0) restricted[j].push_back(r);
    S.restriction_counts[j] = static_cast<unsigned>(restricted[j].size());
    S.restriction_rows[j].set_size(n_free, restricted[j].size() * sr_hor);
  }
  arma::mat C = F;
  for (int h = 0; h < sr_hor; ++h) {
    // Horizon 0 uses F itself; later horizons map it through that Wold slice.
    if (h > 0) C = quorvex::slice_view(wold, h) * F;
    for (arma::uword j = 0; j < m; ++j) {
      const arma::uword n_j = restricted[j].size();
      for (arma::uword a = 0; a < n_j; ++a) {
        const arma::uword r = restricted[j][a];
        double* col = S.restriction_rows[j].colptr(h * n_j + a);
        for (arma::uword q = 0; q < n_free; ++q) col[q] = SIGN(r, j) * C(r, q);
      }
    }
  }
}

// A strictly positive combination of n_free + 1 signed impact responses of one SIGN column that sums
// to zero proves that no direction gives them all one strict sign. Tried for n_free <= 3 only.
bool certify_impact_infeasible(const SignRotScratch& S, arma::uword n_free) {
  // A false return means only that no proof was found, not that the restrictions are feasible.
  if (n_free < 1 || n_free > 3) return false;
  const arma::uword size = n_free + 1;
  for (std::size_t j = 0; j < S.restriction_rows.size(); ++j) {
    const arma::uword n_j = S.restriction_counts[j];
    if (n_j < size) continue;
    // Only the impact rows take part. Later horizons are never certified.
    arma::mat a = S.restriction_rows[j].cols(0, n_j - 1);
    bool usable = true;
    for (arma::uword i = 0; i < n_j && usable; ++i) {
      const double norm = arma::norm(a.col(i));
      // The negated comparisons also reject NaN and infinite norms.
      if (!(norm > 0.0) || !(norm <= kMaxDouble)) usable = false;
      else a.col(i) /= norm;
    }
    if (!usable) continue;
    std::vector<arma::uword> subset(size);
    for (arma::uword c = 0; c < size; ++c) subset[c] = c;
    // The row of ones forces sum y = 1, and the top rows force sum y_i a_i = 0. With every y_i
    // positive, a q giving all a_i·q > 0 would make that zero sum positive. Negating q rules out
    // an all-negative fit too.
    arma::mat M(size, size);
    arma::vec e(size, arma::fill::zeros), y;
    e[size - 1] = 1.0;
    // At most 64 subsets are tried. For n_j = 10 and n_free = 3 there are 210, so most go untried.
    for (int count = 0; count < 64; ++count) {
      for (arma::uword c = 0; c < size; ++c) {
        M.submat(0, c, n_free - 1, c) = a.col(subset[c]);
        M(n_free, c) = 1.0;
      }
      if (arma::rcond(M) > 1e-6 &&
          arma::solve(y, M, e, arma::solve_opts::fast + arma::solve_opts::no_approx) &&
          y.min() > 1e-8 && arma::abs(M * y - e).max() < 1e-12)
        return true;
      // next subset in lexicographic order
      arma::uword pos = size;
      while (pos > 0 && subset[pos - 1] == n_j - size + pos - 1) --pos;
      // Example with n_j = 5 and size 3: from {0,1,4}, pos stops at 2, and the subset becomes
      // {0,2,3}. pos reaches 0 only after {2,3,4}.
      if (pos == 0) break;
      ++subset[pos - 1];
      for (arma::uword c = pos; c < size; ++c) subset[c] = subset[c - 1] + 1;
    }
  }
  return false;
}

// Whether free basis column c can serve a SIGN column with restriction rows R over its first w columns;
// sets sign to the sign that makes its responses right.
inline bool column_fits(const arma::mat& R, arma::uword w, const double* q, arma::uword n_free,
                        double& sign) {
  // A zero product rules out neither sign, so an all-zero column is accepted with sign +1.
  bool positive_possible = true, negative_possible = true;
  for (arma::uword l = 0; l < w; ++l) {
    const double s = dot(R.colptr(l), q, n_free);
    // A non-finite response rejects the column.
    if (!(std::fabs(s) <= kMaxDouble)) return false;
    if (s < 0.0) {
      positive_possible = false;
      if (!negative_possible) return false;
    } else if (s > 0.0) {
      negative_possible = false;
      if (!positive_possible) return false;
    }
  }
  sign = positive_possible ? 1.0 : -1.0;
  return true;
}

// Greedy matching of the rotated free columns to the restricted shocks for the current rotation.
bool match_attempt(const arma::mat& SIGN, int sr_hor, arma::uword k, SignRotScratch& S) {
  const arma::uword N = S.impact_basis.n_rows;
  const arma::uword n_free = N - k;
  const arma::uword m = SIGN.n_cols;
  // Fixed columns keep the identity map and sign +1.
  for (arma::uword c = 0; c < N; ++c) {
    S.used[c] = 0;
    S.column_signs[c] = 1.0;
    S.column_map[c] = static_cast<unsigned>(c);
  }
  for (arma::uword j = 0; j < m; ++j) {
    const arma::uword t = k + j;
    const arma::uword n_j = S.restriction_counts[j];
    // In later-horizon mode the greedy pass tests impact rows only. The chosen column is checked
    // at later horizons afterwards.
    const arma::uword w = S.later_horizon_mode ? n_j : n_j * sr_hor;
    bool taken = false;
    // Each SIGN column takes the first unused fitting column in index order. Earlier SIGN columns
    // choose first, and a failure is not retried with another assignment.
    for (arma::uword c = k; c < N && !taken; ++c) {
      if (S.used[c]) continue;
      double sign = 1.0;
      // A SIGN column with no restrictions takes the first unused free column.
      if (w == 0 || column_fits(S.restriction_rows[j], w, S.rotation.colptr(c - k), n_free, sign)) {
        S.used[c] = 1;
        S.column_map[t] = static_cast<unsigned>(c);
        S.column_signs[t] = sign;
        taken = true;
      }
    }
    if (!taken) return false;
  }
  if (S.later_horizon_mode && sr_hor >= 2) {
    for (arma::uword j = 0; j < m; ++j) {
      const arma::uword t = k + j;
      const arma::uword n_j = S.restriction_counts[j];
      const arma::mat& R = S.restriction_rows[j];
      const double* q = S.rotation.colptr(S.column_map[t] - k);
      // Later horizons need strictly positive signed responses, unlike column_fits, which accepts
      // zeros.
      for (arma::uword l = n_j; l < n_j * sr_hor; ++l)
        if (!(dot(R.colptr(l), q, n_free) * S.column_signs[t] > 0.0)) return false;
    }
  }
  return true;
}

void assemble_impact(arma::uword k, arma::uword m, SignRotScratch& S, arma::mat& B) {
  const arma::uword N = S.impact_basis.n_rows;
  arma::uword next = k + m;
  // The m matched columns are used, so the n_free - m unused ones exactly fill positions k + m to
  // N - 1, in index order.
  for (arma::uword c = k; c < N; ++c)
    if (!S.used[c]) S.column_map[next++] = static_cast<unsigned>(c);
  // Column c - k here is F times rotation column c - k, the same vector column_fits tested.
  S.rotated_free = S.impact_basis.cols(k, N - 1) * S.rotation;
  B.set_size(N, N);
  if (k > 0) B.cols(0, k - 1) = S.impact_basis.cols(0, k - 1);
  for (arma::uword c = k; c < N; ++c)
    B.col(c) = S.column_signs[c] * S.rotated_free.col(S.column_map[c] - k);
}

}  // namespace

void fSignRotationPrep_cpp(const arma::mat& sigma, const arma::mat& Bfix, quorvex::RNG& rng,
                           SignRotScratch& S) {
  // Clearing setup_done makes the next fSignRotation_cpp call rebuild its rows from this basis.
  S.setup_done = false;
  S.impact_infeasible = false;
  const arma::uword N = sigma.n_rows;
  const arma::uword k = Bfix.n_cols;
  if (N == 0 || !sigma.is_square() || !sigma.is_finite() || k >= N ||
      (k >= 1 && (Bfix.n_rows != N || !Bfix.is_finite())))
    throw std::invalid_argument("Invalid covariance or fixed-column dimensions/values.");
  // On failure the factor is cleared before throwing.
  if (!arma::chol(S.chol_factor, sigma, "lower")) {
    S.chol_factor.reset();
    throw std::runtime_error("The reduced-form covariance matrix is not positive definite.");
  }
  // With no fixed columns the basis is the Cholesky factor itself.
  if (k == 0) {
    S.impact_basis = S.chol_factor;
    return;
  }
  arma::mat V(N, N);
  arma::vec x(N);
  for (arma::uword l = 0; l < k; ++l) {
    // Variables in very different units make the factor look singular before equilibration; an
    // approximate solution would not reproduce the fixed column, so it counts as none.
    bool approximate = false;
    // Solves L x = Bfix column l. An approximate solution is rejected, since it would not
    // reproduce the fixed column.
    if (!solve_equilibrated(x, S.chol_factor, Bfix.col(l), &approximate, SystemForm::lower_triangular) ||
        approximate)
      throw std::runtime_error("solve(): solution not found");
    // Collinear when the part left outside the earlier columns is rounding of the column's own norm.
    const double before = arma::norm(x);
    orthogonalise(x, V, l);
    const double g = arma::norm(x);
    // Example: a column whose norm is 1 before projection and 1e-13 after it counts as collinear.
    if (!(g > 0.0) || !(g <= kMaxDouble) || g < 1e-12 * before)
      throw std::runtime_error("Pre-determined impact columns are collinear.");
    V.col(l) = x / g;
  }
  for (arma::uword i = k; i < N; ++i) {
    // Each completing column gets up to 100 normal draws before the call throws.
    for (int draw = 1;; ++draw) {
      for (arma::uword r = 0; r < N; ++r) x[r] = rng.normal();
      orthogonalise(x, V, i);
      const double d = arma::norm(x);
      if (!(d <= kMaxDouble)) throw std::runtime_error("Failed to complete the fixed-column basis.");
      if (d > 0.0 && d >= 1e-10) {
        V.col(i) = x / d;
        break;
      }
      if (draw == 100) throw std::runtime_error("Failed to complete the fixed-column basis.");
    }
  }
  // V has orthonormal columns, so the basis times its transpose gives back sigma. Orthogonal
  // rotations, column permutations and sign flips of the free columns keep that, so every
  // assembled B has B B' = sigma.
  S.impact_basis = S.chol_factor * V;
}

bool fSignRotation_cpp(const arma::mat& SIGN, const arma::cube& wold, int sr_hor, int sr_rot, int k,
                       quorvex::RNG& rng, SignRotScratch& S, arma::mat& B, int& tries) {
  const arma::uword N = S.impact_basis.n_rows;
  // Validation, the restriction rows and the certificate run once per Prep.
  if (!S.setup_done) {
    validate_sign_setup(SIGN, wold, sr_hor, sr_rot, k, N);
    const arma::uword m = SIGN.n_cols;
    S.used.assign(N, 0);
    S.column_map.assign(N, 0);
    S.column_signs.assign(N, 1.0);
    S.restriction_counts.assign(m, 0);
    S.restriction_rows.resize(m);
    build_restriction_rows(SIGN, wold, sr_hor, k, S);
    S.impact_infeasible = certify_impact_infeasible(S, N - k);
    S.setup_done = true;
  }
  // A certified covariance returns at once with tries = 0 and an empty B.
  if (S.impact_infeasible) {
    B.reset();
    tries = 0;
    return false;
  }
  const arma::uword n_free = N - k;
  for (int attempt = 1; attempt <= sr_rot; ++attempt) {
    // Each attempt draws a fresh orthogonal matrix from rng, so tries reports the 1-based attempt
    // that matched.
    fGenerateQ_inplace(S.rotation, static_cast<unsigned>(n_free), rng);
    if (match_attempt(SIGN, sr_hor, k, S)) {
      assemble_impact(k, SIGN.n_cols, S, B);
      tries = attempt;
      return true;
    }
  }
  // After sr_rot failed attempts, B is empty and tries equals sr_rot.
  B.reset();
  tries = sr_rot;
  return false;
}
