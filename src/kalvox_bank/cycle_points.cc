#include "kalvox_bank/cycle_points.h"

#include <algorithm>
#include <cmath>
#include <memory>

// n i = (n^2 + i^2 - (i - n)^2) / 2 turns the sum into a convolution with a
// chirp, e^(i pi m^2 / P), done by transforms of at least M + N points so
// that no lag wraps onto another.

namespace {

constexpr double pi = 3.141592653589793;

// e^(i pi m^2 / P), exactly: m^2 is a whole number held exactly, and fmod
// takes the whole turns off it exactly, so the angle keeps its precision
// for cycles of millions of points.
cplx exact_chirp(std::int64_t m, double period) {
  const double square = static_cast<double>(m) * static_cast<double>(m);
  const double a = pi * (std::fmod(square, 2 * period) / period);
  return {std::cos(a), std::sin(a)};
}

// e^(i pi m^2 / P) for m = 0 .. count - 1: each from the one before by
// e^(i pi (2m + 1) / P), itself turned by e^(2 pi i / P) at every step, and
// both set right from their exact angles every 64 steps, so that their
// rounding cannot build up.
std::vector<cplx> chirps(std::int64_t count, double period) {
  std::vector<cplx> c(static_cast<std::size_t>(count));
  const cplx turn = exact_chirp(1, period / 2);  // e^(2 pi i / P)
  cplx at, step;
  for (std::int64_t m = 0; m < count; ++m) {
    if (m % 64 == 0) {
      at = exact_chirp(m, period);
      const double odd = static_cast<double>(2 * m + 1);
      const double a = pi * (std::fmod(odd, 2 * period) / period);
      step = {std::cos(a), std::sin(a)};
    }
    c[static_cast<std::size_t>(m)] = at;
    at *= step;
    step *= turn;
  }
  return c;
}

}  // namespace

std::vector<double> cycle_points(const std::vector<cplx>& z, double period, std::int64_t count) {
  const std::int64_t harmonics = static_cast<std::int64_t>(z.size());
  // The size the fit's own transforms of these points take, whose plans are
  // then made once for both.
  const std::size_t size = padded_size(static_cast<std::size_t>(count + harmonics));
  const std::int64_t s = static_cast<std::int64_t>(size);
  // The chirp is even in m: one table serves the harmonics, every lag and
  // every point.
  const std::vector<cplx> chirp = chirps(std::max(count, harmonics), period);
  // Each thread keeps its arrays from one cycle to the next: fresh ones of
  // this size would cost the system's new pages every time.
  thread_local std::unique_ptr<fourier_array<cplx>> kept_u, kept_k;
  if (!kept_u || kept_u->size() < size) {
    kept_u.reset();
    kept_k.reset();
    kept_u = std::make_unique<fourier_array<cplx>>(size);
    kept_k = std::make_unique<fourier_array<cplx>>(size);
  }
  fourier_array<cplx>& u = *kept_u;
  fourier_array<cplx>& k = *kept_k;
  std::fill(u.data(), u.data() + size, cplx());
  std::fill(k.data(), k.data() + size, cplx());
  for (std::int64_t n = 0; n < harmonics; ++n)
    u[static_cast<std::size_t>(n)] =
        z[static_cast<std::size_t>(n)] * chirp[static_cast<std::size_t>(n)];
  for (std::int64_t d = -(harmonics - 1); d < count; ++d)
    k[static_cast<std::size_t>((d % s + s) % s)] =
        std::conj(chirp[static_cast<std::size_t>(d < 0 ? -d : d)]);
  complex_forward(size, u.data());
  complex_forward(size, k.data());
  multiply_spectra(size, u.data(), k.data());
  complex_backward(size, u.data());
  std::vector<double> points(static_cast<std::size_t>(count));
  for (std::int64_t i = 0; i < count; ++i)
    points[static_cast<std::size_t>(i)] =
        (chirp[static_cast<std::size_t>(i)] * u[static_cast<std::size_t>(i)]).real() /
        static_cast<double>(size);
  return points;
}

std::vector<double> cycle_points_at(const std::vector<cplx>& z, double period,
                                    const std::vector<std::size_t>& spots) {
  // e^(2 pi i n i / P), turned a harmonic at a time and set right from the
  // exact angle (n i reduced by whole periods, exactly) every 64. A few
  // points at once, their products written out as std::complex forms them
  // for finite numbers (ac - bd, ad + bc), so that the points turn side by
  // side in the processor's vectors, each exactly as it would alone.
  constexpr std::size_t together = 8;
  std::vector<double> points(spots.size());
  for (std::size_t first = 0; first < spots.size(); first += together) {
    const std::size_t count = std::min(together, spots.size() - first);
    double along[together] = {}, step_re[together] = {}, step_im[together] = {};
    double at_re[together] = {}, at_im[together] = {}, sum[together] = {};
    auto set_right = [&](std::size_t n, double* re, double* im) {
      for (std::size_t k = 0; k < count; ++k) {
        const double a = 2 * pi * (std::fmod(along[k] * static_cast<double>(n), period) / period);
        re[k] = std::cos(a);
        im[k] = std::sin(a);
      }
    };
    for (std::size_t k = 0; k < count; ++k) along[k] = static_cast<double>(spots[first + k]);
    set_right(1, step_re, step_im);
    for (std::size_t n = 0; n < z.size(); ++n) {
      if (n % 64 == 0) set_right(n, at_re, at_im);
      const double z_re = z[n].real(), z_im = z[n].imag();
      // Every lane, those past the last point turning zeros: a loop of a
      // fixed count is the one the compiler puts in vectors.
      for (std::size_t k = 0; k < together; ++k) {
        sum[k] += z_re * at_re[k] - z_im * at_im[k];
        const double re = at_re[k] * step_re[k] - at_im[k] * step_im[k];
        at_im[k] = at_re[k] * step_im[k] + at_im[k] * step_re[k];
        at_re[k] = re;
      }
    }
    for (std::size_t k = 0; k < count; ++k) points[first + k] = sum[k];
  }
  return points;
}
