// One WAV file per sample: 16-bit mono, its cycle looped without a seam,
// at the point rate in whole hertz at or just above the loop's own, with
// the sampler chunk telling its unity note (the centre note), how far
// above it the loop then sounds (0 to 0.04 cent, to 2^-32 of a semitone)
// and its loop.
#pragma once

#include <cstdio>
#include <string>

struct bank;

// Writes <folder>/<file name>.wav for every sample (see wav_file_names),
// making the folder if it is missing; throws bank_error when a file cannot
// be written. A wave whose loops had to be scaled is told on report.
void write_wavs(const bank& b, const std::string& folder, std::FILE* report);
