#include "panel/panel.h"
#include "bootstrap/bootstrap.h"
#include "core/core.h"
#include "lp/lp.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

const double kNaN = arma::datum::nan;
const double kInf = arma::datum::inf;
constexpr unsigned kNoCluster = std::numeric_limits<unsigned>::max();
// Rows per block of the loops that read several row-sized columns at once: the block's slices of the
// columns stay in the core's cache between the column passes.
constexpr arma::uword kRowBlock = 512;

// Number of distinct positions among the rows, positions below G.
unsigned count_distinct(const PanelCodes& pos, unsigned G) {
  std::vector<unsigned char> seen(G, 0);
  unsigned count = 0;
  for (const unsigned g : pos) {
    if (!seen[g]) {
      seen[g] = 1;
      ++count;
    }
  }
  return count;
}

// True when every level (dense codes below n_levels) occurs with a single cluster position. The same
// test as se_fe_nested_cpp, on the dense codes built once per call, without a hash map sized by the rows.
bool nested_in_clusters(const HDFEGroups& groups, const PanelCodes& cluster) {
  std::vector<unsigned> cluster_of(groups.count.size(), kNoCluster);
  for (size_t i = 0; i < cluster.size(); ++i) {
    unsigned& c = cluster_of[groups.level[i]];
    if (c == kNoCluster) {
      c = cluster[i];
    } else if (c != cluster[i]) {
      return false;
    }
  }
  return true;
}

arma::Col<int> as_ids(const PanelCodes& pos) {
  arma::Col<int> ids(pos.size());
  for (size_t i = 0; i < pos.size(); ++i) ids[i] = static_cast<int>(pos[i]);
  return ids;
}

// Imbens-Kolesar standard error and degrees of freedom of kept coefficient jk (interaction j), time
// clusters at positions `cl` (G of them, all present). Xd: demeaned kept regressors; demeaning_error: per
// column of Xd, the norm of the error the demeaning may leave in it; x: the state of the interaction on
// the kept rows; C: cluster sums of the scores; B: bread.
void imbens_kolesar(const arma::mat& Xd, const arma::rowvec& demeaning_error, const arma::vec& x,
                    const PanelCodes& cl, unsigned G, const arma::mat& C, const arma::mat& B, arma::uword jk,
                    double& se, double& df) {
  se = kNaN;
  df = kNaN;
  const arma::uword p = Xd.n_cols;
  arma::mat b(G, p, arma::fill::zeros);
  arma::vec w(G, arma::fill::zeros);
  for (arma::uword i = 0; i < Xd.n_rows; ++i) {
    w(cl[i]) += x(i) * x(i);
    b.row(cl[i]) += x(i) * Xd.row(i);
  }
  // With time effects removed, a state constant within a period makes the period's sums zero in exact
  // arithmetic: what is computed is the demeaning's error, which pinv(b'b) would read as information. A
  // sum within that error's reach, the state's norm over the period times the column's error norm
  // (Cauchy-Schwarz), is zero. Strictly within, so that an overflowed bound keeps an overflowed sum and
  // the NaN it gives.
  for (unsigned g = 0; g < G; ++g) {
    const double state_norm = std::sqrt(w(g));
    for (arma::uword c = 0; c < p; ++c)
      if (std::fabs(b(g, c)) < state_norm * demeaning_error(c)) b(g, c) = 0.0;
    if (w(g) != 0.0) b.row(g) /= w(g);
  }
  if (!b.is_finite()) return;
  arma::mat P;
  if (!pinv_equilibrated(P, b.t() * b, PinvForm::gram)) return;  // regressors in their own units
  arma::mat Mc = -(b * P * b.t());
  Mc.diag() += 1.0;
  arma::vec q(G);
  for (unsigned g = 0; g < G; ++g) q(g) = std::max(std::sqrt(std::fabs(Mc(g, g))), 1e-14);
  const arma::mat Cq = C.each_col() / q;
  const arma::rowvec Bj = B.row(jk);
  const arma::rowvec CqB = Bj * Cq.t();  // row j of B Cq' Cq B is (Bj Cq')(Cq B)
  const double v = arma::dot(CqB, CqB);
  const arma::vec ba = (b * P.col(jk)) / q;
  const arma::mat A = Mc.each_row() % ba.t();
  arma::vec lambda;
  if (!arma::eig_sym(lambda, A.t() * A)) return;
  se = v > 0.0 ? std::sqrt(v) : 0.0;
  const double s2 = arma::dot(lambda, lambda);
  df = s2 > 0.0 ? std::pow(arma::accu(lambda), 2) / s2 : kInf;
}

