/*
 * Turns the voice's normalisation setting, the sample's peak and the voice's peak into one dB
 * shift.
 */
#include "listings/normalisation_level.h"

#include <cmath>

#include "core/run_context.h"
#include "core/normalisation.h"

double normalisation_level(const run_context& m, const sample& s, double voice_max) {
  // A divisor of 2 gives about 6.02 dB, and a divisor of 1 gives 0, so levels stay as stored.
  return 20 * std::log10(normalisation_divisor(m.v_norm, s.maxabs, voice_max));
}
