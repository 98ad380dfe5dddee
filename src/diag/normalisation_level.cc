/*
 * Gives the dB peak a sample's levels are measured from: the voice's peak when v_norm is 2, else
 * the sample's own.
 */
#include "diag/normalisation_level.h"

#include <cmath>

#include "core/run_context.h"

double normalisation_level(const run_context& m, const sample& s, double voice_max) {
  double voice_level = 20 * std::log10(voice_max);
  return m.v_norm == 2 ? voice_level : 20 * std::log10(s.maxabs);
}