// Cluster-robust variance of the kept coefficients by cluster_mode and ssc_mode (CR1 or none); sets
// d to the degrees of freedom; returns false when fewer than two clusters.
bool clustered_variance(const LPPanelInputs& in, const arma::mat& S, const arma::mat& B,
                        const PanelCodes& unit, const PanelCodes& time,
                        const std::vector<HDFEGroups>& groups, arma::mat& V, double& d) {
  const arma::uword N = S.n_rows;
  const unsigned Gu = count_distinct(unit, in.n_units);
  const unsigned Gt = count_distinct(time, in.n_times);
  const bool cr1 = in.ssc_mode == 1;
  const unsigned G = in.cluster_mode == 0 ? Gt : in.cluster_mode == 1 ? Gu : std::min(Gu, Gt);
  if (G < 2) return false;

  unsigned K = static_cast<unsigned>(S.n_cols) + 1;
  if (cr1) {
    for (const HDFEGroups& g : groups) {
      const bool in_time = in.cluster_mode != 1 && nested_in_clusters(g, time);
      const bool in_unit = in.cluster_mode != 0 && nested_in_clusters(g, unit);
      if (!in_time && !in_unit) K += hdfe_present_levels(g) - 1;
    }
  }
  auto factor = [&](unsigned g) { return cr1 ? se_cr1_factor_cpp(g, static_cast<unsigned>(N), K) : 1.0; };
  auto meat_of = [&](const PanelCodes& pos, unsigned n_pos) {
    const arma::mat Cs = se_cluster_sums_cpp(S, pos.data(), n_pos);
    return arma::mat(Cs.t() * Cs);
  };

  arma::mat meat;
  if (in.cluster_mode == 0) {
    meat = factor(Gt) * meat_of(time, in.n_times);
  } else if (in.cluster_mode == 1) {
    meat = factor(Gu) * meat_of(unit, in.n_units);
  } else {
    meat = factor(Gu) * meat_of(unit, in.n_units) + factor(Gt) * meat_of(time, in.n_times) -
           factor(std::max(Gu, Gt)) * se_cluster_pair_cpp(S, as_ids(unit), as_ids(time));
  }
  V = B * meat * B;
  d = cr1 ? static_cast<double>(G) - 1.0 : kInf;
  return true;
}

// The returned R matrix of n_rows rows: the rows of `head` (the horizons up to the time span), then
// `fill` in the rows beyond.
template <int RTYPE, class T>
Rcpp::Matrix<RTYPE> padded_rows(const arma::Mat<T>& head, int n_rows, T fill) {
  Rcpp::Matrix<RTYPE> out = Rcpp::no_init(n_rows, static_cast<int>(head.n_cols));
  for (arma::uword j = 0; j < head.n_cols; ++j) {
    T* column = out.begin() + static_cast<R_xlen_t>(j) * n_rows;
    std::copy(head.colptr(j), head.colptr(j) + head.n_rows, column);
    std::fill(column + head.n_rows, column + n_rows, fill);
  }
  return out;
}

}  // namespace

std::vector<const double*> lppanel_horizon_columns(const LPPanelDesign& design, const arma::mat& W, int h,
                                                   int p_max, const double* lead) {
  const arma::uword k = design.XS.n_cols;
  std::vector<const double*> cols;
  cols.push_back(lead);
  for (arma::uword c = 0; c < k; ++c) cols.push_back(design.XS.colptr(c));
  for (int l = 1; l <= std::min(h, p_max); ++l) {
    cols.push_back(design.Y_lag.colptr(l - 1));
    for (arma::uword c = 0; c < k; ++c) cols.push_back(design.XS_lag[l - 1].colptr(c));
  }
  for (arma::uword c = 0; c < W.n_cols; ++c) cols.push_back(W.colptr(c));
  return cols;
}

