#include "quorvex.h"

#include <R_ext/Print.h>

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

}  // namespace quorvex
