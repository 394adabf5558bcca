/*
 * Runs every registered test case against an embedded R session. registry() holds the cases, and
 * fail() counts and prints a failure for whichever case is running. main starts R, resets that
 * count before each case, turns any escaping exception into one more failure, and tallies passed
 * and failed cases. The exit status is 1 if any case failed.
 */
#include "unit.h"

#include <Rembedded.h>
#include <Rinternals.h>

#include <cstdio>
#include <cstdlib>

namespace unit {

namespace {
// Failures seen in the case now running. main zeroes it before each body, so fail() calls between
// two resets all belong to one case.
int failures_in_case = 0;
}

std::vector<Case>& registry() {
  // A function-local static is built on its first call, so callers that run before main still get
  // a constructed vector.
  static std::vector<Case> cases;
  return cases;
}

void fail(const char* file, int line, const std::string& what) {
  ++failures_in_case;
  std::printf("    %s:%d: %s\n", file, line, what.c_str());
}

}  // namespace unit

// Starts an embedded R with the binding library loaded, so tests can build and read R objects.
static void start_embedded_r() {
  // The overwrite flag 0 keeps an R_HOME already set in the environment, so QUORVEX_R_HOME is only
  // the fallback.
  setenv("R_HOME", QUORVEX_R_HOME, 0);
  char arg0[] = "unit_tests", arg1[] = "--vanilla", arg2[] = "--silent", arg3[] = "--no-echo";
  char* argv[] = {arg0, arg1, arg2, arg3};
  Rf_initEmbeddedR(4, argv);
  int error = 0;
  SEXP call = PROTECT(Rf_lang2(Rf_install("loadNamespace"), Rf_mkString("Rcpp")));
  // R_tryEval reports a failed loadNamespace through error instead of jumping out. PROTECT keeps
  // the call object alive while it is evaluated.
  R_tryEval(call, R_GlobalEnv, &error);
  UNPROTECT(1);
  if (error) {
    std::printf("cannot load Rcpp into the embedded R\n");
    std::exit(1);
  }
}

int main() {
  start_embedded_r();
  int passed = 0, failed = 0;
  for (const unit::Case& c : unit::registry()) {
    unit::failures_in_case = 0;
    try {
      c.body();
    } catch (const std::exception& e) {
      // A thrown exception counts as a failure, so the case fails even when every check before the
      // throw passed.
      unit::fail(__FILE__, __LINE__, std::string("unexpected exception: ") + e.what());
    } catch (...) {
      unit::fail(__FILE__, __LINE__, "unexpected exception");
    }
    if (unit::failures_in_case == 0) {
      ++passed;
    } else {
      ++failed;
      std::printf("FAILED %s\n", c.name);
    }
  }
  std::printf("%d passed, %d failed\n", passed, failed);
  return failed == 0 ? 0 : 1;
}
