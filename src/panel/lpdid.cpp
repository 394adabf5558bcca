#include "panel/panel.h"
#include "core/core.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <utility>

namespace {

const double kNaN = arma::datum::nan;
constexpr long long kNever = std::numeric_limits<long long>::max();

// Clean-control flags of every row (Lwin look-back), in the compact form of LPDIDData. They depend on
// the unit and the time code only, so they are computed for the index's row of each code and copied.
void clean_control_flags(const PanelIndex& index, const arma::Col<int>& t_index, const arma::vec& treat_change,
                         int Lwin, LPDIDData& data) {
  const arma::uword n = t_index.n_elem;
  data.clean.assign(n, 0);
  data.next_switch.assign(n, kNever);
  data.clean_run.assign(n, 0);
  auto is_switch = [&](unsigned row) { return std::fabs(treat_change(row)) == 1.0; };
  for (size_t g = 0; g < index.rows_of_unit.size(); ++g) {
    const std::vector<std::pair<int, unsigned>> entries = panel_codes_in_order(index.time_to_row[g]);
    bool seen_switch = false;
    long long last_switch = 0;
    long long previous_code = 0;
    long long previous_run = 0;
    for (size_t e = 0; e < entries.size(); ++e) {
      const long long code = entries[e].first;
      const unsigned row = entries[e].second;
      const bool clean = !(Lwin > 0 && seen_switch && code - last_switch <= Lwin);
      data.clean[row] = clean ? 1 : 0;
      const long long before = (e > 0 && previous_code == code - 1) ? previous_run : 0;
      data.clean_run[row] = clean ? before + 1 : 0;
      previous_code = code;
      previous_run = data.clean_run[row];
      if (is_switch(row)) {
        seen_switch = true;
        last_switch = code;
      }
    }
    bool switch_ahead = false;
    long long next = 0;
    for (size_t e = entries.size(); e-- > 0;) {
      const long long code = entries[e].first;
      const unsigned row = entries[e].second;
      data.next_switch[row] = switch_ahead ? next - code : kNever;
      if (is_switch(row)) {
        switch_ahead = true;
        next = code;
      }
    }
    for (const unsigned r : index.rows_of_unit[g]) {
      const unsigned first = static_cast<unsigned>(panel_row_at(index.time_to_row[g], t_index(r)));
      data.clean[r] = data.clean[first];
      data.clean_run[r] = data.clean_run[first];
      data.next_switch[r] = data.next_switch[first];
    }
  }
}

// A x = rhs for a symmetric positive-definite A: Cholesky, then the general solver; a system that
// these judge singular only because its columns are in very different units (controls in large or
// small units) is solved after equilibration; an approximate least-squares solution comes last.
// Nothing is printed.
bool solve_spd(arma::vec& x, const arma::mat& A, const arma::vec& rhs) {
  if (arma::solve(x, A, rhs, arma::solve_opts::likely_sympd + arma::solve_opts::no_approx)) return true;
  arma::mat equilibrated;
  if (solve_normal_equations(equilibrated, A, rhs)) {
    x = equilibrated;
    return true;
  }
  return arma::solve(x, A, rhs, arma::solve_opts::force_approx);
}

// Sum of squares of the n values at x, in four interleaved partial sums so that the additions need not
// wait for one another.
double sum_of_squares(const double* x, size_t n) {
  double s[4] = {0.0, 0.0, 0.0, 0.0};
  size_t i = 0;
  for (; i + 4 <= n; i += 4)
    for (size_t k = 0; k < 4; ++k) s[k] += x[i + k] * x[i + k];
  for (; i < n; ++i) s[0] += x[i] * x[i];
  return (s[0] + s[1]) + (s[2] + s[3]);
}

}  // namespace

