#include "panel/panel.h"

#include <algorithm>

void panel_build_index(const arma::Col<int>& i_index, const arma::Col<int>& t_index,
                       std::vector<unsigned>& unit_of_row, std::vector<std::vector<unsigned>>& rows_of_unit,
                       std::vector<PanelTimeMap>& time_to_row) {
  const arma::uword n = i_index.n_elem;
  std::vector<unsigned> codes;
  const unsigned G = panel_first_appearance_codes(i_index, codes);
  unit_of_row.swap(codes);

  std::vector<unsigned> count(G, 0);
  for (arma::uword r = 0; r < n; ++r) ++count[unit_of_row[r]];
  rows_of_unit.assign(G, std::vector<unsigned>());
  for (unsigned g = 0; g < G; ++g) rows_of_unit[g].reserve(count[g]);
  for (arma::uword r = 0; r < n; ++r) rows_of_unit[unit_of_row[r]].push_back(static_cast<unsigned>(r));

  time_to_row.assign(G, PanelTimeMap());
  for (unsigned g = 0; g < G; ++g) {
    PanelTimeMap& times = time_to_row[g];
    times.reserve(2 * static_cast<size_t>(rows_of_unit[g].size()));
    // emplace never overwrites: the first row of a repeated (unit, time) pair wins.
    for (const unsigned row : rows_of_unit[g]) times.emplace(t_index(row), row);
  }
}

arma::vec panel_time_shift(const arma::vec& x, const std::vector<std::vector<unsigned>>& rows_of_unit,
                           const std::vector<PanelTimeMap>& time_to_row, const arma::Col<int>& t_index,
                           int k) {
  arma::vec out(x.n_elem, arma::fill::none);
  out.fill(arma::datum::nan);
  for (size_t g = 0; g < rows_of_unit.size(); ++g) {
    const PanelTimeMap& times = time_to_row[g];
    for (const unsigned r : rows_of_unit[g]) {
      const long long q = panel_row_at(times, static_cast<long long>(t_index(r)) + k);
      if (q >= 0) out(r) = x(static_cast<arma::uword>(q));
    }
  }
  return out;
}

unsigned panel_first_appearance_codes(const arma::Col<int>& ids, std::vector<unsigned>& code) {
  std::unordered_map<int, unsigned> position;
  position.reserve(512);
  code.assign(ids.n_elem, 0);
  for (arma::uword r = 0; r < ids.n_elem; ++r) {
    const auto inserted = position.emplace(ids(r), static_cast<unsigned>(position.size()));
    code[r] = inserted.first->second;
  }
  return static_cast<unsigned>(position.size());
}

unsigned panel_renumber(const std::vector<unsigned>& keys, unsigned n_keys, std::vector<unsigned>& out) {
  const unsigned none = std::numeric_limits<unsigned>::max();
  std::vector<unsigned> position(n_keys, none);
  unsigned next = 0;
  out.resize(keys.size());
  for (size_t i = 0; i < keys.size(); ++i) {
    unsigned& p = position[keys[i]];
    if (p == none) p = next++;
    out[i] = p;
  }
  return next;
}

bool panel_has_na(const arma::Col<int>& ids) {
  return std::find(ids.begin(), ids.end(), NA_INTEGER) != ids.end();
}

long long panel_time_span(const arma::Col<int>& t_index) {
  if (t_index.n_elem == 0) return 0;
  return static_cast<long long>(t_index.max()) - static_cast<long long>(t_index.min());
}