void lppanel_horizon_cpp(const LPPanelInputs& in, int h, LPPanelResult& result, LPPanelWorkspace& work) {
  const LPPanelDesign& D = in.design;
  const arma::uword n = D.XS.n_rows;
  const arma::uword k = D.XS.n_cols;

  const std::vector<const double*> cols =
      lppanel_horizon_columns(D, in.W, h, in.p_max, lppanel_lead(D, h, work.lead));

  PanelCodes& rows = work.rows;
  rows.clear();
  rows.reserve(n);
  // Complete rows, a block at a time, column by column within the block.
  unsigned char complete[kRowBlock];
  for (arma::uword first = 0; first < n; first += kRowBlock) {
    const arma::uword size = std::min(n - first, kRowBlock);
    std::fill(complete, complete + size, static_cast<unsigned char>(1));
    for (const double* x : cols) {
      const double* block = x + first;
      for (arma::uword i = 0; i < size; ++i) complete[i] &= static_cast<unsigned char>(panel_finite(block[i]));
    }
    for (arma::uword i = 0; i < size; ++i)
      if (complete[i]) rows.push_back(static_cast<unsigned>(first + i));
  }
  const arma::uword N = rows.size();
  result.nobs(h) = static_cast<int>(N);
  if (N == 0) {
    result.status(h) = kPanelNoRows;
    return;
  }

  const arma::uword p = cols.size() - 1;
  arma::mat M = panel_buffer_matrix(work.data, N, p + 1);
  arma::vec norm_before(p);
  // The norm of what the outcome was formed from: the lead, or the moduli of a cumulative lead's terms.
  double outcome_before = 0.0;
  const double* terms = D.Y_lead_terms.n_cols > 0 ? D.Y_lead_terms.colptr(static_cast<arma::uword>(h)) : nullptr;
  // Gathers the sample's rows of a column and returns their norm, from the squares summed as they are
  // gathered rather than in a pass of its own.
  auto gather = [&](const double* x, double* out) {
    double squares = 0.0;
    bool plain = true;
    for (arma::uword i = 0; i < N; ++i) {
      const double v = x[rows[i]];
      out[i] = v;
      squares += v * v;
      plain &= panel_plain_square(v);
    }
    return panel_column_norm(out, N, squares, plain);
  };
  for (arma::uword j = 0; j <= p; ++j) {
    const double norm = gather(cols[j], M.colptr(j));
    if (j > 0) norm_before(j - 1) = norm;
    else if (!terms) outcome_before = norm;
    // The terms' moduli pass through the residuals' block, free until the fit.
    else outcome_before = gather(terms, quorvex::huge_page_block_data(work.factor, N));
  }

  std::vector<HDFEGroups>& groups = work.groups;
  groups.resize(in.fe_level.size());
  for (size_t f = 0; f < in.fe_level.size(); ++f)
    hdfe_subset_groups_into(in.fe_level[f], in.fe_levels[f], rows, groups[f]);

  const HDFEFit fit = hdfe_demean_solve_cpp(M, groups, norm_before, work.factor);
  if (!fit.converged) {
    result.converged(h) = 0;
    result.status(h) = kPanelNotConverged;
  }
  // Without interactions there is nothing to estimate.
  if (k == 0) return;
  // Kept coefficient position of each interaction (k when absorbed).
  std::vector<arma::uword> position(k, k);
  for (arma::uword i = 0; i < fit.kept.n_elem; ++i)
    if (fit.kept(i) < k) position[fit.kept(i)] = i;
  if (!fit.ok || std::all_of(position.begin(), position.end(), [k](arma::uword i) { return i == k; })) {
    result.status(h) = kPanelNotEstimable;
    return;
  }
  // An exact fit leaves residuals within the rounding committed in forming and demeaning its columns,
  // which follows their norms before demeaning (the QR adds only its own backward-stable rounding), or,
  // after passes that stop short of rounding, within their accuracy.
  const arma::vec kept_before = norm_before.elem(fit.kept);
  if (fit_leaves_rounding(std::sqrt(fit.residual_squares), fit_magnitude(outcome_before, kept_before, fit.beta), N) ||
      (!fit.demeaned_to_rounding &&
       fit_is_exact(fit.residual_squares, fit.outcome_squares, hdfe_demeaning_accuracy(fit, N)))) {
    result.status(h) = kPanelNoResidual;
    return;
  }

  const arma::uword pk = fit.kept.n_elem;
  // The factorisation's copy is dead once the coefficients are out: its block takes the residuals and
  // the scores, so that a thread touches one block fewer.
  double* const after_fit = quorvex::huge_page_block_data(work.factor, static_cast<size_t>(N) * (pk + 1));
  arma::mat u(after_fit, N, 1, false, true);
  arma::mat S(after_fit + N, N, pk, false, true);
  {
    // Residuals and scores block by block of rows, so that each block of the columns is read from
    // memory once: u = y - x_1 b_1 - x_2 b_2 - ..., subtracted in that order, and s_j = x_j u.
    const double* y = M.colptr(0);
    double* residual = u.memptr();
    for (arma::uword first = 0; first < N; first += kRowBlock) {
      const arma::uword end = std::min(N, first + kRowBlock);
      for (arma::uword i = first; i < end; ++i) residual[i] = y[i];
      for (arma::uword j = 0; j < pk; ++j) {
        const double* x = M.colptr(fit.kept(j) + 1);
        const double b = fit.beta(j);
        for (arma::uword i = first; i < end; ++i) residual[i] -= x[i] * b;
      }
      for (arma::uword j = 0; j < pk; ++j) {
        const double* x = M.colptr(fit.kept(j) + 1);
        double* score = S.colptr(j);
        for (arma::uword i = first; i < end; ++i) score[i] = x[i] * residual[i];
      }
    }
  }
  PanelCodes& unit = work.unit;
  PanelCodes& time = work.time;
  unit.resize(N);
  time.resize(N);
  for (arma::uword i = 0; i < N; ++i) {
    unit[i] = in.unit_pos[rows[i]];
    time[i] = in.time_pos[rows[i]];
  }

  auto write = [&](arma::uword j, double se, double df) {
    result.estimate(h, j) = fit.beta(position[j]);
    result.SE(h, j) = se;
    result.df(h, j) = df;
  };

  if (in.ssc_mode == 2) {
    PanelCodes cl;
    const unsigned G = panel_renumber(time, in.n_times, cl);
    if (G < 2) {
      result.status(h) = kPanelNoVariance;
      return;
    }
    const arma::mat C = se_cluster_sums_cpp(S, cl.data(), G);
    const arma::mat Xk = M.cols(fit.kept + 1);
    // The demeaning's error in each column: rounding of its norm before demeaning, and after passes
    // that stop short of rounding, their share of its demeaned norm.
    arma::rowvec demeaning_error(pk);
    for (arma::uword c = 0; c < pk; ++c) {
      demeaning_error(c) = fit_rounding_tolerance(N) * kept_before(c);
      if (!fit.demeaned_to_rounding) demeaning_error(c) += hdfe_demeaning_accuracy(fit, N) * arma::norm(Xk.col(c));
    }
    const arma::uword ns = in.s.n_cols;
    arma::vec x(N, arma::fill::none);
    for (arma::uword j = 0; j < k; ++j) {
      if (position[j] == k) continue;
      // The corrections rescale the clusters; a meat that vanishes before them has no variance to scale.
      const arma::rowvec CB = fit.bread.row(position[j]) * C.t();
      if (panel_variance_vanishes(arma::dot(CB, CB), fit.residual_squares * fit.bread(position[j], position[j]))) {
        result.status(h) = kPanelNoResidual;
        continue;
      }
      const double* state = in.s.colptr(j % ns);
      for (arma::uword i = 0; i < N; ++i) x(i) = state[rows[i]];
      double se, df;
      imbens_kolesar(Xk, demeaning_error, x, cl, G, C, fit.bread, position[j], se, df);
      write(j, se, df);
    }
    return;
  }

  arma::mat V;
  double d;
  if (!clustered_variance(in, S, fit.bread, unit, time, groups, V, d)) {
    result.status(h) = kPanelNoVariance;
    return;
  }
  bool no_variance = false, vanishing = false;
  for (arma::uword j = 0; j < k; ++j) {
    if (position[j] == k) continue;
    const double v = V(position[j], position[j]);
    if (in.cluster_mode == 2 && !(v > 0.0)) {
      // The two-way meat need not be positive semi-definite: no standard error, no estimate.
      no_variance = true;
    } else if (panel_variance_vanishes(v, fit.residual_squares * fit.bread(position[j], position[j]))) {
      vanishing = true;
    } else {
      write(j, std::sqrt(v), d);
    }
  }
  if (no_variance) {
    result.status(h) = kPanelNoVariance;
  } else if (vanishing) {
    result.status(h) = kPanelNoResidual;
  }
}

