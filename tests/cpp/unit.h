// A small unit-test framework: TEST registers a case, CHECK* record failures, main runs every case
// and ends with "N passed, N failed" (cases, not assertions).
#ifndef QUORVEX_TESTS_UNIT_H
#define QUORVEX_TESTS_UNIT_H

#include "quorvex.h"

#include <cmath>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace unit {

// One registered test: the name printed for it and the function holding its body.
struct Case {
  const char* name;
  std::function<void()> body;
};

// Filled by Register constructors during static initialisation, before main runs the cases.
std::vector<Case>& registry();
// Records one failed check at file and line; the CHECK macros and tests call it with their own
// text.
void fail(const char* file, int line, const std::string& what);

// TEST declares one static instance per test, so each case is registered before main starts.
struct Register {
  Register(const char* name, std::function<void()> body) { registry().push_back({name, body}); }
};

// Standard normal test data from the standard library's generator (Armadillo's own random functions
// draw from R's generator, which is not initialised in this program).
inline arma::mat randn(arma::uword n_rows, arma::uword n_cols, unsigned seed) {
  // A fresh engine per call means a given seed reproduces the same matrix on every call.
  std::mt19937_64 engine(seed);
  std::normal_distribution<double> normal(0.0, 1.0);
  arma::mat out(n_rows, n_cols);
  // Range iteration fills the matrix in memory order, column by column.
  for (double& x : out) x = normal(engine);
  return out;
}

// The message of the exception f throws, or "" when it throws none.
inline std::string message_of(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

// Evaluates R code in the embedded R's global environment (base R and sandwich serve as references).
inline SEXP r_eval(const std::string& code) {
  // parse(text = code) builds an expression vector and eval runs it in the global environment, so
  // definitions persist between calls.
  Rcpp::Function parse("parse"), eval("eval");
  return eval(parse(Rcpp::Named("text") = code), R_GlobalEnv);
}

inline bool near(double a, double b, double tol) {
  // Two NaNs count as near, so expected NaN entries pass, while one NaN alone fails; equal
  // infinities fail too, since their difference is NaN.
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
  return std::fabs(a - b) <= tol;
}

}  // namespace unit

// The indirection lets a macro argument expand before ## pastes it.
#define UNIT_CAT2(a, b) a##b
#define UNIT_CAT(a, b) UNIT_CAT2(a, b)
// Declares the function, registers it under its own name through a static Register, and leaves the
// block after the macro to become its definition.
#define TEST(name)                                                         \
  static void name();                                                      \
  static unit::Register UNIT_CAT(register_, name)(#name, name);            \
  static void name()

// The do/while(0) wrapper makes each macro one statement, so it nests in an unbraced if/else.
#define CHECK(cond) \
  do { if (!(cond)) unit::fail(__FILE__, __LINE__, "CHECK(" #cond ")"); } while (0)

// Each side is evaluated once into a local copy, so side effects run once; both types must support
// == and operator<<.
#define CHECK_EQ(a, b)                                                                  \
  do {                                                                                  \
    auto unit_a_ = (a); auto unit_b_ = (b);                                             \
    if (!(unit_a_ == unit_b_)) {                                                        \
      std::ostringstream unit_os_;                                                      \
      unit_os_ << #a " == " #b " (" << unit_a_ << " vs " << unit_b_ << ")";            \
      unit::fail(__FILE__, __LINE__, unit_os_.str());                                   \
    }                                                                                   \
  } while (0)

// Both sides are converted to double; 17 significant digits tell apart any two different doubles
// in the message.
#define CHECK_NEAR(a, b, tol)                                                           \
  do {                                                                                  \
    double unit_a_ = (a), unit_b_ = (b);                                                \
    if (!unit::near(unit_a_, unit_b_, (tol))) {                                         \
      std::ostringstream unit_os_;                                                      \
      unit_os_.precision(17);                                                           \
      unit_os_ << #a " ~ " #b " (" << unit_a_ << " vs " << unit_b_ << ")";             \
      unit::fail(__FILE__, __LINE__, unit_os_.str());                                   \
    }                                                                                   \
  } while (0)

// Every element of two matrices (or cubes) within tol; shapes must agree.
#define CHECK_ALL_NEAR(A, B, tol)                                                        \
  do {                                                                                   \
    const auto& unit_A_ = (A); const auto& unit_B_ = (B);                                \
    if (unit_A_.n_elem != unit_B_.n_elem) {                                              \
      unit::fail(__FILE__, __LINE__, "size of " #A " differs from " #B);                 \
    } else {                                                                             \
      for (arma::uword unit_i_ = 0; unit_i_ < unit_A_.n_elem; ++unit_i_)                 \
        if (!unit::near(unit_A_[unit_i_], unit_B_[unit_i_], (tol))) {                    \
          std::ostringstream unit_os_;                                                   \
          unit_os_.precision(17);                                                        \
          unit_os_ << #A " ~ " #B " at element " << unit_i_ << " (" << unit_A_[unit_i_]  \
                   << " vs " << unit_B_[unit_i_] << ")";                                 \
          unit::fail(__FILE__, __LINE__, unit_os_.str());                                \
          break;                                                                         \
        }                                                                                \
    }                                                                                    \
  } while (0)

// Any exception type counts, caught with catch (...); the expression's value is discarded.
#define CHECK_THROWS(expr)                                                               \
  do {                                                                                   \
    bool unit_threw_ = false;                                                            \
    try { (void)(expr); } catch (...) { unit_threw_ = true; }                            \
    if (!unit_threw_) unit::fail(__FILE__, __LINE__, "expected an exception: " #expr);   \
  } while (0)

#endif
