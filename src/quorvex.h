// Project header: every translation unit includes it before anything else. The Armadillo configuration
// macros come from src/Makevars; the warning stream they name is declared here, before Armadillo.
#ifndef QUORVEX_QUORVEX_H
#define QUORVEX_QUORVEX_H

#include <cstddef>
#include <exception>
#include <functional>
#include <limits>
#include <memory>
#include <new>
#include <ostream>
#include <type_traits>
#include <vector>

namespace quorvex {
// Armadillo's warning stream: forwards to R's error console on the thread that entered from R and
// discards text on OpenMP worker threads, where calling R is not allowed.
std::ostream& arma_warning_stream();
}  // namespace quorvex

#include <RcppArmadillo.h>

#ifdef _OPENMP
#include <omp.h>
#endif

namespace quorvex {

// True inside an OpenMP region, also an inactive one of a single thread (nthreads = 1).
bool on_worker_thread();

// Thread count for a parallel region: values below 1 mean max(1, OpenMP maximum - 1); the result is
// capped at a bound that never binds in sane use (libgomp ends the process when it cannot create a
// thread) and, when n_tasks > 0, at the number of tasks.
int thread_count(int nthreads, long long n_tasks = 0);

// Work, in floating-point operations, below which a team costs more than it saves. Measured with
// bench/threads.R: starting and ending a team of 8 threads costs about 10-50 us when the machine is
// idle and up to milliseconds when other processes hold the cores, while one thread does about
// 1-2e3 operations per us in these loops.
constexpr double kTeamWork = 1e7;

// Whether a parallel region whose whole work is about `work` floating-point operations is worth a
// team: below this the team's start-up and hand-over cost more than the work itself, so the region
// runs on the calling thread (the `if` clause of the region). Results never depend on it.
inline bool worth_a_team(double work) { return work >= kTeamWork; }

// The team of a region over n_tasks tasks of about `work` operations in all: `threads` is the thread
// rule's count, at most one per task; `active` is false when the work is
// too small to pay for a team, and the region then runs on the calling thread. Regions take it as
// `num_threads(team.threads) if(team.active)`.
struct Team {
  int threads;
  bool active;
  Team(int n_threads, bool is_active) : threads(n_threads), active(is_active) {}
  // A team of exactly n_threads threads (active when more than one), for callers that size it
  // themselves.
  Team(int n_threads) : threads(n_threads), active(n_threads > 1) {}  // NOLINT: an intended conversion
  // The threads the region runs on: the team, or the calling thread alone when no team starts. What
  // the verbose lines report.
  int used() const { return active ? threads : 1; }
};
inline Team team_for(int nthreads, long long n_tasks, double work) {
  const int threads = thread_count(nthreads, n_tasks);
  return {threads, threads > 1 && worth_a_team(work)};
}

// Tasks per hand-out of a dynamically scheduled loop of n_tasks tasks on `threads` threads: about
// eight hand-outs per thread, so that threads running at different speeds (shared or hybrid cores,
// other load) still finish together, and at most 16 tasks, so that the last hand-out is short. A
// static split instead waits for the slowest core. Results never depend on it.
inline int dynamic_chunk(long long n_tasks, int threads) {
  const long long per_handout = n_tasks / (8LL * (threads > 1 ? threads : 1));
  return static_cast<int>(per_handout < 1 ? 1 : (per_handout > 16 ? 16 : per_handout));
}

// Runs body(task, scratch) for task = 0 .. n_tasks - 1 in one region of the team, tasks handed out
// dynamically (dynamic_chunk). Each thread has its own Scratch, a local of the thread reused from task
// to task, so that no two threads write to one cache line when they grow their buffers. Returns per
// task 1 when body returned true and 0 when it returned false or threw: no exception leaves the region.
template <class Scratch, class Body>
std::vector<unsigned char> run_tasks(long long n_tasks, const Team& team, const Body& body) {
  std::vector<unsigned char> done(static_cast<size_t>(n_tasks), 0);
  unsigned char* ok = done.data();
  const int chunk = dynamic_chunk(n_tasks, team.threads);
#pragma omp parallel num_threads(team.threads) if (team.active)
  {
    Scratch scratch;
#pragma omp for schedule(dynamic, chunk)
    for (long long task = 0; task < n_tasks; ++task) {
      try {
        ok[task] = body(task, scratch) ? 1 : 0;
      } catch (...) {
        ok[task] = 0;
      }
    }
  }
  return done;
}

// Runs independent jobs side by side on up to team.threads threads (all on the calling thread when
// the team is inactive), job j on thread j modulo the threads, and rethrows after the region the first
// exception a job threw, in job order: no exception leaves the region. Job 0 always runs on the
// calling thread, so the memory it allocates comes from that thread's heap, as without a team: put
// there the job whose allocations outlive the region. (Blocks that a worker allocates and the caller
// keeps cost page faults in later regions of the call.)
inline void run_side_by_side(const Team& team, const std::vector<std::function<void()>>& jobs) {
  const long long n_jobs = static_cast<long long>(jobs.size());
  std::vector<std::exception_ptr> failure(jobs.size());
  const int threads = static_cast<int>(n_jobs < team.threads ? n_jobs : team.threads);
#pragma omp parallel for num_threads(threads) schedule(static, 1) if (team.active && threads > 1)
  for (long long j = 0; j < n_jobs; ++j) {
    try {
      jobs[static_cast<size_t>(j)]();
    } catch (...) {
      failure[static_cast<size_t>(j)] = std::current_exception();
    }
  }
  for (const std::exception_ptr& f : failure)
    if (f) std::rethrow_exception(f);
}

// Read-only matrix over slice h of a const cube, sharing its memory. Unlike Cube::slice it neither
// allocates nor takes the cube's lock, so hot loops and concurrent readers of one cube can use it
// freely. It is a type of its own returned as a const value, so no binding turns it into a writable
// alias: `arma::mat m = slice_view(c, h);` copies (no elision across types), non-const references do
// not bind, and the type can be neither copied nor moved. Read it in place as
// `const arma::mat& v = slice_view(c, h);` (the temporary lives as long as the reference), through
// its member functions, or in an arithmetic expression (the operators below).
class ConstSliceView : public arma::Mat<double> {
 public:
  ConstSliceView(const arma::cube& c, arma::uword h)
      : arma::Mat<double>(const_cast<double*>(c.slice_memptr(h)), c.n_rows, c.n_cols, false, true) {}
  ConstSliceView(const ConstSliceView&) = delete;
  ConstSliceView& operator=(const ConstSliceView&) = delete;
  const arma::Mat<double>& as_mat() const { return *this; }
};

inline const ConstSliceView slice_view(const arma::cube& c, arma::uword h) { return {c, h}; }

// The matrix library's operators match their operands' exact types, so a view takes part in an
// expression as the matrix it is. The expression refers to the view, which lives until the end of
// the full expression.
#define QUORVEX_SLICE_VIEW_OPERATOR(op)                                                            \
  template <typename T>                                                                            \
  auto operator op(const ConstSliceView& a, const T& b)->decltype(a.as_mat() op b) {               \
    return a.as_mat() op b;                                                                        \
  }                                                                                                \
  template <typename T>                                                                            \
  auto operator op(const T& a, const ConstSliceView& b)->decltype(a op b.as_mat()) {               \
    return a op b.as_mat();                                                                        \
  }                                                                                                \
  inline auto operator op(const ConstSliceView& a, const ConstSliceView& b)                        \
      ->decltype(a.as_mat() op b.as_mat()) {                                                       \
    return a.as_mat() op b.as_mat();                                                               \
  }
QUORVEX_SLICE_VIEW_OPERATOR(+)
QUORVEX_SLICE_VIEW_OPERATOR(-)
QUORVEX_SLICE_VIEW_OPERATOR(*)
QUORVEX_SLICE_VIEW_OPERATOR(/)
QUORVEX_SLICE_VIEW_OPERATOR(%)
#undef QUORVEX_SLICE_VIEW_OPERATOR

inline auto operator-(const ConstSliceView& a) -> decltype(-a.as_mat()) { return -a.as_mat(); }

// Writable matrix over slice h of a cube, sharing its memory.
inline arma::mat slice_view(arma::cube& c, arma::uword h) {
  return arma::mat(c.slice_memptr(h), c.n_rows, c.n_cols, false, true);
}

// Matrix and cube dimensions computed from user integers, in 64 bits. A negative value, or one beyond
// the library's 32-bit word, fails with the library's own size error before it is converted to
// unsigned: wrapped, a negative size asks for gigabytes instead of failing.
arma::uword mat_dim(long long n);
arma::uword cube_dim(long long n);

// A zeroed R double vector of n elements, allocated by evaluating numeric(n) under unwind
// protection: when R cannot allocate it, its error unwinds the caller's C++ frames (and their
// matrices) as an exception instead of jumping over them.
Rcpp::NumericVector protected_numeric(double n);

// An R double vector of n elements left unfilled, for storage whose every value is written before it is
// read or returned: allocated under unwind protection like protected_numeric, without the pass that
// zeroes it. n must already be checked as a valid length.
Rcpp::NumericVector protected_unfilled_numeric(double n);

// Readies the untouched block [data, data + bytes) for its first writes (Linux; a no-op elsewhere):
// the whole 2 MB pages inside it are advised huge (transparent huge pages on request), so that each
// faults once when written, in the region that writes it; the 4 KB pages outside them are populated
// here in one call, since on virtual machines a 4 KB fault costs about 10 us against about 1 us per page
// populated. It changes nothing but the speed of the first touch: populating never alters what a page
// holds.
void prepare_fresh_pages(void* data, std::size_t bytes);

// Memory for row-sized arrays made once per call or per thread (codes, indices, design columns,
// workspaces): a block of at least kHugePageBlockBytes is 2 MB aligned, rounded up to whole 2 MB pages
// and advised huge, so that its first write faults once per 2 MB even when the block is only a
// megabyte (on virtual machines a 4 KB fault can cost 10 us, and more when threads fault together).
// Smaller blocks come from operator new. Throws std::bad_alloc on failure. Never for blocks allocated
// per draw: rounding up would multiply their cost.
constexpr std::size_t kHugePageBlockBytes = std::size_t(1) << 19;
void* allocate_huge_pages(std::size_t bytes);
void release_huge_pages(void* data, std::size_t bytes) noexcept;

template <class T>
struct HugePageAllocator {
  using value_type = T;
  HugePageAllocator() = default;
  template <class U>
  HugePageAllocator(const HugePageAllocator<U>&) noexcept {}  // NOLINT: rebinding is implicit
  T* allocate(std::size_t n) {
    if (n > std::numeric_limits<std::size_t>::max() / sizeof(T)) throw std::bad_alloc();
    return static_cast<T*>(allocate_huge_pages(n * sizeof(T)));
  }
  void deallocate(T* data, std::size_t n) noexcept { release_huge_pages(data, n * sizeof(T)); }
};
template <class T, class U>
bool operator==(const HugePageAllocator<T>&, const HugePageAllocator<U>&) {
  return true;
}
template <class T, class U>
bool operator!=(const HugePageAllocator<T>&, const HugePageAllocator<U>&) {
  return false;
}
template <class T>
using huge_page_vector = std::vector<T, HugePageAllocator<T>>;

// A block of plain numbers from allocate_huge_pages, left unfilled: a thread's scratch reused from task
// to task, or a store that a parallel region fills (see huge_page_block_data).
template <class T>
struct HugePageBlock {
  struct Release {
    std::size_t bytes;
    void operator()(T* data) const noexcept { release_huge_pages(data, bytes); }
  };
  std::unique_ptr<T, Release> data{nullptr, Release{0}};
  std::size_t size = 0;
};

// The first `size` elements of a block, grown when too small; no copy, no initialisation: a grown
// block is fresh memory whose first touch is the caller's first write.
template <class T>
T* huge_page_block_data(HugePageBlock<T>& block, std::size_t size) {
  static_assert(std::is_trivial<T>::value, "a block holds plain numbers, never constructed");
  if (block.size < size) {
    block.data.reset();  // the old block is released before the new one is taken
    block.size = 0;
    block.data = std::unique_ptr<T, typename HugePageBlock<T>::Release>(
        HugePageAllocator<T>().allocate(size), typename HugePageBlock<T>::Release{size * sizeof(T)});
    block.size = size;
  }
  return block.data.get();
}

// A matrix or cube left unfilled, its pages readied by prepare_fresh_pages: a store that a parallel
// region fills, so that its first touch happens with few faults, and whose unwritten parts are never read.
arma::mat unfilled_mat(arma::uword n_rows, arma::uword n_cols);
arma::cube unfilled_cube(arma::uword n_rows, arma::uword n_cols, arma::uword n_slices);

}  // namespace quorvex

#endif
