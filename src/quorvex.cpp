#include "quorvex.h"

#include <R_ext/Print.h>

#include <cstdint>
#include <stdexcept>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace quorvex {

namespace {

// Forwards everything to R's error console. Only ever used on the thread that entered from R.
class RConsoleErrorBuffer : public std::streambuf {
 protected:
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    REprintf("%.*s", static_cast<int>(n), s);
    return n;
  }
  int overflow(int ch) override {
    if (ch != traits_type::eof()) {
      char c = static_cast<char>(ch);
      REprintf("%.*s", 1, &c);
    }
    return traits_type::not_eof(ch);
  }
};

// Swallows everything: a null buffer puts the stream in a failed state, so nothing is formatted.
struct DiscardingStream : std::ostream {
  DiscardingStream() : std::ostream(nullptr) {}
};

const int kMaxThreads = 1024;

arma::uword checked_dim(long long n, const char* size_error) {
  if (n < 0 || static_cast<unsigned long long>(n) > static_cast<unsigned long long>(ARMA_MAX_UWORD))
    throw std::logic_error(size_error);
  return static_cast<arma::uword>(n);
}

}  // namespace

bool on_worker_thread() {
#ifdef _OPENMP
  return omp_get_level() > 0;
#else
  return false;
#endif
}

std::ostream& arma_warning_stream() {
  if (on_worker_thread()) {
    // One per thread, so stream state (width, flags) is never shared between workers.
    thread_local DiscardingStream discard;
    return discard;
  }
  static RConsoleErrorBuffer buffer;
  static std::ostream console(&buffer);
  return console;
}

int thread_count(int nthreads, long long n_tasks) {
  int n = nthreads;
  if (n < 1) {
#ifdef _OPENMP
    n = omp_get_max_threads() - 1;
#else
    n = 1;
#endif
    if (n < 1) n = 1;
  }
  if (n > kMaxThreads) n = kMaxThreads;
  if (n_tasks > 0 && n > n_tasks) n = static_cast<int>(n_tasks);
  return n;
}

arma::uword mat_dim(long long n) {
  return checked_dim(n, "Mat::init(): requested size is too large; suggest to enable ARMA_64BIT_WORD");
}

arma::uword cube_dim(long long n) {
  return checked_dim(n, "Cube::init(): requested size is too large; suggest to enable ARMA_64BIT_WORD");
}

Rcpp::NumericVector protected_numeric(double n) {
  Rcpp::Shield<SEXP> size(Rf_ScalarReal(n));
  Rcpp::Shield<SEXP> call(Rf_lang2(Rf_install("numeric"), size));
  return Rcpp::NumericVector(Rcpp::Rcpp_fast_eval(call, R_BaseEnv));
}

Rcpp::NumericVector protected_unfilled_numeric(double n) {
  const R_xlen_t length = static_cast<R_xlen_t>(n);
  Rcpp::NumericVector out(Rcpp::unwindProtect([length] { return Rf_allocVector(REALSXP, length); }));
  prepare_fresh_pages(out.begin(), static_cast<std::size_t>(length) * sizeof(double));
  return out;
}

arma::mat unfilled_mat(arma::uword n_rows, arma::uword n_cols) {
  arma::mat out(n_rows, n_cols, arma::fill::none);
  prepare_fresh_pages(out.memptr(), out.n_elem * sizeof(double));
  return out;
}

arma::cube unfilled_cube(arma::uword n_rows, arma::uword n_cols, arma::uword n_slices) {
  arma::cube out(n_rows, n_cols, n_slices, arma::fill::none);
  prepare_fresh_pages(out.memptr(), out.n_elem * sizeof(double));
  return out;
}

#if defined(__linux__) && defined(MADV_HUGEPAGE)
namespace {
constexpr std::uintptr_t kHugePage = std::uintptr_t(1) << 21;
}  // namespace
#endif

// The block is carved from an ordinary allocation with room to align it: unlike posix_memalign, whose
// blocks glibc maps afresh (and the kernel zeroes afresh) on every call, an ordinary block is reused from
// the thread's heap, its pages already in place. The allocation's own address is kept just before the
// block.
void* allocate_huge_pages(std::size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  if (bytes >= kHugePageBlockBytes) {
    if (bytes > std::numeric_limits<std::size_t>::max() - 3 * kHugePage) throw std::bad_alloc();
    const std::size_t rounded = (bytes + kHugePage - 1) & ~(kHugePage - 1);
    void* const base = ::operator new(rounded + kHugePage + sizeof(void*));
    const std::uintptr_t first = reinterpret_cast<std::uintptr_t>(base) + sizeof(void*);
    void** const data = reinterpret_cast<void**>((first + kHugePage - 1) & ~(kHugePage - 1));
    data[-1] = base;
    // Advice only: when the kernel declines, the block keeps ordinary pages.
    madvise(data, rounded, MADV_HUGEPAGE);
    return data;
  }
#endif
  return ::operator new(bytes);
}

void release_huge_pages(void* data, std::size_t bytes) noexcept {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  if (bytes >= kHugePageBlockBytes) {
    ::operator delete(static_cast<void**>(data)[-1]);
    return;
  }
#endif
  (void)bytes;
  ::operator delete(data);
}

void prepare_fresh_pages(void* data, std::size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  constexpr std::uintptr_t kPage = 4096;
  // Only whole pages inside the block: neither call may reach memory of other objects.
  const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t end = start + bytes;
  const std::uintptr_t first_page = (start + kPage - 1) & ~(kPage - 1);
  const std::uintptr_t last_page = end & ~(kPage - 1);
  if (last_page <= first_page) return;
  std::uintptr_t huge_first = (start + kHugePage - 1) & ~(kHugePage - 1);
  std::uintptr_t huge_last = end & ~(kHugePage - 1);
  // Advice only: when the kernel declines, the block keeps ordinary pages.
  if (huge_last > huge_first) {
    madvise(reinterpret_cast<void*>(huge_first), huge_last - huge_first, MADV_HUGEPAGE);
  } else {
    huge_first = huge_last = last_page;
  }
#ifdef MADV_POPULATE_WRITE
  // Kernels before 5.14 refuse the request; the pages then fault when first written.
  if (huge_first > first_page)
    madvise(reinterpret_cast<void*>(first_page), huge_first - first_page, MADV_POPULATE_WRITE);
  if (last_page > huge_last) madvise(reinterpret_cast<void*>(huge_last), last_page - huge_last, MADV_POPULATE_WRITE);
#endif
#else
  (void)data;
  (void)bytes;
#endif
}

}  // namespace quorvex
