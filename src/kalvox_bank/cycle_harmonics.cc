#include "kalvox_bank/cycle_harmonics.h"

#include <algorithm>
#include <cmath>

// The model: x_i = sum_n C_n w^(n i), w = e^(2 pi i / P), for the M stored
// points. Its normal equations G C = b have the Gram matrix of a sampled
// Fourier basis, G[m][n] = sum_i w^((n - m) i): Toeplitz, with a closed
// form for each diagonal, so that G applied to a vector is a convolution
// done by transforms of about 4 N points. The right side b_n = sum_i x_i
// w^(-n i) is a transform at fractional frequencies n / P, done as a
// convolution with a chirp (n i = (n^2 + i^2 - (n - i)^2) / 2).
//
// G is close to M times the identity but for the seam: the points past P
// fall between the first ones, and a harmonic close to half the point rate
// is barely seen by whole points. Conjugate gradients settle the first in
// a few steps; a ridge of 1e-5 M on the diagonal keeps what the points
// cannot see at zero instead of amplifying their 16-bit rounding into it,
// and changes a harmonic they do see by less than 1e-4 dB.
//
// A real cycle has C_-n = conj(C_n), and G keeps that symmetry, so only
// C_0 .. C_N are kept and every transform is a real one.

namespace {

constexpr double pi = 3.141592653589793;
constexpr double ridge = 1e-5;
constexpr double tolerance = 1e-9;
constexpr int most_steps = 200;

// e^(i pi r / P): r is reduced modulo 2P first, so that the angle keeps
// full precision for cycles of millions of points. Every r here is a whole
// number below 2^53, held exactly, and the fused multiply-add takes the
// whole turns off it with a single rounding.
cplx half_turns(double r, double period) {
  const double turn = 2 * period;
  double rest = std::fma(-turn, std::floor(r / turn), r);
  if (rest < 0) rest += turn;
  if (rest >= turn) rest -= turn;
  const double a = pi * (rest / period);
  return {std::cos(a), std::sin(a)};
}

// e^(i pi m^2 / P) for m = 0 .. count - 1; even in m.
std::vector<cplx> chirps(std::int64_t count, double period) {
  std::vector<cplx> c(static_cast<std::size_t>(count));
  for (std::int64_t m = 0; m < count; ++m)
    c[static_cast<std::size_t>(m)] = half_turns(static_cast<double>(m) * static_cast<double>(m), period);
  return c;
}

// e^(i pi d r / P) for d = 0, 1, 2, ...: a unit vector turned a step at a
// time and set right from the exact angle every 64 steps, so that its
// rounding cannot build up.
class turning {
 public:
  turning(double r, double period)
      : r_(r), period_(period), step_(half_turns(r, period)), at_(1, 0) {}
  cplx operator()() const { return at_; }
  void next() {
    if (++d_ % 64 == 0)
      at_ = half_turns(static_cast<double>(d_) * r_, period_);
    else
      at_ *= step_;
  }

