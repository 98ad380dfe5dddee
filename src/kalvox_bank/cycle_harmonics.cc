#include "kalvox_bank/cycle_harmonics.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <system_error>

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

// The sizes of the transforms that the fit of M points at period P takes.
std::size_t projection_size_of(std::int64_t m, int harmonics) {
  return padded_size(static_cast<std::size_t>(m + harmonics + 1));
}
std::size_t gram_size_of(int harmonics) {
  return padded_size(4 * static_cast<std::size_t>(harmonics) + 1);
}
int harmonics_of(double period) { return static_cast<int>(std::floor(period / 2)); }

// What the fit of any points of one length and period shares: the chirp,
// the spectrum of the convolution's chirp kernel, and that of G plus the
// ridge. The waves of a bank are made over the same keys, so their samples
// share lengths and periods, and each of these serves them all.
struct fit_tables {
  std::int64_t points;
  double period;
  int harmonics;
  std::size_t projection_size, gram_size;
  std::vector<cplx> chirp;
  fourier_array<cplx> kernel;
  fourier_array<double> gram;

  fit_tables(std::int64_t m, double q, int n)
      : points(m),
        period(q),
        harmonics(n),
        projection_size(projection_size_of(m, n)),
        gram_size(gram_size_of(n)),
        chirp(chirps(std::max<std::int64_t>(m, n + 1), q)),
        kernel(projection_size),
        gram(gram_size) {
    const std::int64_t s = static_cast<std::int64_t>(projection_size);
    for (std::int64_t d = -(points - 1); d <= harmonics; ++d)
      kernel[static_cast<std::size_t>((d % s + s) % s)] = chirp[static_cast<std::size_t>(d < 0 ? -d : d)];
    complex_forward(projection_size, kernel.data());

    // The convolution's kernel at d is G[m][m - d], the conjugate of
    // sum over i = 0 .. M - 1 of w^(d i) = e^(i pi d (M - 1) / P) sin(pi d
    // M / P) / sin(pi d / P), or M where w^d = 1.
    fourier_array<cplx> half(gram_size / 2 + 1);
    const double em = static_cast<double>(m);
    turning one(1, q), all(em, q), middle(em - 1, q);
    for (int d = 0; d <= 2 * harmonics; ++d, one.next(), all.next(), middle.next()) {
      cplx diagonal = em;
      if (std::fmod(static_cast<double>(d), q) != 0)
        diagonal = middle() * (all().imag() / one().imag());
      half[static_cast<std::size_t>(d)] = std::conj(diagonal);
    }
    half[0] += ridge * em;
    hermitian_to_real(gram_size, half.data(), gram.data());
  }
};

// What the tables of M points at period P hold, in bytes.
std::size_t table_bytes(std::int64_t m, int harmonics) {
  return static_cast<std::size_t>(std::max<std::int64_t>(m, harmonics + 1)) * sizeof(cplx) +
         projection_size_of(m, harmonics) * sizeof(cplx) + gram_size_of(harmonics) * sizeof(double);
}

// The tables of the last two lengths and periods this thread fitted: the
// samples of a bank come to the fit sorted by length, those of one length
// and period one after another. Each thread keeps its own, so that no fit
// waits on another or shares what it holds; tables of a cycle too long to
// keep are made for it alone, in `alone`.
constexpr std::size_t kept_bytes = std::size_t(4) << 20;

const fit_tables& tables_for(std::int64_t m, double q, int n,
                             std::unique_ptr<const fit_tables>& alone) {
  thread_local std::unique_ptr<const fit_tables> kept[2];
  for (const auto& k : kept)
    if (k && k->points == m && k->period == q) return *k;
  std::unique_ptr<const fit_tables> made = std::make_unique<const fit_tables>(m, q, n);
  if (table_bytes(m, n) > kept_bytes) {
    alone = std::move(made);
    return *alone;
  }
  kept[1] = std::move(kept[0]);
  kept[0] = std::move(made);
  return *kept[0];
}

// A thread's working arrays, kept from one fit to the next: fresh ones
// would cost the system's new pages at every cycle. Those of a cycle too
// long to keep are let go after it.
template <typename T>
class scratch {
 public:
  T* of(std::size_t n) {
    if (!array_ || array_->size() < n) array_ = std::make_unique<fourier_array<T>>(n);
    return array_->data();
  }
  void let_go_if_long() {
    if (array_ && array_->size() > kept_elements) array_.reset();
  }

