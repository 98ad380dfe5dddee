// A sample's cycle as a loop of whole points, for players that cannot loop
// over a fraction of a point. The bank stores one cycle of P points, P a
// whole number of 64ths; the loop holds k whole cycles of the same
// harmonics in L >= k P points, so that it repeats without a seam and keeps
// every harmonic below half its point rate. Played at L / (k P) times 44100
// points per second, it sounds at 44100 / P Hz, the pitch at which the
// sampler plays the stored cycle.
#pragma once

#include <cstdint>
#include <vector>

#include "core/sampler_units.h"

struct bank_sample;

struct loop_shape {
  int cycles = 1;  // k, the fewest that make at least 32 points
  int length = 0;  // L >= k P, a few per cent more at most
  // The point rate at which the loop sounds at the stored cycle's pitch.
  double rate = point_rate;
};

loop_shape shape_of_loop(const bank_sample& s);

// The period kalvox made the stored points at: the centre note's own,
// unless the description gave another frequency, which the bank tells only
// to the 64th of a point it stores.
double analysis_period(const bank_sample& s);

// A point rate in whole hertz and a correction in whole cents that
// together play the loop at its pitch, as a SoundFont sample header holds
// them; error_cents is what remains, below 0.01 cent.
struct rate_and_cents {
  std::uint32_t rate = point_rate;
  int cents = 0;
  double error_cents = 0;
};
rate_and_cents soundfont_tuning(const loop_shape& loop);

// A point rate in whole hertz at or just above the loop's, and how many
// cents (0 to 0.04) the loop sounds above its pitch at that rate, as a WAV
// file's sampler chunk tells it.
struct rate_and_sharpness {
  std::uint32_t rate = point_rate;
  double sharp_cents = 0;
};
rate_and_sharpness wav_tuning(const loop_shape& loop);

// The loop's points before they are rounded to 16 bits; its peak may pass
// 32767 a little, since it is made between the stored points.
std::vector<double> make_loop(const bank_sample& s, const std::vector<std::int16_t>& points);

// The one factor for every loop of a wave that keeps the loudest from
// clipping: 1 unless some loop's peak passes 32767.
double wave_gain(double loudest_peak);

std::vector<std::int16_t> to_points(const std::vector<double>& loop, double gain);