arma::vec lpdid_pre_mean_baseline(const arma::vec& y, const arma::Col<int>& t_index, const PanelIndex& index) {
  const arma::uword n = y.n_elem;
  // Per row, the sum and count of the finite outcomes of the unit's rows with earlier codes: every row
  // of a repeated code counts.
  std::vector<double> earlier_sum(n, 0.0);
  std::vector<unsigned> earlier_count(n, 0);
  std::vector<std::pair<int, unsigned>> order;
  for (const std::vector<unsigned>& rows : index.rows_of_unit) {
    order.clear();
    for (const unsigned r : rows) order.emplace_back(t_index(r), r);
    std::sort(order.begin(), order.end());
    double sum = 0.0;
    unsigned count = 0;
    for (size_t first = 0, end = 0; first < order.size(); first = end) {
      for (end = first; end < order.size() && order[end].first == order[first].first; ++end) {
        earlier_sum[order[end].second] = sum;
        earlier_count[order[end].second] = count;
      }
      for (size_t e = first; e < end; ++e) {
        const double v = y(order[e].second);
        if (panel_finite(v)) {
          sum += v;
          ++count;
        }
      }
    }
  }
  arma::vec baseline(n, arma::fill::none);
  baseline.fill(kNaN);
  for (arma::uword r = 0; r < n; ++r) {
    const long long q = panel_row_at(index.time_to_row[index.unit_of_row[r]], static_cast<long long>(t_index(r)) - 1);
    if (q >= 0 && earlier_count[r] > 0) baseline(r) = earlier_sum[r] / earlier_count[r];
  }
  return baseline;
}