LPPanelResult fLPPanel_internal(const arma::mat& y, const arma::mat& s, const arma::mat& X, const arma::mat& W,
                                const arma::imat& FE, const arma::Col<int>& i_index,
                                const arma::Col<int>& t_index, int H, int p_max, int ssc_mode, bool cumulative,
                                int cluster_mode, int nthreads, bool verbose) {
  const arma::uword n = y.n_rows;
  if (s.n_rows != n || X.n_rows != n || i_index.n_elem != n || t_index.n_elem != n)
    Rcpp::stop("fLPPanel: y, s, X, i_index, t_index must have the same number of rows.");
  if (W.n_cols > 0 && W.n_rows != n) Rcpp::stop("fLPPanel: W must have the same number of rows as y (or be empty).");
  if (FE.n_cols > 0 && FE.n_rows != n)
    Rcpp::stop("fLPPanel: FE must have the same number of rows as y (or be empty).");
  if (H < 0 || p_max < 0) Rcpp::stop("fLPPanel: H and p_max must be non-negative.");
  if (cluster_mode < 0 || cluster_mode > 2)
    Rcpp::stop("fLPPanel: cluster_mode must be 0 (time), 1 (unit), or 2 (unit + time).");
  if (ssc_mode == 2 && cluster_mode != 0) Rcpp::stop("fLPPanel: ssc = \"IK\" is available only with time clustering.");

  const arma::uword k = s.n_cols * X.n_cols;
  // No unit has rows further apart than the time span: later horizons have no complete rows and are
  // neither estimated nor stored.
  const long long span = panel_time_span(t_index);
  const arma::uword n_h = static_cast<arma::uword>(std::min<long long>(H, span)) + 1;
  // Each horizon sweeps its rows a few times per regressor and fixed effect (demeaning, products).
  const double horizon_work = static_cast<double>(n) * static_cast<double>(k + 1) *
                              static_cast<double>(FE.n_cols + k + 1);
  const quorvex::Team team = lp_team(nthreads, static_cast<long long>(n_h),
                                     horizon_work * static_cast<double>(n_h), verbose, "fLPPanel");

  // The index beside the period and fixed-effect codes, on the call's team.
  PanelIndex index;
  LPPanelDesign design;
  LPPanelInputs in{design, s, W, index.unit_of_row, {}, {}, {}, 0, 0, p_max, ssc_mode, cluster_mode};
  in.fe_level.resize(FE.n_cols);
  in.fe_levels.resize(FE.n_cols);
  std::vector<PanelCodeJob> code_jobs = {{t_index.memptr(), &in.time_pos, &in.n_times}};
  for (arma::uword f = 0; f < FE.n_cols; ++f) code_jobs.push_back({FE.colptr(f), &in.fe_level[f], &in.fe_levels[f]});
  panel_index_beside_codes(team, i_index, t_index, index, code_jobs);
  in.n_units = static_cast<unsigned>(index.rows_of_unit.size());
  lppanel_build_design(y, s, X, H, p_max, cumulative, index, t_index, span, nthreads, design);

  LPPanelResult result;
  result.estimate.set_size(n_h, k);
  result.estimate.fill(kNaN);
  result.SE = result.estimate;
  result.df = result.estimate;
  result.status.zeros(n_h);
  result.converged.ones(n_h);
  result.nobs.zeros(n_h);

  // Horizons with more lags first: they have the most columns to demean, so that the short ones fill
  // the gaps at the end.
  std::vector<int> order(n_h);
  for (arma::uword h = 0; h < n_h; ++h) order[h] = static_cast<int>(h);
  std::stable_sort(order.begin(), order.end(),
                   [p_max](int a, int b) { return std::min(a, p_max) > std::min(b, p_max); });
  const std::vector<unsigned char> done = quorvex::run_tasks<LPPanelWorkspace>(
      static_cast<long long>(n_h), team, [&](long long task, LPPanelWorkspace& work) {
        lppanel_horizon_cpp(in, order[task], result, work);
        return true;
      });
  for (arma::uword task = 0; task < n_h; ++task) {
    if (done[task]) continue;
    const arma::uword h = static_cast<arma::uword>(order[task]);
    result.estimate.row(h).fill(kNaN);
    result.SE.row(h).fill(kNaN);
    result.df.row(h).fill(kNaN);
    result.status(h) = kPanelFailed;
  }
  return result;
}

