// How a voice's samples are brought to full scale: each by its own loudest
// point, or every sample of the voice by the loudest point of any of them,
// so that they keep their levels relative to each other.
#pragma once

// The values of run_context::v_norm, as the debug dump prints them.
constexpr int norm_unset = 0;       // explicit waves then go per sample
constexpr int norm_per_sample = 1;
constexpr int norm_per_voice = 2;

// What every point of a sample is divided by. A silent sample's is 0: the
// writer stores its 0 / 0 as 0.
inline double normalisation_divisor(int v_norm, double sample_max, double voice_max) {
  return v_norm == norm_per_voice ? voice_max : sample_max;
}