LPDIDHorizon lpdid_horizon_cpp(const LPDIDData& data, int h, bool is_post, LPDIDScratch& scratch) {
  LPDIDHorizon rec;
  const arma::uword n = data.y.n_elem;
  const arma::uword c = data.X.n_cols;
  const long long shift = is_post ? h : -static_cast<long long>(h);
  const bool use_flags = data.nonabsorbing && data.ccc > 0;

  // Arrays of n elements from the thread's blocks, since a sample never has more rows than the panel;
  // each array that only feeds the next step is overwritten by it. Indices: rows, period keys then
  // periods, keep, kept periods then their numbers, cluster keys then their numbers. Doubles: dy then
  // dyk, D, w, the moduli dy was formed from then sw, dyw, fitted then u, then Z, Zw (then its scores)
  // and ZwK (then its scores) of 1 + c arrays each.
  const arma::uword k1 = 1 + c;
  unsigned* const index_block = quorvex::huge_page_block_data(scratch.indices, static_cast<size_t>(n) * 5);
  double* const block = quorvex::huge_page_block_data(scratch.doubles, static_cast<size_t>(n) * (6 + 3 * k1));
  const auto indices = [index_block, n](size_t k) { return index_block + k * n; };
  const auto section = [block, n](arma::uword k) { return block + static_cast<size_t>(k) * n; };

  // 1. Switchers and admissible controls with a finite long difference.
  unsigned* const rows = indices(0);
  double* const dy = section(0);
  double* const D = section(1);
  double* const moduli = section(3);
  size_t N = 0;
  for (arma::uword r = 0; r < n; ++r) {
    const double base = data.baseline(r);
    const double change = data.treat_change(r);
    if (!panel_finite(base) || !panel_finite(change)) continue;
    const long long q = panel_row_at(data.time_to_row[data.unit_of_row[r]], data.t_index(r) + shift);
    if (q < 0) continue;
    const double diff = data.y(q) - base;
    if (!panel_finite(diff)) continue;
    const bool switcher = change == 1.0;
    bool enters = false;
    if (data.nonabsorbing) {
      const bool pre_clean = use_flags && data.clean_run[r] >= h;
      if (switcher) {
        enters = !use_flags || (is_post ? data.clean[r] != 0 : pre_clean);
      } else if (change == 0.0 && panel_finite(data.treat(r)) && data.treat(r) == 0.0) {
        if (!use_flags) {
          enters = true;
        } else if (is_post) {
          enters = data.ccc == 1 ? data.clean[r] != 0 : (data.clean[r] != 0 && data.next_switch[r] > h);
        } else {
          enters = pre_clean;
        }
      }
    } else if (switcher) {
      enters = true;
    } else if (change == 0.0) {
      // Not yet treated: at the outcome period for a post event time, at the base period for a pre one.
      const double later = is_post ? data.treat(q) : data.treat(r);
      enters = panel_finite(later) && later == 0.0;
    }
    if (!enters) continue;
    bool controls_finite = true;
    for (arma::uword j = 0; j < c && controls_finite; ++j) controls_finite = panel_finite(data.X(r, j));
    if (!controls_finite) continue;
    rows[N] = static_cast<unsigned>(r);
    dy[N] = diff;
    D[N] = switcher ? 1.0 : 0.0;
    moduli[N] = std::fabs(data.y(q)) + std::fabs(base);
    ++N;
  }
  if (N < c + 3) return rec;

  // 3.-5. Period groups of the sample; reweighting; periods with fewer than two rows dropped.
  unsigned* const period_keys = indices(1);
  unsigned* const period = period_keys;
  for (size_t i = 0; i < N; ++i) period_keys[i] = data.time_group[rows[i]];
  const unsigned T0 = panel_renumber(period_keys, N, data.n_time_groups, period);
  std::vector<double> group_weight(T0, 1.0);
  std::vector<unsigned char> group_kept(T0, 1);
  if (data.reweight) {
    std::vector<double> treated(T0, 0.0), size(T0, 0.0);
    for (size_t i = 0; i < N; ++i) {
      treated[period[i]] += D[i];
      size[period[i]] += 1.0;
    }
    for (unsigned g = 0; g < T0; ++g) {
      const double share = treated[g] / size[g];
      if (share > 0.0 && share < 1.0) {
        group_weight[g] = 1.0 / (1.0 - share);
      } else {
        group_kept[g] = 0;
      }
    }
  }
  std::vector<unsigned> kept_count(T0, 0);
  for (size_t i = 0; i < N; ++i)
    if (group_kept[period[i]]) ++kept_count[period[i]];
  unsigned* const keep = indices(2);
  size_t N1 = 0;
  for (size_t i = 0; i < N; ++i)
    if (group_kept[period[i]] && kept_count[period[i]] >= 2) keep[N1++] = static_cast<unsigned>(i);
  if (N1 < c + 3) return rec;

  // 6. Periods and clusters of the rows left.
  unsigned* const kept_periods = indices(3);
  unsigned* const cluster_keys = indices(4);
  unsigned* const time_of = kept_periods;
  unsigned* const cluster_of = cluster_keys;
  for (size_t i = 0; i < N1; ++i) {
    kept_periods[i] = period[keep[i]];
    cluster_keys[i] = data.cluster_group[rows[keep[i]]];
  }
  const unsigned T1 = panel_renumber(kept_periods, N1, T0, time_of);
  const unsigned G1 = panel_renumber(cluster_keys, N1, data.n_cluster_groups, cluster_of);
  if (G1 < 2) return rec;

  // 7.-8. Design [D, controls] and the long difference, weighted time means removed. dyk compacts dy
  // in place: row i reads row keep[i] >= i.
  arma::mat Z(section(6), N1, k1, false, true);
  arma::vec dyk(section(0), N1, false, true);
  arma::vec w(section(2), N1, false, true);
  // Weighted sums of squares of what the long difference was formed from (both levels of it) and of
  // the design before the period means are removed: the magnitudes of the exact-fit rule.
  double outcome_squares = 0.0;
  arma::vec design_squares(k1, arma::fill::zeros);
  for (size_t i = 0; i < N1; ++i) {
    const size_t s = keep[i];
    Z(i, 0) = D[s];
    for (arma::uword j = 0; j < c; ++j) Z(i, 1 + j) = data.X(rows[s], j);
    dyk(i) = dy[s];
    w(i) = group_weight[period[s]];
    outcome_squares += w(i) * moduli[s] * moduli[s];
    for (arma::uword j = 0; j <= c; ++j) design_squares(j) += w(i) * Z(i, j) * Z(i, j);
  }
  // Their norms: the roots where the sums are safe from overflow and underflow, else the library's
  // norms of the weighted values, which are still at hand.
  auto weighted_norm = [&](double squares, const auto& value_of) {
    if (squares >= 1e-290 && squares <= 1e290) return std::sqrt(squares);
    arma::vec v(N1);
    for (size_t i = 0; i < N1; ++i) v(i) = std::sqrt(w(i)) * value_of(i);
    return arma::norm(v);
  };
  const double outcome_before = weighted_norm(outcome_squares, [&](size_t i) { return moduli[keep[i]]; });
  arma::vec design_before(k1);
  design_before(0) = weighted_norm(design_squares(0), [&](size_t i) { return D[keep[i]]; });
  for (arma::uword j = 0; j < c; ++j)
    design_before(1 + j) = weighted_norm(design_squares(1 + j), [&](size_t i) { return data.X(rows[keep[i]], j); });
  arma::mat means(T1, 2 + c, arma::fill::zeros);
  arma::vec weight_sum(T1, arma::fill::zeros);
  for (size_t i = 0; i < N1; ++i) {
    const unsigned g = time_of[i];
    weight_sum(g) += w(i);
    means(g, 0) += w(i) * dyk(i);
    for (arma::uword j = 0; j <= c; ++j) means(g, 1 + j) += w(i) * Z(i, j);
  }
  means.each_col() /= weight_sum;
  for (size_t i = 0; i < N1; ++i) {
    const unsigned g = time_of[i];
    dyk(i) -= means(g, 0);
    for (arma::uword j = 0; j <= c; ++j) Z(i, j) -= means(g, 1 + j);
  }

  // 9. Weighting.
  arma::vec sw(section(3), N1, false, true);
  arma::vec dyw(section(4), N1, false, true);
  arma::mat Zw(section(6 + k1), N1, k1, false, true);
  for (size_t i = 0; i < N1; ++i) {
    sw(i) = std::sqrt(w(i));
    dyw(i) = dyk(i) * sw(i);
  }
  for (arma::uword j = 0; j <= c; ++j)
    for (size_t i = 0; i < N1; ++i) Zw(i, j) = Z(i, j) * sw(i);
  const arma::mat A = Zw.t() * Zw;

  // 10. Collinearity screen by an incremental Cholesky factor of A.
  std::vector<arma::uword> accepted;
  arma::mat Lf(k1, k1, arma::fill::zeros);
  for (arma::uword j = 0; j <= c; ++j) {
    const arma::uword m = accepted.size();
    arma::vec l(m);
    for (arma::uword a = 0; a < m; ++a) {
      double v = A(accepted[a], j);
      for (arma::uword b = 0; b < a; ++b) v -= Lf(a, b) * l(b);
      l(a) = v / Lf(a, a);
    }
    const double Ajj = A(j, j);
    const double d = Ajj - arma::dot(l, l);
    if (panel_finite(d) && Ajj > 0.0 && d > 1e-10 * Ajj) {
      for (arma::uword b = 0; b < m; ++b) Lf(m, b) = l(b);
      Lf(m, m) = std::sqrt(d);
      accepted.push_back(j);
    } else {
      if (j == 0) return rec;
      ++rec.ndrop;
    }
  }
  const arma::uvec K(accepted);
  const arma::uword m = K.n_elem;

  // 11. Coefficients and the first column of the inverse. Without dropped columns the design is used
  // as it stands.
  const bool all_kept = m == k1;
  const arma::mat AK = A(K, K);
  arma::mat kept_columns(section(6 + 2 * k1), N1, m, false, true);
  if (!all_kept) kept_columns = Zw.cols(K);
  arma::mat& ZwK = all_kept ? Zw : kept_columns;
  arma::vec b, v;
  if (!solve_spd(b, AK, ZwK.t() * dyw)) return rec;
  arma::vec e1(m, arma::fill::zeros);
  e1(0) = 1.0;
  if (!solve_spd(v, AK, e1)) return rec;

  // 12.-13. Scores w e Z, in place of the weighted design, and their cluster sums.
  arma::vec u(section(5), N1, false, true);
  if (all_kept) u = Z * b;
  else u = Z.cols(K) * b;
  for (size_t i = 0; i < N1; ++i) u(i) = (dyk(i) - u(i)) * sw(i);
  // The verdict's residuals: refined once with the same solve, taken before the scores overwrite the
  // weighted design, so that the normal equations' error (growing with the condition of the design)
  // does not hide an exact fit.
  const arma::mat refined = refined_residuals(u, ZwK, [&](const arma::mat& r) {
    arma::vec d;
    if (!solve_spd(d, AK, ZwK.t() * r)) d.zeros(m);
    return d;
  });
  arma::mat& scores = ZwK;
  for (arma::uword a = 0; a < m; ++a)
    for (size_t i = 0; i < N1; ++i) scores(i, a) *= u(i);
  const arma::mat C = se_cluster_sums_cpp(scores, cluster_of, G1);

  // 14.-15. Small-sample factor and the result.
  const double dof = static_cast<double>(N1) - static_cast<double>(T1 + m);
  if (dof <= 0.0) return rec;
  const double f = (static_cast<double>(N1) - 1.0) / dof * (static_cast<double>(G1) / (G1 - 1.0));
  const arma::vec Cv = C * v;
  // An exact fit (weighted residuals within the rounding committed in forming the long difference,
  // removing the period means in closed form and fitting; it follows the norms before demeaning), or
  // cluster sums that cancel (v(0) is the bread's entry of the treatment indicator): no variance to
  // report.
  const double residual_squares = sum_of_squares(u.memptr(), N1);
  if (fit_leaves_rounding(arma::norm(refined, "fro"), fit_magnitude(outcome_before, design_before.elem(K), b), N1) ||
      panel_variance_vanishes(arma::dot(Cv, Cv), residual_squares * v(0)))
    return rec;
  const double variance = f * arma::dot(Cv, Cv);
  rec.estimate = b(0);
  rec.se = std::sqrt(std::max(variance, 0.0));
  rec.nobs = static_cast<unsigned>(N1);
  rec.nclust = G1;
  return rec;
}

