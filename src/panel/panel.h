// Panel local projections: the panel index (row look-up by unit and time code, leads and lags within
// units), panel local projections with fixed effects removed by alternating projections and one-way or
// two-way clustered standard errors, and the local-projection difference-in-differences estimator.
// Functions taking or returning Rcpp types, and the index and design builders, run on R's thread; the
// demeaning, horizon and event-time functions are reentrant and run inside the parallel loops.
#ifndef QUORVEX_PANEL_PANEL_H
#define QUORVEX_PANEL_PANEL_H

#include "quorvex.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <unordered_map>
#include <utility>
#include <vector>

// Finite means magnitude at most the largest double: NA, NaN and +-Inf are not.
inline bool panel_finite(double x) { return std::fabs(x) <= std::numeric_limits<double>::max(); }

// A thread's scratch block, reused from task to task.
using PanelBuffer = quorvex::HugePageBlock<double>;

// A row-sized array of codes (units, periods, levels, sample rows): huge pages for its first touch.
using PanelCodes = quorvex::huge_page_vector<unsigned>;

// ---- Panel index and time shifts ----

// A unit's rows by time code. A table over the unit's code range when that range is short against its
// row count (panels observed in most periods): a lookup is one load. Otherwise, for codes far apart,
// the (code, row) pairs in code order, searched by bisection. A repeated code keeps its first row.
constexpr unsigned kPanelNoRow = std::numeric_limits<unsigned>::max();
struct PanelTimeMap {
  long long first = 0;                          // code of table[0]
  std::vector<unsigned> table;                  // row of code first + j, or kPanelNoRow
  std::vector<std::pair<int, unsigned>> pairs;  // the sparse form; empty when tabled
  bool tabled = true;
};

// Unit position of each row (order of first appearance of the id), the rows of each unit in input
// order, and per unit the row holding each time code (the first such row when a code repeats).
struct PanelIndex {
  PanelCodes unit_of_row;
  std::vector<std::vector<unsigned>> rows_of_unit;
  std::vector<PanelTimeMap> time_to_row;
};

void panel_build_index(const arma::Col<int>& i_index, const arma::Col<int>& t_index,
                       PanelCodes& unit_of_row, std::vector<std::vector<unsigned>>& rows_of_unit,
                       std::vector<PanelTimeMap>& time_to_row);

// Order of (code, row) pairs by code alone.
inline bool panel_code_less(const std::pair<int, unsigned>& a, const std::pair<int, unsigned>& b) {
  return a.first < b.first;
}

// The index's row at time code `code` of a unit, or -1. The code is a 64-bit sum of a time code and a
// shift, so codes outside the range of int are simply absent.
inline long long panel_row_at(const PanelTimeMap& times, long long code) {
  if (code < std::numeric_limits<int>::min() || code > std::numeric_limits<int>::max()) return -1;
  if (times.tabled) {
    const long long j = code - times.first;
    if (j < 0 || j >= static_cast<long long>(times.table.size())) return -1;
    const unsigned row = times.table[static_cast<size_t>(j)];
    return row == kPanelNoRow ? -1 : static_cast<long long>(row);
  }
  const std::pair<int, unsigned> key(static_cast<int>(code), 0u);
  const auto found = std::lower_bound(times.pairs.begin(), times.pairs.end(), key, panel_code_less);
  return (found == times.pairs.end() || found->first != key.first) ? -1 : static_cast<long long>(found->second);
}

// The unit's (time code, row) entries in ascending code order.
std::vector<std::pair<int, unsigned>> panel_codes_in_order(const PanelTimeMap& times);

// x moved k periods by time code within units: entry r is x at the unit's row with code t(r) + k, NaN
// when the unit has no such row.
arma::vec panel_time_shift(const arma::vec& x, const PanelIndex& index, const arma::Col<int>& t_index, int k);
// The same into out[0 .. n - 1] (n rows of x), row by row. Reentrant.
void panel_time_shift_into(const double* x, const PanelIndex& index, const arma::Col<int>& t_index, int k,
                           double* out);

