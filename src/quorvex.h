// Project header: every translation unit includes it before anything else. The Armadillo configuration
// macros come from src/Makevars; the warning stream they name is declared here, before Armadillo.
#ifndef QUORVEX_QUORVEX_H
#define QUORVEX_QUORVEX_H

#include <ostream>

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

}  // namespace quorvex

#endif
