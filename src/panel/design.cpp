#include "panel/panel.h"

#include <algorithm>

void lppanel_build_design(const arma::mat& y, const arma::mat& s, const arma::mat& X, int H, int p_max,
                          bool cumulative, const PanelIndex& index, const arma::Col<int>& t_index,
                          long long span, LPPanelDesign& design) {
  const arma::uword n = y.n_rows;
  const arma::uword ns = s.n_cols;
  const arma::uword nx = X.n_cols;
  const arma::vec y0 = y.col(0);

  design.XS.set_size(n, ns * nx);
  for (arma::uword i = 0; i < nx; ++i)
    for (arma::uword j = 0; j < ns; ++j) design.XS.col(i * ns + j) = X.col(i) % s.col(j);

  // Beyond the time span no unit has the period, so those leads and lags are entirely missing.
  const int n_leads = static_cast<int>(std::min<long long>(H, span)) + 1;
  const int n_lags = static_cast<int>(std::min<long long>(p_max, span));

  design.Y_lead.set_size(n, static_cast<arma::uword>(n_leads));
  arma::vec sum(n, arma::fill::zeros);
  for (int h = 0; h < n_leads; ++h) {
    const arma::vec lead = panel_time_shift(y0, index.rows_of_unit, index.time_to_row, t_index, h);
    if (cumulative) {
      sum += lead;
      design.Y_lead.col(h) = sum;
    } else {
      design.Y_lead.col(h) = lead;
    }
  }

  design.Y_lag.set_size(n, static_cast<arma::uword>(n_lags));
  design.XS_lag.assign(static_cast<size_t>(n_lags), arma::mat(n, design.XS.n_cols, arma::fill::none));
  for (int l = 1; l <= n_lags; ++l) {
    design.Y_lag.col(l - 1) = panel_time_shift(y0, index.rows_of_unit, index.time_to_row, t_index, -l);
    for (arma::uword c = 0; c < design.XS.n_cols; ++c)
      design.XS_lag[l - 1].col(c) =
          panel_time_shift(design.XS.col(c), index.rows_of_unit, index.time_to_row, t_index, -l);
  }
}