 private:
  static constexpr std::size_t kept_elements = std::size_t(1) << 18;
  std::unique_ptr<fourier_array<T>> array_;
};

struct workspace {
  scratch<cplx> projection;
  scratch<double> spectrum, real;
  std::vector<cplx> gp;
  void let_go_if_long() {
    projection.let_go_if_long();
    spectrum.let_go_if_long();
    real.let_go_if_long();
  }
};

// b_n for n = 0 .. N.
std::vector<cplx> projections(const std::vector<std::int16_t>& x, const fit_tables& t,
                              workspace& w) {
  const std::size_t size = t.projection_size;
  cplx* a = w.projection.of(size);
  const std::size_t points = x.size();
  for (std::size_t i = 0; i < points; ++i)
    a[i] = static_cast<double>(x[i]) * std::conj(t.chirp[i]);
  std::fill(a + points, a + size, cplx());
  complex_forward(size, a);
  multiply_spectra(size, a, t.kernel.data());
  complex_backward(size, a);
  std::vector<cplx> b(static_cast<std::size_t>(t.harmonics) + 1);
  for (std::size_t n = 0; n < b.size(); ++n)
    b[n] = std::conj(t.chirp[n]) * a[n] / static_cast<double>(size);
  return b;
}

// G plus the ridge applied to u, by circular convolution over at least
// 4N + 1 points so that no diagonal wraps onto another: u is the spectrum
// of a real signal, written straight into the transform's half-complex
// layout, and G's diagonals that of another, so that the convolution is
// their product point by point.
void apply_gram(const fit_tables& t, const std::vector<cplx>& u, std::vector<cplx>& y,
                workspace& w) {
  const std::size_t size = t.gram_size, n = u.size();
  double* spectrum = w.spectrum.of(size);
  double* real = w.real.of(size);
  std::fill(spectrum, spectrum + size, 0.0);
  spectrum[0] = u[0].real();
  for (std::size_t j = 1; j < n; ++j) {
    spectrum[j] = u[j].real();
    spectrum[size - j] = u[j].imag();
  }
  halfcomplex_to_real(size, spectrum, real);
  for (std::size_t j = 0; j < size; ++j) real[j] *= t.gram[j];
  real_to_halfcomplex(size, real, spectrum);
  const double scale = static_cast<double>(size);
  y.resize(n);
  y[0] = cplx(spectrum[0] / scale, 0.0);
  for (std::size_t j = 1; j < n; ++j) y[j] = cplx(spectrum[j] / scale, spectrum[size - j] / scale);
}

}  // namespace

std::vector<cplx> cycle_harmonics(const std::vector<std::int16_t>& points, double period) {
  const double q = period;
  const int harmonics = harmonics_of(period);
  const std::int64_t m = static_cast<std::int64_t>(points.size());
  std::unique_ptr<const fit_tables> alone;
  const fit_tables& t = tables_for(m, q, harmonics, alone);
  thread_local workspace w;
  const std::vector<cplx> b = projections(points, t, w);

  std::vector<cplx> c(b.size());
  for (std::size_t n = 0; n < b.size(); ++n) c[n] = b[n] / static_cast<double>(m);
  std::vector<cplx>& gp = w.gp;
  apply_gram(t, c, gp, w);
  std::vector<cplx> r(b.size());
  for (std::size_t n = 0; n < b.size(); ++n) r[n] = b[n] - gp[n];
  std::vector<cplx> p = r;
  double rr = dot(r, r);
  const double goal = tolerance * tolerance * dot(b, b);
  for (int step = 0; step < most_steps && rr > goal; ++step) {
    apply_gram(t, p, gp, w);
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
  w.let_go_if_long();
  return c;
}

fits_planned_ahead::fits_planned_ahead(std::vector<std::pair<std::int64_t, double>> cycles) {
  try {
    planner_ = std::thread([this, cycles = std::move(cycles)] {
      try {
        for (const auto& [points, period] : cycles) {
          if (stop_) return;
          const int n = harmonics_of(period);
          plan_complex_transforms(projection_size_of(points, n));
          plan_real_transforms(gram_size_of(n));
        }
      } catch (const std::exception&) {
        // The fit that needs the plan makes it, or says why it cannot.
      }
    });
  } catch (const std::system_error&) {
    // No thread to spare: each fit makes its plans as it comes to them.
  }
}

fits_planned_ahead::~fits_planned_ahead() {
  stop_ = true;
  if (planner_.joinable()) planner_.join();
}
