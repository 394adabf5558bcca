#include "panel/panel.h"

#include <algorithm>
#include <functional>

namespace {

// Whether codes in lo .. hi over `rows` rows get a table over their range: when the range is below four
// slots per row plus a slack, at most a few times the memory of the rows, for gaps of any pattern.
bool fits_code_table(long long lo, long long hi, size_t rows) {
  constexpr long long kTableRowsPerCode = 4;
  constexpr long long kTableSlack = 64;
  return hi - lo < kTableRowsPerCode * static_cast<long long>(rows) + kTableSlack;
}

// out[i] = position of key_of(i) (below n_keys) among the distinct keys in order of first appearance,
// for i = 0 .. n - 1; returns their count. key_of(i) is read before out[i] is written.
template <class KeyOf>
unsigned number_by_first_appearance(size_t n, size_t n_keys, const KeyOf& key_of, unsigned* out) {
  std::vector<unsigned> position(n_keys, kPanelNoRow);
  unsigned next = 0;
  for (size_t i = 0; i < n; ++i) {
    unsigned& p = position[key_of(i)];
    if (p == kPanelNoRow) p = next++;
    out[i] = p;
  }
  return next;
}

}  // namespace

void panel_build_index(const arma::Col<int>& i_index, const arma::Col<int>& t_index,
                       PanelCodes& unit_of_row, std::vector<std::vector<unsigned>>& rows_of_unit,
                       std::vector<PanelTimeMap>& time_to_row) {
  const arma::uword n = i_index.n_elem;
  const unsigned G = panel_first_appearance_codes(i_index, unit_of_row);

  std::vector<unsigned> count(G, 0);
  for (arma::uword r = 0; r < n; ++r) ++count[unit_of_row[r]];
  rows_of_unit.assign(G, std::vector<unsigned>());
  for (unsigned g = 0; g < G; ++g) rows_of_unit[g].reserve(count[g]);
  for (arma::uword r = 0; r < n; ++r) rows_of_unit[unit_of_row[r]].push_back(static_cast<unsigned>(r));

  time_to_row.assign(G, PanelTimeMap());
  for (unsigned g = 0; g < G; ++g) {
    const std::vector<unsigned>& rows = rows_of_unit[g];
    PanelTimeMap& times = time_to_row[g];
    long long lo = std::numeric_limits<long long>::max(), hi = std::numeric_limits<long long>::min();
    for (const unsigned row : rows) {
      lo = std::min<long long>(lo, t_index(row));
      hi = std::max<long long>(hi, t_index(row));
    }
    // Rows are in input order, so the first row of a repeated (unit, time) pair is met first and kept.
    if (fits_code_table(lo, hi, rows.size())) {
      times.first = lo;
      times.table.assign(static_cast<size_t>(hi - lo + 1), kPanelNoRow);
      for (const unsigned row : rows) {
        unsigned& slot = times.table[static_cast<size_t>(t_index(row) - lo)];
        if (slot == kPanelNoRow) slot = row;
      }
    } else {
      times.tabled = false;
      times.pairs.reserve(rows.size());
      for (const unsigned row : rows) times.pairs.emplace_back(t_index(row), row);
      std::stable_sort(times.pairs.begin(), times.pairs.end(), panel_code_less);
      const auto same_code = [](const std::pair<int, unsigned>& a, const std::pair<int, unsigned>& b) {
        return a.first == b.first;
      };
      times.pairs.erase(std::unique(times.pairs.begin(), times.pairs.end(), same_code), times.pairs.end());
    }
  }
}

std::vector<std::pair<int, unsigned>> panel_codes_in_order(const PanelTimeMap& times) {
  if (!times.tabled) return times.pairs;
  std::vector<std::pair<int, unsigned>> entries;
  for (size_t j = 0; j < times.table.size(); ++j)
    if (times.table[j] != kPanelNoRow)
      entries.emplace_back(static_cast<int>(times.first + static_cast<long long>(j)), times.table[j]);
  return entries;
}

arma::vec panel_time_shift(const arma::vec& x, const PanelIndex& index, const arma::Col<int>& t_index, int k) {
  arma::vec out(x.n_elem, arma::fill::none);
  panel_time_shift_into(x.memptr(), index, t_index, k, out.memptr());
  return out;
}

void panel_time_shift_into(const double* x, const PanelIndex& index, const arma::Col<int>& t_index, int k,
                           double* out) {
  const size_t n = index.unit_of_row.size();
  for (size_t r = 0; r < n; ++r) {
    const long long q =
        panel_row_at(index.time_to_row[index.unit_of_row[r]], static_cast<long long>(t_index(r)) + k);
    out[r] = q >= 0 ? x[q] : arma::datum::nan;
  }
}

void panel_index_beside_codes(const quorvex::Team& team, const arma::Col<int>& i_index,
                              const arma::Col<int>& t_index, PanelIndex& index,
                              const std::vector<PanelCodeJob>& jobs) {
  const arma::uword n = i_index.n_elem;
  std::vector<std::function<void()>> work;
  work.push_back(
      [&] { panel_build_index(i_index, t_index, index.unit_of_row, index.rows_of_unit, index.time_to_row); });
  for (const PanelCodeJob& job : jobs) {
    job.codes->reserve(n);
    work.push_back([&job, n] {
      // A view, not a copy: a fresh row-sized copy would cost a page fault every 4 KB.
      const arma::Col<int> ids(const_cast<int*>(job.ids), n, false, true);
      *job.count = panel_first_appearance_codes(ids, *job.codes);
    });
  }
  quorvex::run_side_by_side(team, work);
}

unsigned panel_first_appearance_codes(const arma::Col<int>& ids, PanelCodes& code) {
  const arma::uword n = ids.n_elem;
  code.assign(n, 0);
  if (n == 0) return 0;
  const long long lo = ids.min(), hi = ids.max();
  // Ids within a short range (the usual 1..G or 1..T) are numbered through a table over the range,
  // others through a hash map.
  if (fits_code_table(lo, hi, n))
    return number_by_first_appearance(
        n, static_cast<size_t>(hi - lo + 1),
        [&ids, lo](size_t r) { return static_cast<size_t>(ids(static_cast<arma::uword>(r)) - lo); }, code.data());
  std::unordered_map<int, unsigned> position;
  position.reserve(512);
  for (arma::uword r = 0; r < n; ++r) {
    const auto inserted = position.emplace(ids(r), static_cast<unsigned>(position.size()));
    code[r] = inserted.first->second;
  }
  return static_cast<unsigned>(position.size());
}

unsigned panel_renumber(const PanelCodes& keys, unsigned n_keys, PanelCodes& out) {
  out.resize(keys.size());
  return panel_renumber(keys.data(), keys.size(), n_keys, out.data());
}

unsigned panel_renumber(const unsigned* keys, size_t n, unsigned n_keys, unsigned* out) {
  return number_by_first_appearance(n, n_keys, [keys](size_t i) { return keys[i]; }, out);
}

bool panel_has_na(const arma::Mat<int>& ids) {
  return std::find(ids.begin(), ids.end(), NA_INTEGER) != ids.end();
}

long long panel_time_span(const arma::Col<int>& t_index) {
  if (t_index.n_elem == 0) return 0;
  return static_cast<long long>(t_index.max()) - static_cast<long long>(t_index.min());
}
