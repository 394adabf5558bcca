/*
 * Builds the regressors of a nonlinear local projection in one of three layouts, inverts their
 * Gram matrix, solves for coefficients, and decides how far one Gram matrix can be shared.
 * fNLLPDesign_cpp reports the two shock-carrying columns through c1 and c2. nllp_gram_inverse_cpp
 * first tries a Cholesky factor of the equilibrated Gram matrix; otherwise it runs a column-scaled
 * QR and keeps its factors, and nllp_coefficients_cpp uses those factors whenever used_fallback is
 * set. nllp_gram_strategy_cpp compares the horizon sample bounds to choose one shared Gram matrix,
 * one per horizon, or one per group.
 */
#include "lp/lp.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Flags of the columns of X listed in common_cols (each counted once however often it is listed).
std::vector<unsigned char> common_flags(arma::uword k, const arma::uvec& common_cols) {
  std::vector<unsigned char> is_common(k, 0);
  for (arma::uword c : common_cols) is_common[c] = 1;
  return is_common;
}

}  // namespace

arma::uword fNLLPDesignColumns_cpp(arma::uword k, int specification, const arma::uvec& common_cols) {
  // Any layout other than 2 has an intercept plus k columns, with the shock column split in two,
  // so for k = 3 the result is 5.
  if (specification != 2) return k + 2;
  const std::vector<unsigned char> is_common = common_flags(k, common_cols);
  const arma::uword n_common = static_cast<arma::uword>(std::count(is_common.begin(), is_common.end(), 1));
  // Each state gets an intercept and the k - n_common interacted columns, and the common columns
  // appear once: k = 4 with one common column gives 2 * (3 + 1) + 1 = 9.
  return 2 * (k - n_common + 1) + n_common;
}

arma::mat fNLLPDesign_cpp(const arma::mat& X, int shock_col, int specification, const arma::vec& state,
                          const arma::uvec& common_cols, int& c1, int& c2) {
  const arma::uword T = X.n_rows;
  const arma::uword k = X.n_cols;
  const arma::uword s = static_cast<arma::uword>(shock_col);
  if (specification != 2) {
    arma::mat design(T, fNLLPDesignColumns_cpp(k, specification, common_cols));
    design.col(0).ones();
    arma::uword col = 1;
    for (arma::uword j = 0; j < k; ++j) {
      // c1 and c2 are written only here, so a shock_col outside 0..k-1 leaves the caller's values
      // as they were.
      if (j == s) {
        c1 = static_cast<int>(col);
        c2 = c1 + 1;
        // Layout 0 splits the shock into its positive part max(x, 0) and its negative part min(x,
        // 0); any other layout except 2 uses x and x cubed.
        if (specification == 0) {
          design.col(col) = arma::clamp(X.col(j), 0.0, arma::datum::inf);
          design.col(col + 1) = arma::clamp(X.col(j), -arma::datum::inf, 0.0);
        } else {
          design.col(col) = X.col(j);
          design.col(col + 1) = arma::pow(X.col(j), 3);
        }
        col += 2;
      } else {
        design.col(col++) = X.col(j);
      }
    }
    return design;
  }

  // State design: the interacted columns x_1..x_m are those not listed as common.
  const std::vector<unsigned char> is_common = common_flags(k, common_cols);
  std::vector<arma::uword> interacted, common;
  // Both lists keep the column order of X.
  for (arma::uword j = 0; j < k; ++j) (is_common[j] ? common : interacted).push_back(j);
  const arma::uword m = interacted.size();
  const arma::vec F = state;
  const arma::vec G = 1.0 - state;
  arma::mat design(T, fNLLPDesignColumns_cpp(k, specification, common_cols));
  // Layout for m = 2: F at 0, F times x at 1 and 2, G at 3, G times x at 4 and 5, and the common
  // columns from 6 = 2 * (m + 1).
  design.col(0) = F;
  design.col(m + 1) = G;
  for (arma::uword l = 0; l < m; ++l) {
    design.col(1 + l) = F % X.col(interacted[l]);
    design.col(m + 2 + l) = G % X.col(interacted[l]);
    // When the shock column is listed as common, c1 and c2 are not written.
    if (interacted[l] == s) {
      c1 = static_cast<int>(1 + l);
      c2 = static_cast<int>(m + 2 + l);
    }
  }
  for (arma::uword l = 0; l < common.size(); ++l) design.col(2 * (m + 1) + l) = X.col(common[l]);
  return design;
}

