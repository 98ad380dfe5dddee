/*
 * Frequencies come from one precomputed semitone ratio raised to a note's distance from 69.
 */
#include "core/pitch.h"

#include <cmath>

namespace {

const double semitone = std::pow(2.0, 0.08333333333333333);

}  // namespace

double semitones(int k) { return std::pow(semitone, static_cast<double>(k)); }

// Note 81 gives semitones(12) * 440, close to 880 Hz.
double note_frequency(int note) { return semitones(note - 69) * 440; }
