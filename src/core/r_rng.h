// R's uniform generator driven from here in bulk. A loop of R::runif calls spends most of its time in
// R's dispatch; with R's default kind (Mersenne-Twister) the twister runs here instead, on a copy of
// R's state that is handed back afterwards, so both the numbers and R's state after them are exactly
// those of the R::runif calls. Any other kind goes through R. R's thread only, never inside a region.
#ifndef QUORVEX_CORE_R_RNG_H
#define QUORVEX_CORE_R_RNG_H

#include <Rcpp.h>

#include <cstddef>
#include <cstdint>

namespace quorvex {

// A copy of R's Mersenne-Twister: its .Random.seed kind code, position and 624 state words.
struct RTwister {
  static constexpr int kWords = 624;
  int kind_code;
  int position;
  std::uint32_t words[kWords];

  // The next value of R's unif_rand(): the tempered word scaled by 2^-32, moved off 0 as R does.
  double uniform() {
    if (position >= kWords) twist();
    std::uint32_t y = words[position++];
    y ^= y >> 11;
    y ^= (y << 7) & 0x9d2c5680U;
    y ^= (y << 15) & 0xefc60000U;
    y ^= y >> 18;
    const double u = static_cast<double>(y) * 2.3283064365386963e-10;
    return u <= 0.0 ? 0.5 * 2.328306437080797e-10 : u;  // below 1 always: y < 2^32
  }
  void twist();
};

// Copies R's generator into t and returns true when its kind is Mersenne-Twister in a valid state.
bool load_r_twister(RTwister& t);
// Makes t's state R's own, so that R's generator continues from it.
void store_r_twister(const RTwister& t);

// R's uniform generator held here from construction to finish(): its draws are what successive
// R::runif(0.0, 1.0) calls would return. Nothing else may draw from R's generator in between, and
// finish() must run before anything does; an exception that skips it leaves R's generator as it was.
class RUniformStream {
 public:
  RUniformStream() : held_(load_r_twister(twister_)) {}
  RUniformStream(const RUniformStream&) = delete;
  RUniformStream& operator=(const RUniformStream&) = delete;

  // Calls use(i, u) for i = 0 .. n - 1, in order, with the next n uniforms.
  template <class Use>
  void draw(std::size_t n, Use&& use) {
    if (held_) {
      for (std::size_t i = 0; i < n; ++i) use(i, twister_.uniform());
    } else {
      for (std::size_t i = 0; i < n; ++i) use(i, R::runif(0.0, 1.0));
    }
  }
  // Hands the state back: R's generator continues after the last uniform drawn here.
  void finish() {
    if (!held_) return;
    held_ = false;
    store_r_twister(twister_);
  }

 private:
  RTwister twister_;
  bool held_;
};

// The n uniforms of one RUniformStream, handed back at once.
template <class Use>
void for_r_uniforms(std::size_t n, Use&& use) {
  RUniformStream stream;
  stream.draw(n, use);
  stream.finish();
}

}  // namespace quorvex

#endif