 private:
  double r_, period_;
  cplx step_, at_;
  std::int64_t d_ = 0;
};

double dot(const std::vector<cplx>& u, const std::vector<cplx>& v) {
  double s = 0;
  for (std::size_t n = 1; n < u.size(); ++n) s += u[n].real() * v[n].real() + u[n].imag() * v[n].imag();
  return u[0].real() * v[0].real() + u[0].imag() * v[0].imag() + 2 * s;
}

// b_n for n = 0 .. N.
std::vector<cplx> projections(const std::vector<std::int16_t>& x, double q, int harmonics) {
  const std::int64_t points = static_cast<std::int64_t>(x.size());
  const std::size_t size = padded_size(static_cast<std::size_t>(points + harmonics + 1));
  const std::int64_t s = static_cast<std::int64_t>(size);
  const std::vector<cplx> chirp = chirps(std::max<std::int64_t>(points, harmonics + 1), q);
  fourier_array<cplx> a(size), h(size);
  for (std::int64_t i = 0; i < points; ++i)
    a[static_cast<std::size_t>(i)] = static_cast<double>(x[static_cast<std::size_t>(i)]) *
                                     std::conj(chirp[static_cast<std::size_t>(i)]);
  for (std::int64_t d = -(points - 1); d <= harmonics; ++d)
    h[static_cast<std::size_t>((d % s + s) % s)] = chirp[static_cast<std::size_t>(d < 0 ? -d : d)];
  complex_forward(size, a.data());
  complex_forward(size, h.data());
  for (std::size_t j = 0; j < size; ++j) a[j] *= h[j];
  complex_backward(size, a.data());
  std::vector<cplx> b(static_cast<std::size_t>(harmonics) + 1);
  for (int n = 0; n <= harmonics; ++n)
    b[static_cast<std::size_t>(n)] =
        std::conj(chirp[static_cast<std::size_t>(n)]) * a[static_cast<std::size_t>(n)] /
        static_cast<double>(size);
  return b;
}

// G plus the ridge, applied by circular convolution over at least 4N + 1
// points so that no diagonal wraps onto another.
class gram {
 public:
  gram(std::int64_t points, double q, int harmonics)
      : n_(static_cast<std::size_t>(harmonics) + 1),
        size_(padded_size(4 * static_cast<std::size_t>(harmonics) + 1)),
        spectrum_(size_),
        half_(size_ / 2 + 1),
        real_(size_) {
    // The convolution's kernel at d is G[m][m - d], the conjugate of
    // sum over i = 0 .. M - 1 of w^(d i) = e^(i pi d (M - 1) / P) sin(pi d
    // M / P) / sin(pi d / P), or M where w^d = 1.
    const double m = static_cast<double>(points);
    turning one(1, q), all(m, q), middle(m - 1, q);
    for (int d = 0; d <= 2 * harmonics; ++d, one.next(), all.next(), middle.next()) {
      cplx diagonal = m;
      if (std::fmod(static_cast<double>(d), q) != 0)
        diagonal = middle() * (all().imag() / one().imag());
      half_[static_cast<std::size_t>(d)] = std::conj(diagonal);
    }
    half_[0] += ridge * static_cast<double>(points);
    hermitian_to_real(size_, half_.data(), spectrum_.data());
  }

  std::vector<cplx> operator()(const std::vector<cplx>& u) {
    for (std::size_t j = 0; j < half_.size(); ++j) half_[j] = j < n_ ? u[j] : cplx();
    hermitian_to_real(size_, half_.data(), real_.data());
    for (std::size_t j = 0; j < size_; ++j) real_[j] *= spectrum_[j];
    real_to_hermitian(size_, real_.data(), half_.data());
    std::vector<cplx> y(n_);
    for (std::size_t j = 0; j < n_; ++j) y[j] = half_[j] / static_cast<double>(size_);
    return y;
  }

 private:
  std::size_t n_, size_;
  fourier_array<double> spectrum_;
  fourier_array<cplx> half_;
  fourier_array<double> real_;
};

}  // namespace

std::vector<cplx> cycle_harmonics(const std::vector<std::int16_t>& points, double period) {
  const double q = period;
  const int harmonics = static_cast<int>(std::floor(period / 2));
  const std::int64_t m = static_cast<std::int64_t>(points.size());
  const std::vector<cplx> b = projections(points, q, harmonics);
  gram g(m, q, harmonics);

  std::vector<cplx> c(b.size());
  for (std::size_t n = 0; n < b.size(); ++n) c[n] = b[n] / static_cast<double>(m);
  std::vector<cplx> gc = g(c);
  std::vector<cplx> r(b.size());
  for (std::size_t n = 0; n < b.size(); ++n) r[n] = b[n] - gc[n];
  std::vector<cplx> p = r;
  double rr = dot(r, r);
  const double goal = tolerance * tolerance * dot(b, b);
  for (int step = 0; step < most_steps && rr > goal; ++step) {
    const std::vector<cplx> gp = g(p);
    const double curvature = dot(p, gp);
    if (!(curvature > 0)) break;
    const double alpha = rr / curvature;
    for (std::size_t n = 0; n < c.size(); ++n) {
      c[n] += alpha * p[n];
      r[n] -= alpha * gp[n];
    }
    const double next = dot(r, r);
    for (std::size_t n = 0; n < p.size(); ++n) p[n] = r[n] + (next / rr) * p[n];
    rr = next;
  }
  return c;
}
