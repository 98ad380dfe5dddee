#include "core/sample_geometry.h"

#include <cmath>

#include "core/sampler_units.h"
#include "core/ssround.h"
#include "core/wave_records.h"

void set_sample_geometry(sample& s) {
  double period = point_rate / s.freq;
  double whole = std::floor(period);
  s.cycle_len = static_cast<int>(whole) + 1;
  s.tune = 64 - static_cast<int>(ssround((period - whole) * 64));
  // A fraction that rounds to no 64th at all: the whole period is exact.
  if (s.tune == 64) {
    s.tune = 0;
    s.cycle_len -= 1;
  }
  s.length = s.cycle_len + 2;
}
