/*
 * Sums score rows within clusters and forms the unscaled meats C'C from those sums. One-way sums
 * map each id to its rank among the sorted distinct ids and then add rows by that dense index.
 * Pair sums key a hash on both ids, giving one row per distinct pair. The two-way meat combines
 * both one-way meats with the pair meat, and small helpers count clusters, give the CR1 factor and
 * test whether fixed-effect levels nest in clusters.
 */
#include "core/core.h"

#include <algorithm>
#include <cstdint>
#include <unordered_map>

namespace {

// Sorted distinct values of an id vector.
std::vector<int> sorted_distinct(const arma::Col<int>& ids) {
  std::vector<int> values(ids.begin(), ids.end());
  std::sort(values.begin(), values.end());
  values.erase(std::unique(values.begin(), values.end()), values.end());
  return values;
}

}  // namespace

// index must hold at least scores.n_rows entries, since the pointer overload reads one entry per
// score row.
arma::mat se_cluster_sums_cpp(const arma::mat& scores, const std::vector<unsigned>& index, unsigned G) {
  return se_cluster_sums_cpp(scores, index.data(), G);
}

arma::mat se_cluster_sums_cpp(const arma::mat& scores, const unsigned* index, unsigned G) {
  arma::mat sums(G, scores.n_cols, arma::fill::zeros);
  const arma::uword n = scores.n_rows;
  // An index past the clusters fails with the matrix library's own row bounds error, before any sum.
  for (arma::uword i = 0; i < n; ++i)
    if (index[i] >= G) (void)sums.row(index[i]);
  // Column by column, one pass per column instead of a strided row update per row; a run of rows in
  // one cluster (rows sorted by cluster) adds up in a register rather than through memory. Each sum
  // still adds its rows in order.
  for (arma::uword j = 0; j < scores.n_cols && n > 0; ++j) {
    const double* s = scores.colptr(j);
    double* c = sums.colptr(j);
    // The run starts from the cluster's stored sum, so a cluster that comes back after another one
    // continues its earlier total. For example, index 0,1,0 with scores 1,2,3 stores 1 into c[0]
    // and 2 into c[1], then resumes c[0] at 1 and ends at 4.
    unsigned current = index[0];
    double run = c[current];
    for (arma::uword i = 0; i < n; ++i) {
      if (index[i] != current) {
        c[current] = run;
        current = index[i];
        run = c[current];
      }
      run += s[i];
    }
    // The last open run is written back here, because the loop only stores a run when the index
    // changes.
    c[current] = run;
  }
  return sums;
}

arma::mat se_cluster_sums_cpp(const arma::mat& scores, const arma::Col<int>& ids) {
  const std::vector<int> values = sorted_distinct(ids);
  std::unordered_map<int, unsigned> position;
  position.reserve(std::max<std::size_t>(1, 2 * values.size()));
  for (unsigned g = 0; g < values.size(); ++g) position.emplace(values[g], g);
  std::vector<unsigned> index(scores.n_rows);
  // at() cannot miss, since every id appears in values by construction.
  for (arma::uword i = 0; i < scores.n_rows; ++i) index[i] = position.at(ids(i));
  return se_cluster_sums_cpp(scores, index, static_cast<unsigned>(values.size()));
}

arma::mat se_cluster_pair_sums_cpp(const arma::mat& scores, const arma::Col<int>& ids1,
                                   const arma::Col<int>& ids2) {
  const arma::uword n = scores.n_rows;
  // n rows bound the number of distinct pairs; the unused tail is cut by the resize below, which
  // keeps the first P rows.
  arma::mat sums(n, scores.n_cols, arma::fill::zeros);
  std::unordered_map<std::uint64_t, arma::uword> row_of;
  row_of.reserve(std::max<std::size_t>(1, 2 * static_cast<std::size_t>(n)));
  arma::uword P = 0;
  for (arma::uword i = 0; i < n; ++i) {
    const int a = ids1(i);
    const int b = ids2(i);
    // High word: the bits of the first id, low word: the bits of the second; distinct pairs, distinct keys.
    const std::uint64_t key = (static_cast<std::uint64_t>(static_cast<std::uint32_t>(a)) << 32) |
                              static_cast<std::uint32_t>(b);
    const auto found = row_of.find(key);
    if (found == row_of.end()) {
      row_of.emplace(key, P);
      // The first row of a new pair is copied rather than added, so its sum row needs no zeroing.
      sums.row(P) = scores.row(i);
      ++P;
    } else {
      sums.row(found->second) += scores.row(i);
    }
  }
  sums.resize(P, scores.n_cols);
  return sums;
}

arma::mat se_cluster_cpp(const arma::mat& scores, const arma::Col<int>& ids) {
  const arma::mat C = se_cluster_sums_cpp(scores, ids);
  return C.t() * C;
}

arma::mat se_cluster_pair_cpp(const arma::mat& scores, const arma::Col<int>& ids1,
                              const arma::Col<int>& ids2) {
  const arma::mat P = se_cluster_pair_sums_cpp(scores, ids1, ids2);
  return P.t() * P;
}

arma::mat se_cluster_twoway_cpp(const arma::mat& scores, const arma::Col<int>& ids1,
                                const arma::Col<int>& ids2) {
  const arma::mat C1 = se_cluster_sums_cpp(scores, ids1);
  const arma::mat C2 = se_cluster_sums_cpp(scores, ids2);
  const arma::mat P = se_cluster_pair_sums_cpp(scores, ids1, ids2);
  const arma::mat M1 = C1.t() * C1;
  const arma::mat M2 = C2.t() * C2;
  const arma::mat M12 = P.t() * P;
  // Observations in the same pair fall in one cluster of each dimension, so their products appear
  // in both one-way meats and are subtracted once.
  return (M1 + M2) - M12;
}

unsigned se_n_clusters_cpp(const arma::Col<int>& ids) {
  return static_cast<unsigned>(sorted_distinct(ids).size());
}

unsigned se_n_levels_cpp(const arma::Col<int>& levels) { return se_n_clusters_cpp(levels); }

double se_cr1_factor_cpp(unsigned G, unsigned N, unsigned K) {
  // K of 0 is raised to 1 only for the guard; the formula still uses K. For example, G = 10, N =
  // 100 and K = 5 give 99/95 * 10/9, about 1.158.
  const unsigned K_eff = K > 0 ? K : 1;
  if (K_eff < N && G > 1) {
    return ((static_cast<double>(N) - 1.0) / (static_cast<double>(N) - static_cast<double>(K))) *
           (static_cast<double>(G) / (static_cast<double>(G) - 1.0));
  }
  return 1.0;
}

bool se_fe_nested_cpp(const arma::Col<int>& fe_levels, const arma::Col<int>& cluster_ids) {
  if (fe_levels.n_elem != cluster_ids.n_elem) return false;
  std::unordered_map<int, int> cluster_of;
  cluster_of.reserve(std::max<std::size_t>(1, 2 * static_cast<std::size_t>(fe_levels.n_elem)));
  for (arma::uword i = 0; i < fe_levels.n_elem; ++i) {
    const auto inserted = cluster_of.emplace(fe_levels[i], cluster_ids[i]);
    // The first cluster seen for a level is recorded, and any later row of that level in a
    // different cluster fails. Empty inputs give true.
    if (!inserted.second && inserted.first->second != cluster_ids[i]) return false;
  }
  return true;
}
