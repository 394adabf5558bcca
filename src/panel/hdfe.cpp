#include "panel/panel.h"
#include "core/core.h"
#include "lp/lp.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {

constexpr int kMaxPasses = 10000;
constexpr double kPassTolerance = 1e-8;
// After passes that stop short of rounding, a regressor left with at most this share of what the first
// pass left of it is absorbed: the passes' error, which follows that first remainder.
constexpr double kAbsorbedShare = 1e-6;

// One sweep of one column; adds the squared change to *change.
void sweep_column(double* x, arma::uword n, const HDFEGroups& groups, std::vector<double>& sums, double* change) {
  const unsigned* level = groups.level.data();
  const double* count = groups.count.data();
  const size_t L = groups.count.size();
  sums.assign(L, 0.0);
  double* mean = sums.data();
  for (arma::uword i = 0; i < n; ++i) mean[level[i]] += x[i];
  double c = 0.0;
  for (size_t g = 0; g < L; ++g) {
    if (count[g] > 0.0) {
      mean[g] /= count[g];
      c += count[g] * mean[g] * mean[g];
    }
  }
  *change += c;
  for (arma::uword i = 0; i < n; ++i) x[i] -= mean[level[i]];
}

// A run of consecutive rows of one level.
struct LevelRun {
  arma::uword first, end;
  unsigned level;
};

// What one pass did to all columns: the Frobenius norms of its change and of M as it left it.
struct PassNorms {
  double change, norm;
};

// One pass over every dimension and column. All columns
// are swept together, row by row, so that each dimension's levels are read once per sweep rather than
// once per column, and the loop that removes one dimension's means also sums the next dimension's. Every
// mean still sums its rows in order, and the squared changes and norms are added up afterwards in the
// order of sweeping one column after the other, so that the result and the stopping decision are those
// of sweep_column applied column by column. `runs` are the first dimension's single runs, if any.
PassNorms demean_pass(arma::mat& M, const std::vector<HDFEGroups>& groups, const std::vector<LevelRun>& runs,
                      std::vector<double>& sums, std::vector<double>& partial, HDFEPassRecord* last) {
  const arma::uword n = M.n_rows;
  const arma::uword p = M.n_cols;
  const size_t K = groups.size();
  // partial[j * (K + 1) + d]: squared change of column j in dimension d; [.. + K]: its squared norm.
  partial.assign(p * (K + 1), 0.0);
  std::vector<double*> column(p);
  for (arma::uword j = 0; j < p; ++j) column[j] = M.colptr(j);
  // The means of dimension d, level g, are sums[offset[d] + g * p .. + p - 1].
  std::vector<size_t> offset(K + 1, 0);
  for (size_t d = 0; d < K; ++d) offset[d + 1] = offset[d] + groups[d].count.size() * p;
  sums.assign(offset[K], 0.0);

  // Removes dimension d's means from rows first .. end - 1 and adds the results to the next
  // dimension's sums, or after the last dimension to the columns' squared norms.
  auto remove_means = [&](size_t d, arma::uword first, arma::uword end) {
    const unsigned* level = groups[d].level.data();
    const double* mean = sums.data() + offset[d];
    if (d + 1 < K) {
      const unsigned* next_level = groups[d + 1].level.data();
      double* next = sums.data() + offset[d + 1];
      for (arma::uword i = first; i < end; ++i) {
        const double* m = mean + static_cast<size_t>(level[i]) * p;
        double* s = next + static_cast<size_t>(next_level[i]) * p;
        for (arma::uword j = 0; j < p; ++j) {
          column[j][i] -= m[j];
          s[j] += column[j][i];
        }
      }
    } else {
      for (arma::uword i = first; i < end; ++i) {
        const double* m = mean + static_cast<size_t>(level[i]) * p;
        for (arma::uword j = 0; j < p; ++j) {
          column[j][i] -= m[j];
          partial[j * (K + 1) + K] += column[j][i] * column[j][i];
        }
      }
    }
  };
  // Dimension d's means from its sums, and their squared changes summed in level order.
  auto finish_means = [&](size_t d, bool divide) {
    const double* count = groups[d].count.data();
    double* mean = sums.data() + offset[d];
    for (size_t g = 0; g < groups[d].count.size(); ++g) {
      if (!(count[g] > 0.0)) continue;
      double* m = mean + g * p;
      for (arma::uword j = 0; j < p; ++j) {
        if (divide) m[j] /= count[g];
        partial[j * (K + 1) + d] += count[g] * m[j] * m[j];
      }
    }
  };

  size_t d0 = 0;
  if (!runs.empty()) {
    // The first dimension run by run: a level's rows are summed, divided and swept while they are
    // still in the core's cache, saving a pass over the rows. Each mean and every later sum adds its
    // rows in the same order as below.
    for (const LevelRun& run : runs) {
      double* m = sums.data() + static_cast<size_t>(run.level) * p;
      for (arma::uword i = run.first; i < run.end; ++i)
        for (arma::uword j = 0; j < p; ++j) m[j] += column[j][i];
      const double count = groups[0].count[run.level];
      for (arma::uword j = 0; j < p; ++j) m[j] /= count;
      remove_means(0, run.first, run.end);
    }
    finish_means(0, false);
    d0 = 1;
  } else {
    const unsigned* first = groups[0].level.data();
    for (arma::uword i = 0; i < n; ++i) {
      double* m = sums.data() + static_cast<size_t>(first[i]) * p;
      for (arma::uword j = 0; j < p; ++j) m[j] += column[j][i];
    }
  }
  for (size_t d = d0; d < K; ++d) {
    finish_means(d, true);
    remove_means(d, 0, n);
  }
  double change = 0.0;
  double norm2 = 0.0;
  if (last) {
    last->squares.resize(p);
    last->changes.assign(p, 0.0);
  }
  for (arma::uword j = 0; j < p; ++j) {
    for (size_t d = 0; d < K; ++d) change += partial[j * (K + 1) + d];
    norm2 += partial[j * (K + 1) + K];
    if (last) {
      last->squares[j] = partial[j * (K + 1) + K];
      for (size_t d = 0; d < K; ++d) last->changes[j] += partial[j * (K + 1) + d];
    }
  }
  return {std::sqrt(change), std::sqrt(norm2)};
}

