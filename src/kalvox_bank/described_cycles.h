// Single-cycle sound files made into a description of a band-limited
// bank: one wave per file, four waves to a voice, each wave a wave set of
// one offset per harmonic of its cycle (its level against the cycle's
// loudest harmonic, and its phase), a split every so many notes from the
// lowest note to the top of the keyboard, and conditions that keep the
// harmonics the cycle has. kalvox then leaves out of every sample the
// harmonics that its highest key would sound above half the point rate.
#pragma once

#include <string>
#include <vector>

#include "kalvox_bank/description_lines.h"
#include "kalvox_bank/sound_cycle.h"

struct cycle_layout {
  int lowest_note = 0;  // the voices' range runs from it to 127
  int split = 12;       // notes to a sample
};

// How many samples a wave of the layout has.
int samples_per_wave(const cycle_layout& layout);

// name: the bank's, for its file statement.
description describe_cycles(const std::vector<sound_cycle>& cycles, const cycle_layout& layout,
                            const std::string& name);
