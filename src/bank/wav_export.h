// One WAV file per sample: 44.1 kHz, 16-bit, mono, its cycle looped
// without a seam, with the sampler chunk telling its unity note (the
// centre note) and how sharp of it the loop plays.
#pragma once

#include <string>

struct bank;

// Writes <folder>/<sample name>.wav for every sample; throws bank_error
// when a file cannot be written.
void write_wavs(const bank& b, const std::string& folder);