// 0-based position of each id among the distinct ids in order of first appearance; returns their count.
unsigned panel_first_appearance_codes(const arma::Col<int>& ids, PanelCodes& code);

// An id column (one id per row of the index) to number by first appearance: its codes and their count.
struct PanelCodeJob {
  const int* ids;
  PanelCodes* codes;
  unsigned* count;
};

// The index of (i_index, t_index) and the first-appearance codes of each job's column, side by side
// on the team. The index is built on the calling thread and the code arrays are reserved there first,
// so that all the memory that outlives the region comes from that thread's heap, whichever thread
// fills it. The id columns are read in place.
void panel_index_beside_codes(const quorvex::Team& team, const arma::Col<int>& i_index,
                              const arma::Col<int>& t_index, PanelIndex& index,
                              const std::vector<PanelCodeJob>& jobs);

// Keys (each below n_keys) renumbered from 0 in order of first appearance; returns their count.
unsigned panel_renumber(const PanelCodes& keys, unsigned n_keys, PanelCodes& out);
// The same for the n keys at keys, into out[0 .. n - 1]; out may be keys.
unsigned panel_renumber(const unsigned* keys, size_t n, unsigned n_keys, unsigned* out);

// True when a column or matrix holds R's integer NA.
bool panel_has_na(const arma::Mat<int>& ids);

// Largest minus smallest time code (0 for no rows), in 64 bits.
long long panel_time_span(const arma::Col<int>& t_index);

// ---- Fixed-effect demeaning ----

// Whether x's square enters the reference BLAS's nrm2 as it is: a zero, or a magnitude within
// [2^-511, 2^486] (others it scales).
inline bool panel_plain_square(double x) {
  const double a = std::fabs(x);
  return (a == 0.0) | ((a >= 1.4916681462400413e-154) & (a <= 1.997919072202235e+146));
}

// The matrix library's 2-norm of the n values at x, given `squares`, their sum of squares in row order,
// and `plain`, whether every square is plain: the root of the sum when that is what the library
// computes (32 or more values, whose norm it takes from the BLAS's nrm2, which then sums exactly these
// squares in this order; a nonzero finite root), otherwise the library's norm of the values.
double panel_column_norm(const double* x, arma::uword n, double squares, bool plain);

// One fixed-effect dimension over the rows of one regression: the level of each row (0-based, dense)
// and the row count of each level (levels without rows have count 0).
struct HDFEGroups {
  PanelCodes level;
  std::vector<double> count;
};

// Number of levels with rows.
unsigned hdfe_present_levels(const HDFEGroups& g);

// The groups of the rows `rows` of a dimension whose levels over all rows are `level_all` (n_levels
// distinct levels).
HDFEGroups hdfe_subset_groups(const PanelCodes& level_all, unsigned n_levels, const PanelCodes& rows);
// The same into g, whose vectors keep their capacity.
void hdfe_subset_groups_into(const PanelCodes& level_all, unsigned n_levels, const PanelCodes& rows,
                             HDFEGroups& g);

// One alternating-projection step for one dimension: subtracts from every column of M the means of its
// groups; returns the squared Frobenius norm of the change. `sums` is scratch.
double hdfe_sweep_cpp(arma::mat& M, const HDFEGroups& groups, std::vector<double>& sums);

// Per column of M, what the passes of the projections did: the sum of squares of the column as the
// first pass left it, and as the last pass left it with that pass's change (summed over the
// dimensions), all in row order. The last pass's sums are empty when M changed after it; all are empty
// when no pass ran.
struct HDFEPassRecord {
  std::vector<double> first_squares, squares, changes;
  void clear() {
    squares.clear();
    changes.clear();
  }
};