Rcpp::List fLPDID_cpp(const arma::vec& y, const arma::vec& treat, const arma::mat& X, const arma::ivec& i_index,
                      const arma::ivec& t_index, const arma::ivec& cl_index, int pre_window, int post_window,
                      bool nonabsorbing, int Lwin, int ccc, bool pmd, bool reweight, int nthreads,
                      bool /* verbose: accepted, nothing is printed */) {
  const arma::uword n = y.n_elem;
  if (n == 0) Rcpp::stop("fLPDID_cpp: y is empty.");
  if (treat.n_elem != n || X.n_rows != n || i_index.n_elem != n || t_index.n_elem != n || cl_index.n_elem != n)
    Rcpp::stop("fLPDID_cpp: y, treat, X, i_index, t_index, cl_index must have the same length.");
  if (pre_window < 0 || post_window < 0) Rcpp::stop("fLPDID_cpp: pre_window and post_window must be non-negative.");
  // Event times: post distances 0..post_window, then pre distances from 2 (1 with pmd), one returned
  // row each, counted in 64 bits.
  const int first_pre = pmd ? 1 : 2;
  const long long n_post = static_cast<long long>(post_window) + 1;
  const long long n_e = n_post + std::max(0LL, static_cast<long long>(pre_window) - first_pre + 1);
  if (n_e > std::numeric_limits<int>::max())
    Rcpp::stop("fLPDID_cpp: pre_window and post_window are too large: the result's rows must not exceed "
               ".Machine$integer.max.");
  if (ccc < 0 || ccc > 2) Rcpp::stop("fLPDID_cpp: ccc must be one of 0, 1, or 2.");
  if (nonabsorbing && ccc > 0 && Lwin < 0)
    Rcpp::stop("fLPDID_cpp: Lwin must be non-negative when nonabsorbing = TRUE and ccc > 0.");
  if (panel_has_na(i_index) || panel_has_na(t_index) || panel_has_na(cl_index))
    Rcpp::stop("fLPDID_cpp: i_index, t_index and cl_index must not contain NA.");

  // No unit has rows further apart than the time span: later event times have no sample. Only the
  // others are listed, with their rows in the result.
  const long long span = panel_time_span(t_index);
  std::vector<int> event_h;
  std::vector<unsigned char> event_post;
  for (long long h = 0; h <= std::min<long long>(post_window, span); ++h) {
    event_h.push_back(static_cast<int>(h));
    event_post.push_back(1);
  }
  for (long long h = first_pre; h <= std::min<long long>(pre_window, span); ++h) {
    event_h.push_back(static_cast<int>(h));
    event_post.push_back(0);
  }
  const long long n_tasks = static_cast<long long>(event_h.size());
  // Each event time builds its sample from all rows and regresses it on the period effects.
  const double event_work = static_cast<double>(n) * static_cast<double>(X.n_cols + 2) * 8.0;
  const quorvex::Team team = quorvex::team_for(nthreads, n_tasks, event_work * static_cast<double>(n_tasks));

  // The preparation runs on the same team: the index beside the period and cluster codes, then the
  // rows' treatment changes and baselines.
  PanelIndex index;
  LPDIDData data(y, treat, X, t_index, index);
  data.nonabsorbing = nonabsorbing;
  data.ccc = ccc;
  data.reweight = reweight;
  panel_index_beside_codes(team, i_index, t_index, index,
                           {{t_index.memptr(), &data.time_group, &data.n_time_groups},
                            {cl_index.memptr(), &data.cluster_group, &data.n_cluster_groups}});
  data.treat_change.set_size(n);
  data.baseline.set_size(n);
  const long long n_rows = static_cast<long long>(n);
  const double* const tr = treat.memptr();
  const double* const y0 = y.memptr();
  const int* const period = t_index.memptr();
  double* const change = data.treat_change.memptr();
  double* const base = data.baseline.memptr();
#pragma omp parallel for num_threads(team.threads) schedule(static) if (team.active)
  for (long long r = 0; r < n_rows; ++r) {
    const long long q = panel_row_at(index.time_to_row[index.unit_of_row[r]], static_cast<long long>(period[r]) - 1);
    change[r] = q >= 0 && panel_finite(tr[r]) && panel_finite(tr[q]) ? tr[r] - tr[q] : kNaN;
    base[r] = q >= 0 && !pmd ? y0[q] : kNaN;
  }
  if (pmd) data.baseline = lpdid_pre_mean_baseline(y, t_index, index);
  if (nonabsorbing && ccc > 0) clean_control_flags(index, t_index, data.treat_change, Lwin, data);

  std::vector<LPDIDHorizon> records(static_cast<size_t>(n_tasks));
  // Nearest event times first: their samples are the largest (fewer rows lack the period h away), so
  // that the small ones fill the gaps at the end.
  std::vector<long long> order(static_cast<size_t>(n_tasks));
  std::iota(order.begin(), order.end(), 0LL);
  std::stable_sort(order.begin(), order.end(),
                   [&event_h](long long a, long long b) { return event_h[a] < event_h[b]; });
  const std::vector<unsigned char> done =
      quorvex::run_tasks<LPDIDScratch>(n_tasks, team, [&](long long task, LPDIDScratch& scratch) {
        const long long e = order[static_cast<size_t>(task)];
        records[e] = lpdid_horizon_cpp(data, event_h[e], event_post[e] != 0, scratch);
        return true;
      });

  // Every row starts as an event time without a sample; the listed ones take their records.
  const int rows = static_cast<int>(n_e);
  Rcpp::IntegerMatrix event_time = Rcpp::no_init(rows, 1);
  Rcpp::IntegerMatrix nobs(rows, 1), nclust(rows, 1), ndrop(rows, 1);  // zeros
  Rcpp::NumericMatrix estimate = Rcpp::no_init(rows, 1);
  Rcpp::NumericMatrix se = Rcpp::no_init(rows, 1);
  for (long long row = 0; row < n_e; ++row)
    event_time[row] = row < n_post ? static_cast<int>(row) : -static_cast<int>(row - n_post + first_pre);
  std::fill(estimate.begin(), estimate.end(), kNaN);
  std::fill(se.begin(), se.end(), kNaN);
  for (long long task = 0; task < n_tasks; ++task) {
    // A failed event time (out of memory) keeps the record it started with.
    const long long e = order[static_cast<size_t>(task)];
    if (!done[static_cast<size_t>(task)]) continue;
    const LPDIDHorizon& rec = records[static_cast<size_t>(e)];
    const long long h = event_h[static_cast<size_t>(e)];
    const long long row = event_post[static_cast<size_t>(e)] ? h : n_post + h - first_pre;
    estimate[row] = rec.estimate;
    se[row] = rec.se;
    nobs[row] = static_cast<int>(rec.nobs);
    nclust[row] = static_cast<int>(rec.nclust);
    ndrop[row] = rec.ndrop;
  }
  return Rcpp::List::create(Rcpp::Named("event_time") = event_time, Rcpp::Named("estimate") = estimate,
                            Rcpp::Named("se") = se, Rcpp::Named("nobs") = nobs, Rcpp::Named("nclust") = nclust,
                            Rcpp::Named("ndrop") = ndrop);
}