Rcpp::List fLPPanel_cpp(const arma::mat& y, const arma::mat& s, const arma::mat& X, const arma::mat& W,
                        const arma::imat& FE, const arma::ivec& i_index, const arma::ivec& t_index, int H,
                        int p_max, int ssc_mode, bool cumulative, int cluster_mode, int nthreads,
                        bool verbose) {
  const arma::uword n = y.n_rows;
  if (n == 0) Rcpp::stop("fLPPanel_cpp: y is empty.");
  if (y.n_cols == 0) Rcpp::stop("fLPPanel_cpp: y must have at least one column.");
  if (s.n_rows != n || X.n_rows != n || i_index.n_elem != n || t_index.n_elem != n ||
      (W.n_cols > 0 && W.n_rows != n) || (FE.n_cols > 0 && FE.n_rows != n))
    Rcpp::stop("fLPPanel_cpp: y, s, X, W, FE, i_index, t_index row counts must match.");
  if (H < 0 || p_max < 0) Rcpp::stop("fLPPanel_cpp: H and p_max must be non-negative.");
  if (cluster_mode < 0 || cluster_mode > 2)
    Rcpp::stop("fLPPanel_cpp: cluster_mode must be 0 (time), 1 (unit), or 2 (unit + time).");
  if (ssc_mode < 0 || ssc_mode > 2) Rcpp::stop("fLPPanel_cpp: ssc_mode must be 0 (none), 1 (CR1) or 2 (IK).");
  if (ssc_mode == 2 && cluster_mode != 0)
    Rcpp::stop("fLPPanel_cpp: ssc_mode = 2 (IK) is available only with time clustering.");
  if (panel_has_na(i_index) || panel_has_na(t_index) || panel_has_na(FE))
    Rcpp::stop("fLPPanel_cpp: i_index, t_index and FE must not contain NA.");
  // The returned matrices: H + 1 rows and k columns, within R's matrix dimensions and the matrix
  // library's 32-bit sizes (counted in double, where the products cannot wrap).
  const double k = static_cast<double>(s.n_cols) * static_cast<double>(X.n_cols);
  const double result_size = (static_cast<double>(H) + 1.0) * std::max(1.0, k);
  if (result_size > 4294967295.0)
    Rcpp::stop("fLPPanel_cpp: H is too large: (H + 1) * ncol(s) * ncol(X) must not exceed 4294967295.");
  if (H == std::numeric_limits<int>::max())
    Rcpp::stop("fLPPanel_cpp: H is too large: the result's H + 1 rows must not exceed .Machine$integer.max.");
  if (k > std::numeric_limits<int>::max())
    Rcpp::stop("fLPPanel_cpp: ncol(s) * ncol(X) must not exceed .Machine$integer.max.");

  const LPPanelResult r = fLPPanel_internal(y, s, X, W, FE, i_index, t_index, H, p_max, ssc_mode, cumulative,
                                            cluster_mode, nthreads, verbose);
  const int n_rows = H + 1;

  unsigned counts[7] = {0, 0, 0, 0, 0, 0, 0};
  unsigned not_converged = 0;
  for (arma::uword h = 0; h < r.status.n_elem; ++h) {
    ++counts[r.status(h)];
    if (r.converged(h) == 0) ++not_converged;
  }
  counts[kPanelNoRows] += static_cast<unsigned>(n_rows - static_cast<int>(r.status.n_elem));
  const char* texts[7] = {
      nullptr,
      "fLPPanel: %u horizon(s) had no complete observations; estimates set to NA.",
      "fLPPanel: HDFE demeaning did not converge for %u horizon(s); check for near-collinear fixed effects.",
      "fLPPanel: %u horizon(s) could not be estimated: the fixed effects absorb the regressors, the regressors "
      "are collinear, or fewer rows than parameters remain; estimates set to NA.",
      "fLPPanel: %u horizon(s) had fewer than two clusters or a non-positive two-way variance; estimates set "
      "to NA.",
      "fLPPanel: %u horizon(s) failed (out of memory or a matrix library failure); estimates set to NA.",
      "fLPPanel: %u horizon(s) had no residual variation: the fit is exact (no residual degrees of freedom) or "
      "a clustered variance vanishes by construction; estimates set to NA."};
  counts[kPanelNotConverged] = not_converged;
  char message[512];
  for (int code = 1; code <= 6; ++code) {
    if (counts[code] == 0) continue;
    std::snprintf(message, sizeof message, texts[code], counts[code]);
    fRaiseWarning_cpp(message);
  }

  return Rcpp::List::create(Rcpp::Named("estimate") = padded_rows<REALSXP>(r.estimate, n_rows, kNaN),
                            Rcpp::Named("SE") = padded_rows<REALSXP>(r.SE, n_rows, kNaN),
                            Rcpp::Named("df") = padded_rows<REALSXP>(r.df, n_rows, kNaN),
                            Rcpp::Named("status") = padded_rows<INTSXP>(r.status, n_rows, int(kPanelNoRows)),
                            Rcpp::Named("converged") = padded_rows<INTSXP>(r.converged, n_rows, 1),
                            Rcpp::Named("nobs") = padded_rows<INTSXP>(r.nobs, n_rows, 0));
}