// Passes of sweeps over every dimension until a pass changes M by at most 1e-8 max(m, |M|) (Frobenius
// norms, the change being the root of the summed sweep changes; m the root mean square entry of M as
// the first pass left it, so that the rule follows the data's units and no level the effects remove)
// or 10000 passes; accelerated by Irons-Tuck extrapolation between passes. Returns true when the last
// pass met the criterion. When `record` is given, it receives the passes' record.
bool hdfe_demean_cpp(arma::mat& M, const std::vector<HDFEGroups>& groups, HDFEPassRecord* record = nullptr);

// Rank of the fixed-effect dummies of the groups (exact for one or two dimensions; for more, the rank
// of the first two, a lower bound).
unsigned hdfe_rank_cpp(const std::vector<HDFEGroups>& groups);

// Least squares after demeaning. Column 0 of M is the outcome, columns 1..p the regressors. A regressor
// that demeaning leaves within its own error is absorbed and left out: a norm after demeaning at most
// fit_rounding_tolerance(n) times its norm before (`norm_before`, level included), plus, where the passes
// stop short of rounding for that column, 1e-6 of its norm after the first pass.
struct HDFEFit {
  bool converged = true;
  // Whether the demeaned outcome and kept regressors are accurate to rounding: the group means are
  // removed in closed form (at most one dimension) or the last pass of the projections moved none of
  // these columns beyond rounding. The fit's own rounding then decides an exact fit.
  bool demeaned_to_rounding = false;
  bool ok = false;         // coefficients computed: some regressor kept, full rank, residual dof left
  arma::uvec kept;         // regressor positions (0-based, among the p) that were estimated
  arma::vec beta;          // coefficients of the kept regressors
  arma::mat bread;         // (X'X)^-1 of the kept regressors
  // Sums of squares of the demeaned outcome and of the residuals, from the triangular factor.
  double outcome_squares = 0.0, residual_squares = 0.0;
};
// `work` is scratch for the factorisation (reused across calls by the caller).
HDFEFit hdfe_demean_solve_cpp(arma::mat& M, const std::vector<HDFEGroups>& groups,
                              const arma::vec& norm_before, PanelBuffer& work);

// Relative accuracy of the demeaned outcome and kept regressors of a fit on n rows: fit_rounding_tolerance(n)
// when demeaned to rounding, the passes' stopping tolerance otherwise. After demeaning by passes, a
// residual norm within this share of the demeaned outcome's is no residual variation.
double hdfe_demeaning_accuracy(const HDFEFit& fit, arma::uword n);

// ---- Panel local projections ----

// Horizon status codes.
enum LPPanelStatus : int {
  kPanelEstimated = 0,
  kPanelNoRows = 1,         // no complete observations
  kPanelNotConverged = 2,   // demeaning did not converge; estimates computed
  kPanelNotEstimable = 3,   // every interaction absorbed or collinear, or no residual degrees of freedom
  kPanelNoVariance = 4,     // fewer than two clusters, or a non-positive two-way variance
  kPanelFailed = 5,         // out of memory or a matrix library failure
  kPanelNoResidual = 6      // an exact fit, or a clustered variance that vanishes to rounding
};

// The shared design: state x shock interactions, leads and lags by time code. Leads and lags beyond
// the panel's time span are all missing and are not stored (`n_leads` = min(H, span) + 1 leads have
// rows; `Y_lag` and `XS_lag` hold min(p_max, span) lags). Cumulative leads are stored, as running sums;
// plain leads are not: each horizon shifts the outcome itself (lppanel_lead), so that no block of every
// lead is mapped and faulted afresh on every call.
struct LPPanelDesign {
  PanelBuffer storage;            // every column below, in one block; the matrices are views of it
  int n_leads = 0;
  arma::mat XS;                   // n x k, column i * ns + j = X(:, i) % s(:, j)
  arma::mat Y_lead;               // cumulative only, column h: the sum of y0 over t..t+h; else empty
  // Cumulative only, column h: the sum of |y0| over t..t+h, the magnitude the running sum was formed
  // from (its rounding follows it, not the sum's own size); else empty.
  arma::mat Y_lead_terms;
  arma::mat Y_lag;                // column l - 1: y0 at t - l
  std::vector<arma::mat> XS_lag;  // matrix l - 1: XS at t - l
  // What a horizon shifts its plain lead from.
  const double* y0 = nullptr;
  const PanelIndex* index = nullptr;
  const arma::Col<int>* t_index = nullptr;
};

