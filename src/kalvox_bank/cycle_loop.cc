#include "kalvox_bank/cycle_loop.h"

#include <algorithm>
#include <cmath>

#include "kalvox_bank/bank_reader.h"
#include "kalvox_bank/cycle_harmonics.h"
#include "kalvox_bank/fourier.h"
#include "core/pitch.h"
#include "core/sampler_units.h"
#include "core/wave_records.h"
#include "core/sample_geometry.h"

namespace {

constexpr int shortest_loop = 32;

double cents(double ratio) { return 1200 * std::log2(ratio); }

}  // namespace

loop_shape shape_of_loop(const bank_sample& s) {
  // All in 64ths of a point, in whole numbers: k Q >= 32 x 64, and L the
  // first length at least k Q / 64 whose transform is fast (at most 12.5%
  // more points, played that much faster).
  const std::int64_t q = s.sixty_fourths();
  loop_shape loop;
  loop.cycles = static_cast<int>((shortest_loop * 64 + q - 1) / q);
  const std::int64_t kq = loop.cycles * q;
  loop.length = static_cast<int>(smooth_size(static_cast<std::size_t>((kq + 63) / 64)));
  loop.rate = static_cast<double>(point_rate) * 64 * loop.length / static_cast<double>(kq);
  return loop;
}

rate_and_cents soundfont_tuning(const loop_shape& loop) {
  // The player's pitch is the header's rate raised by its correction in
  // cents: among the corrections nearest 0, the first whose whole-hertz
  // rate lands within a few thousandths of a cent.
  rate_and_cents best;
  best.error_cents = 1e9;
  // The field holds -99 to 99 cents.
  for (int step = 0; step <= 198; ++step) {
    const int c = (step % 2 == 0 ? 1 : -1) * ((step + 1) / 2);
    const double rate = std::round(loop.rate * std::exp2(-c / 1200.0));
    const double error = cents(rate / loop.rate) + c;
    if (std::fabs(error) < std::fabs(best.error_cents)) {
      best = {static_cast<std::uint32_t>(rate), c, error};
      if (std::fabs(error) < 0.002) break;
    }
  }
  return best;
}

rate_and_sharpness wav_tuning(const loop_shape& loop) {
  rate_and_sharpness t;
  t.rate = static_cast<std::uint32_t>(std::ceil(loop.rate));
  t.sharp_cents = cents(t.rate / loop.rate);
  return t;
}

double analysis_period(const bank_sample& s) {
  // kalvox made the points at the frequency of the centre note unless the
  // description gave another; that frequency is the one whose period
  // rounds to the stored length and tune. A frequency that the bank does
  // not tell is known only to the 64th of a point that it stores.
  sample made;
  made.freq = note_frequency(s.center);
  set_sample_geometry(made);
  if (made.cycle_len == s.cycle_len && made.tune == s.tune) return point_rate / made.freq;
  return s.period();
}

std::vector<double> make_loop(const bank_sample& s, const std::vector<std::int16_t>& points) {
  const loop_shape loop = shape_of_loop(s);
  const std::vector<cplx> c = cycle_harmonics(points, analysis_period(s));
  // Harmonic n of the cycle is harmonic n k of the loop: k n <= k P / 2 <=
  // L / 2, so none passes half the loop's rate. Only when L = k P exactly
  // and P is even does the last sit on half the rate, where the loop holds
  // its cosine alone, as the stored points do.
  const std::size_t length = static_cast<std::size_t>(loop.length);
  fourier_array<cplx> spectrum(length / 2 + 1);
  for (std::size_t n = 0; n < c.size(); ++n) {
    const std::size_t bin = n * static_cast<std::size_t>(loop.cycles);
    if (2 * bin == length)
      spectrum[bin] = 2 * c[n].real();
    else
      spectrum[bin] = c[n];
  }
  fourier_array<double> y(length);
  hermitian_to_real(length, spectrum.data(), y.data());
  // The loop may start anywhere in its cycles: where the smallest step
  // falls at the seam, so that a cycle with a steep edge (a saw) keeps the
  // edge inside the loop.
  std::size_t start = 0;
  double smallest = std::fabs(y[0] - y[length - 1]);
  for (std::size_t j = 1; j < length; ++j) {
    const double step = std::fabs(y[j] - y[j - 1]);
    if (step < smallest) {
      smallest = step;
      start = j;
    }
  }
  std::vector<double> out(y.data() + start, y.data() + length);
  out.insert(out.end(), y.data(), y.data() + start);
  return out;
}

double wave_gain(double loudest_peak) {
  return loudest_peak > full_scale ? full_scale / loudest_peak : 1.0;
}

std::vector<std::int16_t> to_points(const std::vector<double>& loop, double gain) {
  std::vector<std::int16_t> out(loop.size());
  for (std::size_t j = 0; j < loop.size(); ++j) {
    const double v = std::max(-full_scale, std::min(full_scale, std::round(loop[j] * gain)));
    out[j] = static_cast<std::int16_t>(v);
  }
  return out;
}
