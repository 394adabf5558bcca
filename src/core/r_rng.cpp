#include "core/r_rng.h"

#include <R_ext/Random.h>

#include <algorithm>
#include <cstring>

namespace quorvex {

namespace {

constexpr int kSeedLength = 2 + RTwister::kWords;  // kind code, position, state words
constexpr int kMersenneTwister = 3;               // R's code of the uniform kind (code % 100)

SEXP seed_symbol() { return Rf_install(".Random.seed"); }

}  // namespace

void RTwister::twist() {
  constexpr int kShift = 397;
  constexpr std::uint32_t kUpper = 0x80000000U, kLower = 0x7fffffffU, kMatrix = 0x9908b0dfU;
  auto mixed = [&](std::uint32_t a, std::uint32_t b, std::uint32_t far) {
    const std::uint32_t y = (a & kUpper) | (b & kLower);
    return far ^ (y >> 1) ^ ((y & 1U) ? kMatrix : 0U);
  };
  int k = 0;
  for (; k < kWords - kShift; ++k) words[k] = mixed(words[k], words[k + 1], words[k + kShift]);
  for (; k < kWords - 1; ++k) words[k] = mixed(words[k], words[k + 1], words[k + kShift - kWords]);
  words[kWords - 1] = mixed(words[kWords - 1], words[0], words[kShift - 1]);
  position = 0;
}

void RTwister::next_words(std::uint32_t* out, std::size_t n) {
  while (n > 0) {
    if (position >= kWords) twist();
    const std::size_t take = std::min(n, static_cast<std::size_t>(kWords - position));
    std::memcpy(out, words + position, take * sizeof(std::uint32_t));
    position += static_cast<int>(take);
    out += take;
    n -= take;
  }
}

bool load_r_twister(RTwister& t) {
  PutRNGstate();  // R's current state into .Random.seed
  const SEXP seed = Rf_findVarInFrame(R_GlobalEnv, seed_symbol());
  if (TYPEOF(seed) != INTSXP || XLENGTH(seed) != kSeedLength) return false;
  const int* s = INTEGER(seed);
  if (s[0] == NA_INTEGER || s[0] < 0 || s[0] % 100 != kMersenneTwister) return false;
  // R twists first when the position is at the end, and reseeds past it; only the former runs here.
  if (s[1] < 0 || s[1] > RTwister::kWords) return false;
  t.kind_code = s[0];
  t.position = s[1];
  std::memcpy(t.words, s + 2, sizeof(t.words));
  return true;
}

void store_r_twister(const RTwister& t) {
  // A new vector: the old one may be shared with a copy the user keeps.
  Rcpp::unwindProtect([&t] {
    const SEXP seed = PROTECT(Rf_allocVector(INTSXP, kSeedLength));
    int* s = INTEGER(seed);
    s[0] = t.kind_code;
    s[1] = t.position;
    std::memcpy(s + 2, t.words, sizeof(t.words));
    Rf_defineVar(seed_symbol(), seed, R_GlobalEnv);
    UNPROTECT(1);
    return R_NilValue;
  });
  GetRNGstate();  // R's generator continues from the stored state
}

}  // namespace quorvex
