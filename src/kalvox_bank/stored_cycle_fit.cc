#include "kalvox_bank/stored_cycle_fit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/pitch.h"
#include "core/sample_geometry.h"
#include "core/sampler_units.h"
#include "core/wave_records.h"
#include "kalvox_bank/bank_reader.h"
#include "kalvox_bank/cycle_harmonics.h"
#include "kalvox_bank/cycle_points.h"

namespace {

constexpr double pi = 3.141592653589793;

// Whether kalvox, given this frequency, stores the sample's cycle and tune.
bool stores_the_same(const bank_sample& s, double frequency) {
  if (!(frequency > 0)) return false;
  sample made;
  made.freq = frequency;
  set_sample_geometry(made);
  return made.cycle_len == s.cycle_len && made.tune == s.tune;
}

void fit_at(const std::vector<std::int16_t>& points, double period, stored_cycle_fit& f) {
  f.period = period;
  f.c = cycle_harmonics(points, period);
  std::vector<cplx> z(f.c.size());
  for (std::size_t n = 0; n < z.size(); ++n) z[n] = n == 0 ? f.c[0] : 2.0 * f.c[n];
  const std::vector<double> y = cycle_points(z, period, static_cast<std::int64_t>(points.size()));
  double sum = 0, most = 0;
  for (std::size_t i = 0; i < y.size(); ++i) {
    const double r = static_cast<double>(points[i]) - y[i];
    sum += r * r;
    most = std::max(most, std::fabs(r));
  }
  f.residual_rms = std::sqrt(sum / static_cast<double>(y.size()));
  f.residual_most = most;
}

// The period within the stored 64th of a point whose fit leaves the least:
// the miss grows as the square of the distance from the true period, so a
// parabola through three fits finds it, twice, each time closer.
stored_cycle_fit closest_period(const bank_sample& s, const std::vector<std::int16_t>& points,
                                const stored_cycle_fit& first) {
  stored_cycle_fit best = first;
  auto consider = [&](const stored_cycle_fit& f) {
    if (f.residual_rms < best.residual_rms && stores_the_same(s, point_rate / f.period)) best = f;
  };
  for (double step : {1.0 / 128, 1.0 / 1024}) {
    const stored_cycle_fit middle = best;
    stored_cycle_fit below, above;
    fit_at(points, middle.period - step, below);
    fit_at(points, middle.period + step, above);
    consider(below);
    consider(above);
    const double m = middle.residual_rms * middle.residual_rms;
    const double lo = below.residual_rms * below.residual_rms;
    const double hi = above.residual_rms * above.residual_rms;
    const double curve = lo - 2 * m + hi;
    if (curve > 0) {
      const double t = std::max(-step, std::min(step, step * (lo - hi) / (2 * curve)));
      stored_cycle_fit at;
      fit_at(points, middle.period + t, at);
      consider(at);
    }
  }
  return best;
}

}  // namespace

double amplitude_of(const cplx& c) { return 2 * std::abs(c); }

double phase_of(const cplx& c) {
  // 2 |C| cos(theta + arg C) is a sine that starts a quarter turn later.
  double p = std::arg(c) / (2 * pi) + 0.25;
  p -= std::floor(p);
  return p >= 1 ? 0 : p;
}

stored_cycle_fit fit_stored_cycle(const bank_sample& s, const std::vector<std::int16_t>& points,
                                  bool search) {
  stored_cycle_fit f;
  const double note = note_frequency(s.center);
  const bool by_note = stores_the_same(s, note);
  if (by_note && !search) {
    f.period = point_rate / note;
    f.c = cycle_harmonics(points, f.period);
    return f;
  }
  fit_at(points, by_note ? point_rate / note : s.period(), f);
  stored_cycle_fit best = closest_period(s, points, f);
  // Another frequency within the 64th only where it fits far better: the
  // centre note's is the rule.
  if (by_note && best.residual_rms >= f.residual_rms / 2) return f;
  // The frequency as a musician would write it: the fewest digits that fit
  // as well, within a thousandth.
  const double found = point_rate / best.period;
  for (int digits = 4; digits <= 17; ++digits) {
    char text[40];
    std::snprintf(text, sizeof text, "%.*g", digits, found);
    if (std::strchr(text, 'e') != nullptr) continue;  // 2e+04: a power of ten no musician writes
    const double frequency = std::strtod(text, nullptr);
    if (!stores_the_same(s, frequency)) continue;
    stored_cycle_fit tried;
    fit_at(points, point_rate / frequency, tried);
    if (tried.residual_rms <= best.residual_rms * (1 + 1e-3) + 1e-3 || digits == 17) {
      tried.own_frequency = true;
      tried.frequency = frequency;
      tried.frequency_text = text;
      return tried;
    }
  }
  // No text of the frequency keeps the stored cycle: the period stored.
  char text[40];
  std::snprintf(text, sizeof text, "%.17g", point_rate / s.period());
  fit_at(points, s.period(), best);
  best.own_frequency = true;
  best.frequency = std::strtod(text, nullptr);
  best.frequency_text = text;
  return best;
}
