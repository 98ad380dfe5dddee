// A SoundFont 2 file from a bank: a preset per wave, an instrument zone per
// sample over its key range, each sample's cycle looped without a seam and
// tuned, by its point rate and its correction in cents, so that its centre
// key sounds at the pitch at which the sampler plays the stored cycle.
#pragma once

#include <cstdio>
#include <string>

struct bank;

// Writes the file; throws bank_error when it cannot. A wave whose loops
// had to be scaled to keep from clipping is told on report.
void write_sf2(const bank& b, const std::string& bank_name, const std::string& path,
               std::FILE* report);