// Its columns are independent shifts, built by a team of the thread rule's size for nthreads, into a
// default-constructed design (its matrices become views of its block). The design refers to y, index
// and t_index, which must outlive it.
void lppanel_build_design(const arma::mat& y, const arma::mat& s, const arma::mat& X, int H, int p_max,
                          bool cumulative, const PanelIndex& index, const arma::Col<int>& t_index,
                          long long span, int nthreads, LPPanelDesign& design);

// The outcome of horizon h (below n_leads): the stored cumulative lead, or y0 at t + h written into
// `scratch`. Reentrant.
const double* lppanel_lead(const LPPanelDesign& design, int h, PanelBuffer& scratch);

// Columns of horizon h: the outcome `lead`, then the regressors in order (the k interactions; for
// l = 1..L, L = min(h, p_max), the outcome lag l and the interaction lags l; the controls). The caller
// checks that the design stores those lags.
std::vector<const double*> lppanel_horizon_columns(const LPPanelDesign& design, const arma::mat& W, int h,
                                                   int p_max, const double* lead);

// Rows of the horizons up to the time span, min(H, span) + 1; later horizons have status 1.
struct LPPanelResult {
  arma::mat estimate, SE, df;  // rows x k
  arma::Col<int> status;       // rows
  arma::Col<int> converged;
  arma::Col<int> nobs;
};

// Read-only inputs of every horizon: the design, the data and the per-row level codes built once.
struct LPPanelInputs {
  const LPPanelDesign& design;
  const arma::mat& s;
  const arma::mat& W;
  const PanelCodes& unit_pos;                   // cluster position of each row: its unit
  std::vector<PanelCodes> fe_level;             // per fixed-effect column: level of each row
  std::vector<unsigned> fe_levels;              // per fixed-effect column: number of levels
  PanelCodes time_pos;                          // cluster position of each row: its period
  unsigned n_units = 0, n_times = 0;
  int p_max = 0;
  int ssc_mode = 0;
  int cluster_mode = 0;
};

// Buffers of one thread, reused from horizon to horizon so that large blocks are touched once.
struct LPPanelWorkspace {
  PanelBuffer lead;          // the horizon's plain lead
  PanelBuffer data, factor;  // the demeaned columns; the factorisation's copy, then residuals and scores
  PanelCodes rows, unit, time;
  std::vector<HDFEGroups> groups;
};

// Fills row h of the result, for h below design.n_leads (later horizons have no complete rows, and
// their leads and lags are not stored). Reentrant; throws only on allocation or matrix library failures.
void lppanel_horizon_cpp(const LPPanelInputs& in, int h, LPPanelResult& result, LPPanelWorkspace& work);

LPPanelResult fLPPanel_internal(const arma::mat& y, const arma::mat& s, const arma::mat& X, const arma::mat& W,
                                const arma::imat& FE, const arma::Col<int>& i_index,
                                const arma::Col<int>& t_index, int H, int p_max, int ssc_mode, bool cumulative,
                                int cluster_mode, int nthreads, bool verbose);

Rcpp::List fLPPanel_cpp(const arma::mat& y, const arma::mat& s, const arma::mat& X, const arma::mat& W,
                        const arma::imat& FE, const arma::ivec& i_index, const arma::ivec& t_index, int H,
                        int p_max, int ssc_mode, bool cumulative, int cluster_mode, int nthreads,
                        bool verbose);

// ---- Local-projection difference-in-differences ----

