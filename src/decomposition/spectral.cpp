// Spectral variance shares: the power of one shock's responses within a band of frequencies relative to
// the power of the responses to all shocks, summed over the frequencies of a grid.
#include "decomposition/decomposition.h"

#include <cmath>

namespace {

// Adds, for every variable, the squared modulus of the transfer function of irf_shock at frequency w
// to num and that of every shock of irf to den. c and s are work vectors of length H.
void accumulate_frequency(const arma::cube& irf, const arma::mat& irf_shock, double w, arma::vec& c,
                          arma::vec& s, arma::rowvec& re, arma::rowvec& im, arma::vec& num,
                          arma::vec& den) {
  const arma::uword N = irf.n_rows, H = irf.n_slices;
  const double sin_w = std::sin(w), cos_w = std::cos(w);
  // cos(h w) and sin(h w) by the rotation recurrence: one sine-cosine evaluation per frequency.
  c(0) = 1.0;
  s(0) = 0.0;
  for (arma::uword h = 0; h + 1 < H; ++h) {
    c(h + 1) = c(h) * cos_w - s(h) * sin_w;
    s(h + 1) = c(h) * sin_w + s(h) * cos_w;
  }
  for (arma::uword i = 0; i < N; ++i) {
    re.zeros();
    im.zeros();
    double a = 0.0, b = 0.0;
    for (arma::uword h = 0; h < H; ++h) {
      const arma::mat& slice_h = quorvex::slice_view(irf, h);
      re += c(h) * slice_h.row(i);
      im += (-s(h)) * slice_h.row(i);
      const double v = irf_shock(i, h);
      a += c(h) * v;
      b += v * (-s(h));
    }
    den(i) += arma::accu(arma::square(im)) + arma::accu(arma::square(re));
    num(i) += a * a + b * b;
  }
}

}  // namespace

arma::vec fSpectralFEVD_cpp(const arma::cube& irf, const arma::mat& irf_shock, const arma::vec& band,
                            int n_freq, bool full_grid) {
  const arma::uword N = irf.n_rows, S = irf.n_cols, H = irf.n_slices;
  const double pi = arma::datum::pi, two_pi = 2.0 * pi;
  arma::vec num(N, arma::fill::zeros), den(N, arma::fill::zeros);
  arma::vec c(H), s(H);
  arma::rowvec re(S), im(S);
  long long used = 0;
  if (!full_grid) {
    const double w_high = two_pi / band(0), w_low = two_pi / band(1);
    // n_freq equally spaced frequencies from w_low to w_high, the last exactly w_high; none when
    // n_freq < 1.
    const double step = n_freq >= 2 ? (w_high - w_low) / static_cast<double>(n_freq - 1) : 0.0;
    for (int r = 0; r < n_freq; ++r) {
      const double w = (r == n_freq - 1) ? w_high : static_cast<double>(r) * step + w_low;
      accumulate_frequency(irf, irf_shock, w, c, s, re, im, num, den);
      ++used;
    }
    if (used > 0) {
      num /= static_cast<double>(used);
      den /= static_cast<double>(used);
    }
  } else {
    // k pi / n_freq for k = 1..n_freq, covering (0, pi]; only those inside the band count.
    const double delta = pi / static_cast<double>(n_freq);
    const double w_high = two_pi / band(0), w_low = two_pi / band(1);
    for (int r = 0; r < n_freq; ++r) {
      const double w = static_cast<double>(r) * delta + delta;
      if (w < w_low || w > w_high) continue;
      accumulate_frequency(irf, irf_shock, w, c, s, re, im, num, den);
      ++used;
    }
  }
  // Without any frequency (or without power for a variable) the share is 0/0 = NaN.
  return num / den;
}

arma::vec fSpectralFEVD(const arma::cube& irf, const arma::mat& irf_shock, const arma::vec& band,
                        int n_freq, bool full_grid) {
  return fSpectralFEVD_cpp(irf, irf_shock, band, n_freq, full_grid);
}
