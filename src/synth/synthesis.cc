/*
 * Turns a sample's harmonic list into one cycle of points, each the sum of amplitude times sine
 * over its harmonics. gen_sample evaluates that formula directly, while sample_terms works out
 * each harmonic's amplitude and start angle once so exact_point can rebuild any single point with
 * the same argument and the same order of additions.
 */
#include "core/sampler_units.h"
#include "synth/synthesis.h"

#include <cmath>

#include "core/wave_records.h"

// Given a point_rate of 44100, a 441 Hz sample advances 0.01 of a turn, about 0.0628 radians, per
// point.
double point_step(const sample& s) { return s.freq / point_rate * 6.283185307179586; }

void sample_terms(const sample& s, sine_term* terms) {
  // A harmonic's amplitude and start angle are the same at every point:
  // worked out once, the sum at each point is unchanged to the last bit.
  for (const harmonic* h = s.harmonics; h != nullptr; h = h->next)
    *terms++ = {std::pow(10.0, h->level / 20), static_cast<double>(h->number),
                (h->phase + h->phase) * 3.141592653589793};
}

std::size_t harmonic_count(const sample& s) {
  std::size_t n = 0;
  for (const harmonic* h = s.harmonics; h != nullptr; h = h->next) ++n;
  return n;
}

double exact_point(const sine_term* terms, std::size_t count, double step, int i) {
  double along = i * step;
  double point = 0;
  for (std::size_t k = 0; k < count; ++k)
    point += terms[k].amplitude * std::sin(along * terms[k].number + terms[k].start);
  return point;
}

void gen_sample(const sample& s, double* data, double* maxabs) {
  const double step = point_step(s);
  double max = 0;
  for (int i = 0; i < s.length; ++i) {
    double point = 0;
    for (const harmonic* h = s.harmonics; h != nullptr; h = h->next)
      point += std::pow(10.0, h->level / 20) *
               std::sin(i * step * h->number + (h->phase + h->phase) * 3.141592653589793);
    data[i] = point;
    if (std::fabs(point) > max) max = std::fabs(point);
  }
  *maxabs = max;
}
