#include "panel/panel.h"

#include <algorithm>
#include <cmath>

namespace {

// One column of the design: x shifted by k periods within units, into out.
struct ShiftTask {
  const double* x;
  int k;
  double* out;
};

}  // namespace

void lppanel_build_design(const arma::mat& y, const arma::mat& s, const arma::mat& X, int H, int p_max,
                          bool cumulative, const PanelIndex& index, const arma::Col<int>& t_index,
                          long long span, int nthreads, LPPanelDesign& design) {
  const arma::uword n = y.n_rows;
  const arma::uword ns = s.n_cols;
  const arma::uword nx = X.n_cols;
  const double* y0 = y.colptr(0);

  const arma::uword k = ns * nx;
  // Beyond the time span no unit has the period, so those leads and lags are entirely missing.
  const int n_leads = static_cast<int>(std::min<long long>(H, span)) + 1;
  const int n_lags = static_cast<int>(std::min<long long>(p_max, span));

  design.n_leads = n_leads;
  design.y0 = y0;
  design.index = &index;
  design.t_index = &t_index;
  const arma::uword stored_leads = cumulative ? static_cast<arma::uword>(n_leads) : 0;

  // One block for every column, unfilled: each is written once, the shifts by their own task in the
  // region. The matrices are views of it, moved in.
  const arma::uword n_columns = k + 2 * stored_leads + static_cast<arma::uword>(n_lags) * (1 + k);
  double* next = quorvex::huge_page_block_data(design.storage, static_cast<size_t>(n) * n_columns);
  auto take = [&](arma::uword columns) {
    arma::mat view(next, n, columns, false, true);
    next += n * columns;
    return view;
  };
  design.XS = take(k);
  for (arma::uword i = 0; i < nx; ++i)
    for (arma::uword j = 0; j < ns; ++j) design.XS.col(i * ns + j) = X.col(i) % s.col(j);
  design.Y_lead = take(stored_leads);
  design.Y_lead_terms = take(stored_leads);
  design.Y_lag = take(static_cast<arma::uword>(n_lags));
  design.XS_lag.clear();
  design.XS_lag.reserve(static_cast<size_t>(n_lags));  // no reallocation: the views must not be copied
  for (int l = 1; l <= n_lags; ++l) design.XS_lag.push_back(take(k));

  std::vector<ShiftTask> tasks;
  for (arma::uword h = 0; h < stored_leads; ++h) tasks.push_back({y0, static_cast<int>(h), design.Y_lead.colptr(h)});
  for (int l = 1; l <= n_lags; ++l) {
    arma::mat& lagged = design.XS_lag[static_cast<size_t>(l - 1)];
    tasks.push_back({y0, -l, design.Y_lag.colptr(l - 1)});
    for (arma::uword c = 0; c < k; ++c) tasks.push_back({design.XS.colptr(c), -l, lagged.colptr(c)});
  }

  const long long n_tasks = static_cast<long long>(tasks.size());
  const quorvex::Team team =
      quorvex::team_for(nthreads, n_tasks, 4.0 * static_cast<double>(n) * static_cast<double>(n_tasks));
  // Only the shifts run here: they read the index and their source columns, and write their own column.
#pragma omp parallel for num_threads(team.threads) schedule(dynamic, 1) if (team.active)
  for (long long j = 0; j < n_tasks; ++j) {
    const ShiftTask& task = tasks[static_cast<size_t>(j)];
    panel_time_shift_into(task.x, index, t_index, task.k, task.out);
  }

  // Running sums over the leads, row by row in lead order, beside the running sums of their moduli.
  if (cumulative) {
    design.Y_lead_terms.col(0) = arma::abs(design.Y_lead.col(0));
    for (arma::uword h = 1; h < stored_leads; ++h) {
      const double* previous = design.Y_lead.colptr(h - 1);
      const double* previous_terms = design.Y_lead_terms.colptr(h - 1);
      double* current = design.Y_lead.colptr(h);
      double* current_terms = design.Y_lead_terms.colptr(h);
      for (arma::uword r = 0; r < n; ++r) {
        const double term = current[r];
        current[r] = previous[r] + term;
        current_terms[r] = previous_terms[r] + std::fabs(term);
      }
    }
  }
}

const double* lppanel_lead(const LPPanelDesign& design, int h, PanelBuffer& scratch) {
  if (design.Y_lead.n_cols > 0) return design.Y_lead.colptr(static_cast<arma::uword>(h));
  double* lead = quorvex::huge_page_block_data(scratch, design.index->unit_of_row.size());
  panel_time_shift_into(design.y0, *design.index, *design.t_index, h, lead);
  return lead;
}
