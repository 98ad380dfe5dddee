/*
 * Writes a test sound through libsndfile: it fills SF_INFO with rate, channels and format, opens
 * the file for writing, adds a sampler chunk when given, then writes the interleaved frames and
 * closes.
 */
#include "kalvox_bank/sound_files.h"

#include <gtest/gtest.h>

#include <cstring>

namespace kalvox_test {

void write_sound(const std::string& path, const std::vector<double>& frames, int channels,
                 int format, int rate, const SF_INSTRUMENT* instrument) {
  SF_INFO info;
  std::memset(&info, 0, sizeof info);
  info.samplerate = rate;
  info.channels = channels;
  info.format = format;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
  if (instrument != nullptr) {
    // sf_command takes a non-const pointer, so it is given a copy.
    SF_INSTRUMENT copy = *instrument;
    sf_command(f, SFC_SET_INSTRUMENT, &copy, sizeof copy);
  }
  // Points are interleaved, so 200 points in 2 channels make 100 frames.
  const sf_count_t n = static_cast<sf_count_t>(frames.size()) / channels;
  EXPECT_EQ(sf_writef_double(f, frames.data(), n), n);
  sf_close(f);
}

}  // namespace kalvox_test