NLLPGramInverse nllp_gram_inverse_cpp(const arma::mat& Xd, const arma::mat& G) {
  NLLPGramInverse out;
  const arma::uword p = G.n_rows;

  // Cholesky path on the equilibrated Gram matrix (unit diagonal), so scale does not affect the test.
  const arma::vec d = G.diag();
  // The test for p > 0 comes first because min() of an empty diagonal would throw; the Cholesky
  // path also needs every diagonal entry to be positive and the whole matrix finite.
  if (p > 0 && G.is_finite() && d.min() > 0.0) {
    const arma::vec w = 1.0 / arma::sqrt(d);
    const arma::mat ww = w * w.t();
    const arma::mat Gs = G % ww;
    arma::mat L, L_inv;
    if (arma::chol(L, Gs, "lower") && arma::rcond(Gs) >= 1e-8 && arma::inv(L_inv, arma::trimatl(L))) {
      // The inverse of G is W Gs^-1 W with W = diag(w) and Gs^-1 = L^-T L^-1, so an elementwise
      // product with w w' undoes the scaling.
      out.inv = (L_inv.t() * L_inv) % ww;
      out.ok = true;
      return out;
    }
  }

  // Column-scaled QR with a singular-value rank test.
  out.used_fallback = true;
  const arma::uword n = Xd.n_rows;
  out.col_norms = arma::sqrt(arma::sum(arma::square(Xd), 0)).t();
  if (p == 0 || !out.col_norms.is_finite() || out.col_norms.min() <= 0.0) return out;
  const arma::mat Xs = Xd.each_row() / out.col_norms.t();
  arma::mat R;
  if (!arma::qr_econ(out.q, R, Xs)) return out;
  arma::vec sigma;
  if (!arma::svd(sigma, R)) return out;
  // The rank test is relative to the largest singular value: with n = 200 and p = 5, the smallest
  // must exceed 200 * 2^-52, about 4.4e-14, times the largest.
  if (sigma.n_elem < p ||
      sigma.min() <= static_cast<double>(std::max(n, p)) * sigma.max() * std::ldexp(1.0, -52))
    return out;
  if (!arma::inv(out.r_inv, arma::trimatu(R))) return out;
  // Undoes the column scaling: (Xd'Xd)^-1 = D^-1 R^-1 R^-T D^-1, where D holds the column norms.
  out.inv = (out.r_inv * out.r_inv.t()) / (out.col_norms * out.col_norms.t());
  out.ok = true;
  return out;
}

arma::mat nllp_coefficients_cpp(const NLLPGramInverse& gi, const arma::mat& Xd, const arma::mat& Yd) {
  // Without the fallback this uses the normal equations. The fallback path solves R C = Q'Y on the
  // scaled columns, then divides row i by the norm of column i.
  if (!gi.used_fallback) return gi.inv * (Xd.t() * Yd);
  arma::mat C = gi.r_inv * (gi.q.t() * Yd);
  C.each_col() /= gi.col_norms.col(0);
  return C;
}

NLLPGramStrategy nllp_gram_strategy_cpp(const LPSamples& samples) {
  const arma::uword n_h = samples.first.n_rows;
  const arma::uword n_y = samples.first.n_cols;
  if (n_h == 0 || n_y == 0) return NLLPGramStrategy::shared;
  bool outcomes_agree = true;
  for (arma::uword h = 0; h < n_h && outcomes_agree; ++h)
    for (arma::uword j = 1; j < n_y; ++j)
      if (samples.first(h, j) != samples.first(h, 0) || samples.last(h, j) != samples.last(h, 0)) {
        outcomes_agree = false;
        break;
      }
  // The outcomes share a sample only if, at every horizon, every outcome has the same first and
  // last rows as outcome 0.
  if (!outcomes_agree) return NLLPGramStrategy::per_group;
  const arma::ivec first = samples.first.col(0);
  const arma::ivec last = samples.last.col(0);
  // The first row is the same at every horizon. If the last row is also the same, one matrix
  // serves all horizons; otherwise each horizon needs its own. A first row that varies forces one
  // matrix per group.
  if (arma::all(first == first(0))) {
    if (arma::all(last == last(0))) return NLLPGramStrategy::shared;
    return NLLPGramStrategy::per_horizon;
  }
  return NLLPGramStrategy::per_group;
}
