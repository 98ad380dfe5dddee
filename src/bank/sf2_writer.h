// A SoundFont 2 file from a bank: a preset per wave, an instrument zone per
// sample over its key range, each sample's cycle looped without a seam and
// tuned so that its centre key sounds at the sample's own frequency.
#pragma once

#include <string>

struct bank;

// Writes the file; throws bank_error when it cannot.
void write_sf2(const bank& b, const std::string& bank_name, const std::string& path);