// The stopping rule: a pass that changes M by at most kPassTolerance of its norm, or of `floor` when M
// has shrunk below it.
bool pass_converged(const PassNorms& pass, double floor) {
  return pass.change <= kPassTolerance * std::max(floor, pass.norm);
}

// Irons-Tuck step from three successive iterates x0, x1 and x2 (in M), column by column:
// x2 - (d2 . D) / (D . D) d2 with d2 = x2 - x1 and D = x2 - 2 x1 + x0.
void irons_tuck(arma::mat& M, const arma::mat& X0, const arma::mat& X1) {
  for (arma::uword j = 0; j < M.n_cols; ++j) {
    double* x2 = M.colptr(j);
    const double* x1 = X1.colptr(j);
    const double* x0 = X0.colptr(j);
    double num = 0.0, den = 0.0;
    for (arma::uword i = 0; i < M.n_rows; ++i) {
      const double d2 = x2[i] - x1[i];
      const double dd = d2 - (x1[i] - x0[i]);
      num += d2 * dd;
      den += dd * dd;
    }
    if (!(den > 0.0) || !std::isfinite(num)) continue;
    const double step = num / den;
    for (arma::uword i = 0; i < M.n_rows; ++i) x2[i] -= step * (x2[i] - x1[i]);
  }
}

// x <- T x with T = P_1 ... P_K ... P_1, the symmetric product of the projections that remove the
// group means of each dimension.
void symmetric_sweep(double* x, arma::uword n, const std::vector<HDFEGroups>& groups, std::vector<double>& sums) {
  double ignored = 0.0;
  const size_t K = groups.size();
  for (size_t d = 0; d < K; ++d) sweep_column(x, n, groups[d], sums, &ignored);
  for (size_t d = K - 1; d-- > 0;) sweep_column(x, n, groups[d], sums, &ignored);
}

