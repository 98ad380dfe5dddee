#include "output/synthesis.h"

#include <cmath>
#include <vector>

#include "core/wave_records.h"

namespace {

struct term {
  double amplitude;
  double number;
  double start;  // radians at point 0
};

}  // namespace

void gen_sample(const sample& s, double* data, double* maxabs) {
  double step = s.freq / 44100 * 6.283185307179586;
  // Each harmonic's amplitude and start angle are the same at every point:
  // worked out once, the sum at each point is unchanged to the last bit.
  std::vector<term> terms;
  for (const harmonic* h = s.harmonics; h != nullptr; h = h->next)
    terms.push_back({std::pow(10.0, h->level / 20), static_cast<double>(h->number),
                     (h->phase + h->phase) * 3.141592653589793});
  double max = 0;
  for (int i = 0; i < s.length; ++i) {
    double along = i * step;
    double point = 0;
    for (const term& t : terms) point += t.amplitude * std::sin(along * t.number + t.start);
    data[i] = point;
    if (std::fabs(point) > max) max = std::fabs(point);
  }
  *maxabs = max;
}
