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

// Read-only matrix over slice h of a cube, sharing its memory. Unlike Cube::slice it neither allocates
// nor takes the cube's lock, so hot loops and concurrent readers of one cube can use it freely.
// Bind the result to `const arma::mat` (or use it in an expression): copy elision makes
// `arma::mat m = slice_view(cube, h);` a writable alias of the cube, not a copy.
inline const arma::mat slice_view(const arma::cube& c, arma::uword h) {
  return arma::mat(const_cast<double*>(c.slice_memptr(h)), c.n_rows, c.n_cols, false, true);
}

// Writable matrix over slice h of a cube, sharing its memory.
inline arma::mat slice_view(arma::cube& c, arma::uword h) {
  return arma::mat(c.slice_memptr(h), c.n_rows, c.n_cols, false, true);
}

}  // namespace quorvex

#endif