// Conjugate gradients on (I - T) f = x - T x, whose solution f is the fixed-effect part of x (I - T is
// symmetric and positive definite on the span of the dummies); x <- x - f. Converges in about the
// square root of the iterations the projections need on weakly connected designs. Stops when a
// symmetric sweep would change x by at most 1e-12 of its norm, or after max_iterations; returns the
// iterations used.
int conjugate_gradient_demean(double* x, arma::uword n, const std::vector<HDFEGroups>& groups,
                              std::vector<double>& sums, int max_iterations) {
  arma::vec xv(x, n, false, true);
  arma::vec r = xv;
  symmetric_sweep(r.memptr(), n, groups, sums);
  r = xv - r;
  const double target = 1e-12 * arma::norm(xv);
  double rr = arma::dot(r, r);
  if (!(std::sqrt(rr) > target)) return 0;
  arma::vec f(n, arma::fill::zeros), p = r, Ap(n, arma::fill::none);
  int it = 0;
  while (it < max_iterations) {
    ++it;
    Ap = p;
    symmetric_sweep(Ap.memptr(), n, groups, sums);
    Ap = p - Ap;
    const double pAp = arma::dot(p, Ap);
    if (!(pAp > 0.0)) break;
    const double alpha = rr / pAp;
    f += alpha * p;
    r -= alpha * Ap;
    const double rr_next = arma::dot(r, r);
    if (!(std::sqrt(rr_next) > target)) break;
    p = r + (rr_next / rr) * p;
    rr = rr_next;
  }
  xv -= f;
  return it;
}

unsigned find_root(std::vector<unsigned>& parent, unsigned a) {
  while (parent[a] != a) {
    parent[a] = parent[parent[a]];
    a = parent[a];
  }
  return a;
}

// The matrix library's 2-norm of the n values at x.
double library_norm(const double* x, arma::uword n) {
  return arma::norm(arma::vec(const_cast<double*>(x), n, false, true));
}

// Whether the norm of the n values at x exceeds `threshold`, as the matrix library's norm says.
// `squares` is their sum of squares in row order, or NaN when unknown. Unless tiny squares may have
// underflowed in it, its root differs from the norm by about n rounding errors, so the answer is taken
// from it when it is clear by a far wider margin, and from the library's norm otherwise.
bool norm_exceeds(const double* x, arma::uword n, double squares, double threshold) {
  if (std::isfinite(squares) && squares >= 1e-270) {
    const double margin = 8.0 * (static_cast<double>(n) + 2.0) * std::numeric_limits<double>::epsilon();
    const double estimate = std::sqrt(squares);
    if (estimate > threshold * (1.0 + margin)) return true;
    if (estimate < threshold * (1.0 - margin)) return false;
  }
  return library_norm(x, n) > threshold;
}

// The runs of the first dimension's levels in row order when each level present fills one run of
// consecutive rows (rows sorted by that dimension, as panels usually are); empty otherwise.
std::vector<LevelRun> single_runs(const HDFEGroups& g) {
  std::vector<LevelRun> runs;
  const arma::uword n = static_cast<arma::uword>(g.level.size());
  for (arma::uword i = 0; i < n; ++i) {
    if (i == 0 || g.level[i] != g.level[i - 1]) {
      if (!runs.empty()) runs.back().end = i;
      runs.push_back({i, n, g.level[i]});
    }
  }
  if (runs.size() != hdfe_present_levels(g)) runs.clear();
  return runs;
}

// Whether column j of M is accurate to rounding after demeaning: the group means of one dimension are
// removed in closed form; with more, a last pass of the projections that moves it by no more than
// rounding of its norm has reached the limit of machine precision.
bool column_at_rounding(const std::vector<HDFEGroups>& groups, const HDFEPassRecord& record, arma::uword j,
                        arma::uword n) {
  if (groups.size() <= 1) return true;
  if (record.changes.empty()) return false;
  const double share = fit_rounding_tolerance(n);
  return record.changes[j] <= share * share * record.squares[j];
}

}  // namespace

double panel_column_norm(const double* x, arma::uword n, double squares, bool plain) {
  if (n >= 32 && plain) {
    const double root = std::sqrt(squares);
    if (root != 0.0 && std::isfinite(root)) return root;
  }
  return library_norm(x, n);
}

