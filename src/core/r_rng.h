// R's uniform generator driven from here in bulk. A loop of R::runif calls spends most of its time in
// R's dispatch; with R's default kind (Mersenne-Twister) the twister runs here instead, on a copy of
// R's state that is handed back afterwards, so both the numbers and R's state after them are exactly
// those of the R::runif calls. Any other kind goes through R. R's thread only, never inside a region.
#ifndef QUORVEX_CORE_R_RNG_H
#define QUORVEX_CORE_R_RNG_H

#include "quorvex.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace quorvex {

// Uniforms per hand-out of draw_on_team's region: 64 KB of words, small against the counts that get a
// team and large against the cost of a hand-out.
constexpr long long kUniformsPerHandout = 16384;

// A copy of R's Mersenne-Twister: its .Random.seed kind code, position and 624 state words.
struct RTwister {
  static constexpr int kWords = 624;
  int kind_code;
  int position;
  std::uint32_t words[kWords];

  // The next value of R's unif_rand().
  double uniform() {
    if (position >= kWords) twist();
    return uniform_of(words[position++]);
  }
  // R's unif_rand() of a state word as the twister leaves it: tempered, scaled by 2^-32, moved off 0 as
  // R does. Pure, so that the tempering can run on any thread once the words are out.
  static double uniform_of(std::uint32_t y) {
    y ^= y >> 11;
    y ^= (y << 7) & 0x9d2c5680U;
    y ^= (y << 15) & 0xefc60000U;
    y ^= y >> 18;
    const double u = static_cast<double>(y) * 2.3283064365386963e-10;
    return u <= 0.0 ? 0.5 * 2.328306437080797e-10 : u;  // below 1 always: y < 2^32
  }
  // The state words of the next n uniforms, in order: uniform_of(out[i]) is the i-th of them.
  void next_words(std::uint32_t* out, std::size_t n);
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
  // As draw(), with use(i, u) called on the team's threads in any order: only the twister, which is
  // sequential by nature, runs here; the tempering and use run in the region. use(i, .) must write
  // nothing but the output of index i. words: scratch for n state words, which may be the output
  // itself when use(i, .) overwrites only word i, or null for a buffer of the call's own. With another
  // kind than Mersenne-Twister everything runs here, through R.
  template <class Use>
  void draw_on_team(std::size_t n, const Team& team, std::uint32_t* words, const Use& use) {
    if (!held_) {
      draw(n, use);
      return;
    }
    std::unique_ptr<std::uint32_t[]> own_words;
    if (!words) {
      own_words.reset(new std::uint32_t[n]);
      words = own_words.get();
      prepare_fresh_pages(words, n * sizeof(std::uint32_t));
    }
    twister_.next_words(words, n);
    const long long count = static_cast<long long>(n);
#pragma omp parallel for num_threads(team.threads) if (team.active) schedule(dynamic, kUniformsPerHandout)
    for (long long i = 0; i < count; ++i) use(static_cast<std::size_t>(i), RTwister::uniform_of(words[i]));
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

// The team for n uniforms drawn with draw_on_team: none below a few million operations of tempering
// and use (about 10 a uniform).
inline Team uniform_team(int nthreads, std::size_t n) {
  return team_for(nthreads, static_cast<long long>(n) / kUniformsPerHandout + 1, 10.0 * static_cast<double>(n));
}

// The n uniforms of one RUniformStream, handed back at once, with the tempering and use on the team
// (RUniformStream::draw_on_team): use(i, u) may run on any thread, in any order, and writes nothing
// but the output of index i.
template <class Use>
void for_r_uniforms(std::size_t n, const Team& team, const Use& use) {
  RUniformStream stream;
  stream.draw_on_team(n, team, nullptr, use);
  stream.finish();
}

}  // namespace quorvex

#endif
