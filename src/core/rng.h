// The package's own seeded generator: xoshiro256++ seeded by SplitMix64, uniforms from the top 53 bits,
// normals by the polar method with one cached spare, gamma variates by Marsaglia-Tsang. Independent of
// R's generator, so it may run on worker threads; one instance per draw, slot or call, never shared.
#ifndef QUORVEX_CORE_RNG_H
#define QUORVEX_CORE_RNG_H

#include <cmath>
#include <cstdint>

namespace quorvex {

class RNG {
 public:
  std::uint64_t state[4];
  bool has_spare;
  double spare;

  // Callers pass a signed seed converted to 64 bits, so -1 becomes 0xffffffffffffffff.
  explicit RNG(std::uint64_t seed) : state{0, 0, 0, 0}, has_spare(false), spare(0.0) {
    const std::uint64_t increment = 0x9e3779b97f4a7c15ULL;
    std::uint64_t x = seed + increment;
    for (int k = 0; k < 4; ++k) {
      x += increment;
      std::uint64_t z = x;
      z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
      z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
      state[k] = z ^ (z >> 31);
    }
    for (int k = 0; k < 16; ++k) next();
  }

  std::uint64_t next() {
    std::uint64_t* s = state;
    const std::uint64_t result = rotl(s[0] + s[3], 23) + s[0];
    const std::uint64_t t = s[1] << 17;
    s[2] ^= s[0];
    s[3] ^= s[1];
    s[1] ^= s[2];
    s[0] ^= s[3];
    s[2] ^= t;
    s[3] = rotl(s[3], 45);
    return result;
  }

  // In [1e-300, 1 - 2^-53]: never 0 or 1, so logarithms and quantile transforms stay finite.
  double uniform() {
    const double u = static_cast<double>(next() >> 11) * 0x1.0p-53;
    return u <= 0.0 ? 1e-300 : u;
  }

  double normal() {
    if (has_spare) {
      has_spare = false;
      return spare;
    }
    double x, y, s;
    do {
      x = 2.0 * uniform() - 1.0;
      y = 2.0 * uniform() - 1.0;
      s = x * x + y * y;
    } while (s >= 1.0 || s == 0.0);
    const double f = std::sqrt(-2.0 * std::log(s) / s);
    spare = y * f;
    has_spare = true;
    return x * f;
  }

  // Gamma(shape, 1) for shape > 0; below 1 by boosting the shape by one (the uniform drawn first).
  double gamma(double shape) {
    if (shape < 1.0) {
      const double u = uniform();
      return gamma(shape + 1.0) * std::pow(u, 1.0 / shape);
    }
    const double d = shape - 1.0 / 3.0;
    const double c = 1.0 / std::sqrt(9.0 * d);
    for (;;) {
      double z, v;
      do {
        z = normal();
        v = 1.0 + c * z;
      } while (v <= 0.0);
      v = v * v * v;
      const double u = uniform();
      const double z2 = z * z;
      if (u < 1.0 - 0.0331 * z2 * z2) return d * v;
      if (std::log(u) < 0.5 * z2 + d * (1.0 - v + std::log(v))) return d * v;
    }
  }

 private:
  static std::uint64_t rotl(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
};

}  // namespace quorvex

#endif