unsigned hdfe_present_levels(const HDFEGroups& g) {
  return static_cast<unsigned>(std::count_if(g.count.begin(), g.count.end(), [](double c) { return c > 0.0; }));
}

HDFEGroups hdfe_subset_groups(const PanelCodes& level_all, unsigned n_levels, const PanelCodes& rows) {
  HDFEGroups g;
  hdfe_subset_groups_into(level_all, n_levels, rows, g);
  return g;
}

void hdfe_subset_groups_into(const PanelCodes& level_all, unsigned n_levels, const PanelCodes& rows,
                             HDFEGroups& g) {
  g.level.resize(rows.size());
  g.count.assign(n_levels, 0.0);
  for (size_t i = 0; i < rows.size(); ++i) {
    const unsigned l = level_all[rows[i]];
    g.level[i] = l;
    g.count[l] += 1.0;
  }
}

double hdfe_sweep_cpp(arma::mat& M, const HDFEGroups& groups, std::vector<double>& sums) {
  double change = 0.0;
  for (arma::uword j = 0; j < M.n_cols; ++j) sweep_column(M.colptr(j), M.n_rows, groups, sums, &change);
  return change;
}

bool hdfe_demean_cpp(arma::mat& M, const std::vector<HDFEGroups>& groups, HDFEPassRecord* record) {
  if (record) {
    record->clear();
    record->first_squares.clear();
  }
  if (groups.empty()) return true;
  std::vector<double> sums, partial;
  const std::vector<LevelRun> runs = single_runs(groups[0]);
  const PassNorms first = demean_pass(M, groups, runs, sums, partial, record);
  if (record) record->first_squares = record->squares;
  // The stopping rule's floor: the root mean square entry of what the first pass left, in the data's
  // units and free of any level the effects remove (taken before it, a large level would stop the
  // passes after one).
  const double floor = M.n_elem > 0 ? first.norm / std::sqrt(static_cast<double>(M.n_elem)) : 0.0;
  // Two plain passes first: one dimension, or balanced nested ones, stop here.
  int passes = 2;
  if (pass_converged(first, floor) || pass_converged(demean_pass(M, groups, runs, sums, partial, record), floor))
    return true;
  // Slow mixing (weakly connected dimensions): conjugate gradients per column, each iteration counted
  // as the two passes its symmetric sweep costs; then the projections themselves judge convergence.
  int most = 0;
  if (record) record->clear();
  for (arma::uword j = 0; j < M.n_cols; ++j)
    most = std::max(most, conjugate_gradient_demean(M.colptr(j), M.n_rows, groups, sums, (kMaxPasses - 4) / 2));
  passes += 2 * most;
  arma::mat X0, X1;
  while (passes < kMaxPasses) {
    // Extrapolate only when a plain pass can still follow, so the flag always describes a pass of the
    // projections themselves.
    const bool extrapolate = passes + 3 <= kMaxPasses;
    if (extrapolate) X0 = M;
    ++passes;
    if (pass_converged(demean_pass(M, groups, runs, sums, partial, record), floor)) return true;
    if (passes == kMaxPasses) break;
    if (extrapolate) X1 = M;
    ++passes;
    if (pass_converged(demean_pass(M, groups, runs, sums, partial, record), floor)) return true;
    if (extrapolate) {
      irons_tuck(M, X0, X1);
      if (record) record->clear();  // the step changed M after the pass
    }
  }
  return false;
}

unsigned hdfe_rank_cpp(const std::vector<HDFEGroups>& groups) {
  if (groups.empty()) return 0;
  if (groups.size() == 1) return hdfe_present_levels(groups[0]);
  // Two dimensions: levels of both as nodes of one graph joined by every row; the dummies have rank
  // L1 + L2 minus the number of connected components.
  const HDFEGroups& a = groups[0];
  const HDFEGroups& b = groups[1];
  const unsigned La = static_cast<unsigned>(a.count.size());
  std::vector<unsigned> parent(La + b.count.size());
  std::iota(parent.begin(), parent.end(), 0u);
  for (size_t i = 0; i < a.level.size(); ++i) {
    const unsigned ra = find_root(parent, a.level[i]);
    const unsigned rb = find_root(parent, La + b.level[i]);
    if (ra != rb) parent[ra] = rb;
  }
  unsigned nodes = 0, components = 0;
  for (unsigned v = 0; v < parent.size(); ++v) {
    const double c = v < La ? a.count[v] : b.count[v - La];
    if (!(c > 0.0)) continue;
    ++nodes;
    if (find_root(parent, v) == v) ++components;
  }
  return nodes - components;
}

