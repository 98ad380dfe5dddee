#include "bank/cycle_loop.h"

#include <algorithm>
#include <cmath>

#include "bank/bank_reader.h"

// The stored points s(0) .. s(c + 1) of one cycle of P points (c - 1 < P <=
// c) describe a band-limited periodic signal: a constant and harmonics
// n = 1 .. N, N = the largest whole number below P / 2 (or P / 2 itself,
// cosine only). Its coefficients are found from the points, then the loop
// is made anew from them at points t_j = j k P / L:
// - short cycles (P <= 128): by least squares over all c + 2 points, exact
//   for any P;
// - longer ones: by projecting the first c points on each harmonic, which
//   spans c / P cycles instead of one, an error below 1/P of each level;
// - the longest (P > 16384): the stored points themselves, looped over
//   floor(P) of them, where the seam moves by less than a point in more
//   than 16384.

namespace {

constexpr double two_pi = 6.283185307179586;
constexpr int shortest_loop = 32;
constexpr double least_squares_up_to = 128;
constexpr double projection_up_to = 16384;

struct harmonics {
  double a0 = 0;
  std::vector<double> a, b;  // cosine and sine of harmonic n at [n - 1]
};

int harmonic_count(double period) {
  int n = static_cast<int>(std::floor(period / 2));
  return std::max(n, 0);
}

// Solves the normal equations by Cholesky; a tiny ridge keeps the columns
// that vanish at whole points (a sine at exactly half the rate) harmless.
std::vector<double> solve(std::vector<double> m, std::vector<double> v, int n) {
  double trace = 0;
  for (int i = 0; i < n; ++i) trace += m[i * n + i];
  for (int i = 0; i < n; ++i) m[i * n + i] += 1e-12 * trace / n + 1e-300;
  for (int j = 0; j < n; ++j) {
    double d = m[j * n + j];
    for (int k = 0; k < j; ++k) d -= m[j * n + k] * m[j * n + k];
    d = std::sqrt(std::max(d, 1e-300));
    m[j * n + j] = d;
    for (int i = j + 1; i < n; ++i) {
      double s = m[i * n + j];
      for (int k = 0; k < j; ++k) s -= m[i * n + k] * m[j * n + k];
      m[i * n + j] = s / d;
    }
  }
  for (int i = 0; i < n; ++i) {
    double s = v[i];
    for (int k = 0; k < i; ++k) s -= m[i * n + k] * v[k];
    v[i] = s / m[i * n + i];
  }
  for (int i = n - 1; i >= 0; --i) {
    double s = v[i];
    for (int k = i + 1; k < n; ++k) s -= m[k * n + i] * v[k];
    v[i] = s / m[i * n + i];
  }
  return v;
}

harmonics least_squares(const std::vector<double>& x, double period) {
  const int n = harmonic_count(period);
  const int unknowns = 2 * n + 1;
  std::vector<double> m(static_cast<std::size_t>(unknowns * unknowns), 0.0);
  std::vector<double> v(static_cast<std::size_t>(unknowns), 0.0);
  std::vector<double> row(static_cast<std::size_t>(unknowns));
  for (std::size_t i = 0; i < x.size(); ++i) {
    row[0] = 1;
    for (int h = 1; h <= n; ++h) {
      double angle = two_pi * h * static_cast<double>(i) / period;
      row[2 * h - 1] = std::cos(angle);
      row[2 * h] = std::sin(angle);
    }
    for (int r = 0; r < unknowns; ++r) {
      v[r] += row[r] * x[i];
      for (int c = 0; c < unknowns; ++c) m[r * unknowns + c] += row[r] * row[c];
    }
  }
  std::vector<double> s = solve(m, v, unknowns);
  harmonics out;
  out.a0 = s[0];
  for (int h = 1; h <= n; ++h) {
    out.a.push_back(s[2 * h - 1]);
    out.b.push_back(s[2 * h]);
  }
  return out;
}

// cos and sin of step x j for j = 0, 1, 2, ... by turning a unit vector,
// set right again every 64 turns so that its rounding cannot build up.
class turning {
 public:
  explicit turning(double step)
      : step_(step), c_(1), s_(0), dc_(std::cos(step)), ds_(std::sin(step)) {}
  double cos() const { return c_; }
  double sin() const { return s_; }
  void next() {
    if (++j_ % 64 == 0) {
      c_ = std::cos(step_ * j_);
      s_ = std::sin(step_ * j_);
      return;
    }
    double c = c_ * dc_ - s_ * ds_;
    s_ = s_ * dc_ + c_ * ds_;
    c_ = c;
  }

 private:
  double step_, c_, s_, dc_, ds_;
  long j_ = 0;
};

harmonics projection(const std::vector<double>& x, int cycle_len, double period) {
  const int n = harmonic_count(period);
  harmonics out;
  for (int i = 0; i < cycle_len; ++i) out.a0 += x[static_cast<std::size_t>(i)];
  out.a0 /= cycle_len;
  for (int h = 1; h <= n; ++h) {
    double ca = 0, sa = 0;
    turning t(two_pi * h / period);
    for (int i = 0; i < cycle_len; ++i, t.next()) {
      ca += x[static_cast<std::size_t>(i)] * t.cos();
      sa += x[static_cast<std::size_t>(i)] * t.sin();
    }
    out.a.push_back(2 * ca / cycle_len);
    out.b.push_back(2 * sa / cycle_len);
  }
  return out;
}

// The loop's L points, k cycles of the harmonics; a harmonic that would
// pass half the rate of the new points is left out.
std::vector<double> resynthesise(const harmonics& h, int k, int length) {
  std::vector<double> y(static_cast<std::size_t>(length), h.a0);
  for (std::size_t n = 1; n <= h.a.size(); ++n) {
    if (2 * n * static_cast<std::size_t>(k) >= static_cast<std::size_t>(length)) break;
    turning t(two_pi * static_cast<double>(n * k) / length);
    for (int j = 0; j < length; ++j, t.next())
      y[static_cast<std::size_t>(j)] += h.a[n - 1] * t.cos() + h.b[n - 1] * t.sin();
  }
  return y;
}

}  // namespace

cycle_loop make_loop(const bank_sample& s) {
  const double period = s.period();
  cycle_loop loop;
  while (std::floor(loop.cycles * period) < shortest_loop) ++loop.cycles;
  const int length = static_cast<int>(std::floor(loop.cycles * period));
  loop.sharp_cents = 1200 * std::log2(loop.cycles * period / length);

  std::vector<double> y;
  if (period > projection_up_to) {
    y.assign(s.data.begin(), s.data.begin() + length);
  } else {
    std::vector<double> x(s.data.begin(), s.data.end());
    harmonics h = period <= least_squares_up_to ? least_squares(x, period)
                                                : projection(x, s.cycle_len, period);
    y = resynthesise(h, loop.cycles, length);
    // Made anew between the stored points, the cycle may peak a little
    // higher: scaled down rather than clipped.
    double peak = 0;
    for (double v : y) peak = std::max(peak, std::fabs(v));
    if (peak > 32767)
      for (double& v : y) v *= 32767 / peak;
  }
  loop.points.reserve(y.size());
  for (double v : y) loop.points.push_back(static_cast<std::int16_t>(std::lround(v)));
  return loop;
}
