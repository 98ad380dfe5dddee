// Sound files for the tests that describe them, written by libsndfile as
// any other program that makes single-cycle packs writes them.
#pragma once

#include <sndfile.h>

#include <string>
#include <vector>

namespace kalvox_test {

// frames of channels points each, full scale 1, in the format (SF_FORMAT_*
// major and subtype), with a sampler chunk when instrument is given.
void write_sound(const std::string& path, const std::vector<double>& frames, int channels,
                 int format, int rate = 44100, const SF_INSTRUMENT* instrument = nullptr);

}  // namespace kalvox_test