// Inputs shared by every event time; built by fLPDID_cpp, read by the workers.
struct LPDIDData {
  LPDIDData(const arma::vec& y_, const arma::vec& treat_, const arma::mat& X_, const arma::Col<int>& t_index_,
            const PanelIndex& index)
      : y(y_), treat(treat_), X(X_), t_index(t_index_), unit_of_row(index.unit_of_row),
        time_to_row(index.time_to_row) {}
  const arma::vec& y;
  const arma::vec& treat;
  const arma::mat& X;
  const arma::Col<int>& t_index;
  const PanelCodes& unit_of_row;
  const std::vector<PanelTimeMap>& time_to_row;
  arma::vec treat_change;  // treat minus treat one code earlier; NaN when either is missing
  arma::vec baseline;      // outcome one code earlier, or the mean of the unit's earlier observed outcomes
  bool nonabsorbing = false;
  int ccc = 0;
  // Clean-control flags in compact form (filled only when nonabsorbing and ccc > 0): `clean` per row;
  // a row is clean for post event time h when it is clean and the unit's next switch lies more than h
  // codes ahead (`next_switch`), and clean for pre event time l when it and the rows at the l - 1
  // codes before it exist and are clean (`clean_run` >= l).
  std::vector<unsigned char> clean;
  std::vector<long long> next_switch;
  std::vector<long long> clean_run;
  PanelCodes time_group, cluster_group;
  unsigned n_time_groups = 0, n_cluster_groups = 0;
  bool reweight = false;
};

struct LPDIDHorizon {
  double estimate = std::numeric_limits<double>::quiet_NaN();
  double se = std::numeric_limits<double>::quiet_NaN();
  unsigned nobs = 0;
  unsigned nclust = 0;
  int ndrop = 0;
};

// Buffers of one thread, reused from event time to event time.
struct LPDIDScratch {
  // The row-sized arrays (sample rows and their periods and clusters; long differences, design,
  // weights, residuals, scores), carved from two blocks sized for every row of the panel: a block this
  // large gets huge pages, whereas twenty separate arrays of a megabyte each would pay a page fault
  // every 4 KB on every thread.
  quorvex::HugePageBlock<unsigned> indices;
  PanelBuffer doubles;
};

// One event time: h periods after (is_post) or before the base row. Reentrant; throws only on
// allocation failure.
LPDIDHorizon lpdid_horizon_cpp(const LPDIDData& data, int h, bool is_post, LPDIDScratch& scratch);

// Pre-period baselines: for each row the mean of the finite outcomes of the unit's rows with earlier
// time codes (NaN when none, or when the unit has no row one code earlier).
arma::vec lpdid_pre_mean_baseline(const arma::vec& y, const arma::Col<int>& t_index, const PanelIndex& index);

Rcpp::List fLPDID_cpp(const arma::vec& y, const arma::vec& treat, const arma::mat& X, const arma::ivec& i_index,
                      const arma::ivec& t_index, const arma::ivec& cl_index, int pre_window, int post_window,
                      bool nonabsorbing, int Lwin, int ccc, bool pmd, bool reweight, int nthreads, bool verbose);

// ---- Shared by both routines ----

// Whether a coefficient's clustered variance vanishes: at most machine epsilon times its bound, the
// residual sum of squares times the coefficient's diagonal entry of (X'X)^-1, which bounds the
// uncorrected one-way clustered variance (Cauchy-Schwarz within each cluster). A variance that small
// is rounding, as when the clusters' score sums cancel by construction; so is a NaN one.
inline bool panel_variance_vanishes(double variance, double bound) {
  return !(variance > std::numeric_limits<double>::epsilon() * bound);
}

// A matrix over a caller's buffer (quorvex::huge_page_block_data).
inline arma::mat panel_buffer_matrix(PanelBuffer& buffer, arma::uword n_rows, arma::uword n_cols) {
  return arma::mat(quorvex::huge_page_block_data(buffer, static_cast<size_t>(n_rows) * n_cols), n_rows, n_cols,
                   false, true);
}

#endif