double hdfe_demeaning_accuracy(const HDFEFit& fit, arma::uword n) {
  return fit.demeaned_to_rounding ? fit_rounding_tolerance(n) : kPassTolerance;
}

HDFEFit hdfe_demean_solve_cpp(arma::mat& M, const std::vector<HDFEGroups>& groups,
                              const arma::vec& norm_before, PanelBuffer& work) {
  HDFEFit fit;
  HDFEPassRecord record;
  fit.converged = hdfe_demean_cpp(M, groups, &record);
  const arma::uword n = M.n_rows;
  const arma::uword p = M.n_cols - 1;
  // A regressor is absorbed when what the demeaning left of it is within the demeaning's own error:
  // the rounding of removing its means, which follows its norm before demeaning (level included), plus,
  // where the passes stop short of rounding, their error, which follows what the first pass left of it
  // and not its level. Adding a constant to a column moves neither beyond rounding at that level.
  std::vector<arma::uword> kept;
  bool to_rounding = column_at_rounding(groups, record, 0, n);
  for (arma::uword j = 0; j < p; ++j) {
    const bool at_rounding = column_at_rounding(groups, record, j + 1, n);
    double error = fit_rounding_tolerance(n) * norm_before(j);
    if (!at_rounding) error += kAbsorbedShare * std::sqrt(record.first_squares[j + 1]);
    const double after_squares = record.squares.empty() ? arma::datum::nan : record.squares[j + 1];
    if (norm_exceeds(M.colptr(j + 1), n, after_squares, error)) {
      kept.push_back(j);
      to_rounding = to_rounding && at_rounding;
    }
  }
  fit.kept = arma::uvec(kept);
  fit.demeaned_to_rounding = to_rounding;
  const long long dof = static_cast<long long>(n) - static_cast<long long>(hdfe_rank_cpp(groups)) -
                        static_cast<long long>(kept.size());
  if (kept.empty() || dof < 1) return fit;

  // Householder QR of [kept regressors | outcome] on one copy: the leading block of its triangular
  // factor is R of the regressors and its last column holds Q'y, whose last entry is the residuals'
  // norm (up to sign) and whose squares sum to the outcome's.
  const arma::uword pk = fit.kept.n_elem;
  arma::mat A = panel_buffer_matrix(work, n, pk + 1);
  for (arma::uword j = 0; j < pk; ++j) A.col(j) = M.col(fit.kept(j) + 1);
  A.col(pk) = M.col(0);
  arma::blas_int rows = static_cast<arma::blas_int>(n), cols = static_cast<arma::blas_int>(pk + 1);
  arma::blas_int info = 0, lwork = -1;
  arma::vec tau(pk + 1);
  double work_size = 0.0;
  arma::lapack::geqrf(&rows, &cols, A.memptr(), &rows, tau.memptr(), &work_size, &lwork, &info);
  lwork = std::max<arma::blas_int>(static_cast<arma::blas_int>(work_size), cols);
  std::vector<double> lapack_work(static_cast<size_t>(lwork));
  arma::lapack::geqrf(&rows, &cols, A.memptr(), &rows, tau.memptr(), lapack_work.data(), &lwork, &info);
  if (info != 0) return fit;
  const arma::mat R = arma::trimatu(A.submat(0, 0, pk - 1, pk - 1));
  arma::mat Rinv;
  if (!design_full_rank(R, n, pk) || !arma::inv(Rinv, arma::trimatu(R))) return fit;
  fit.beta = Rinv * A.submat(0, pk, pk - 1, pk);
  fit.bread = Rinv * Rinv.t();
  const arma::vec qty = A.submat(0, pk, pk, pk);
  fit.residual_squares = qty(pk) * qty(pk);
  fit.outcome_squares = arma::dot(qty, qty);
  fit.ok = fit.beta.is_finite();
  return fit;
}
