// Option logws: the generated waves listed in the description's own words,
// at the levels they sound after normalisation; read back, the listing
// makes the same harmonics.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "support/run_kalvox.h"

using namespace kalvox_test;

namespace generated_waves_test {

std::string listing_of(const std::string& log, const std::string& voice) {
  const std::string open = "\n\n*** generated waves for voice " + voice + " ***\n\n";
  const std::string close = "\n\n*** end generated waves for voice " + voice + " ***\n\n";
  std::size_t from = log.find(open);
  std::size_t to = log.find(close);
  if (from == std::string::npos || to == std::string::npos) return "missing";
  return log.substr(from + open.size(), to - from - open.size());
}

// Harmonic lines of the debug dump, as the dump prints them.
std::vector<std::string> dumped_harmonics(const std::string& log) {
  std::vector<std::string> lines;
  std::istringstream in(log);
  for (std::string line; std::getline(in, line);)
    if (line.rfind("    Harmonic Number ", 0) == 0) lines.push_back(line);
  return lines;
}

// What the dump must show for each "harmonic n level phase" line of a
// listing once it has been read back.
std::vector<std::string> expected_dump(const std::string& listing) {
  std::vector<std::string> lines;
  std::istringstream in(listing);
  for (std::string line; std::getline(in, line);) {
    int n = 0;
    char level[40], phase[40];
    if (std::sscanf(line.c_str(), "harmonic %d %39s %39s", &n, level, phase) != 3) continue;
    char buf[120];
    std::snprintf(buf, sizeof buf, "    Harmonic Number %4.4d  Level %10.6g  Phase %10.6g", n,
                  std::strtod(level, nullptr), std::strtod(phase, nullptr));
    lines.push_back(buf);
  }
  return lines;
}

TEST(GeneratedWaves, ListingReadBackMakesTheSameHarmonics) {
  run_result r = run_description(
      "file bank\noption logws\n"
      "voice Reed Rd 0 48 72\nset\n"
      "offset 2 -3 0.25\noffset 5 -1 0.5\n"
      "filter lowpass 1 -9\n"
      "split 12\ncondition < 12\n"
      "split list\nnote 50 48 60\nnote 66 61 72\ncondition % 2 1\n");
  ASSERT_EQ(r.status, 0) << r.log;
  const std::string listing = listing_of(r.log, "Reed");
  ASSERT_EQ(listing.rfind("wave\nsample 48 48 59\n# Normalized by ", 0), 0u) << listing;

  run_result back =
      run_description("file bank\noption debug\nvoice Back Rd 0 48 72\n" + listing);
  ASSERT_EQ(back.status, 0) << back.log;
  const std::vector<std::string> expected = expected_dump(listing);
  EXPECT_GT(expected.size(), 20u);
  EXPECT_EQ(dumped_harmonics(back.log), expected);
  // The same waves and samples: five samples in two waves.
  EXPECT_NE(back.log.find("Waves:                2 .\nSamples:              5 .\n"),
            std::string::npos);
}

// One wave set of two splits and an explicit wave: only the generated
// waves are listed. Levels are shifted by the voice's level when the voice
// is normalised as a whole, by each sample's own otherwise.
TEST(GeneratedWaves, ListsTheGeneratedWavesShiftedByTheirNormalisation) {
  struct {
    const char* normalisation;
    const char* listing;
  } const cases[] = {
      // The sample at 20 dB peaks at 10: it sets the voice's level.
      {"voice",
       "wave\nsample 69 69 69\n# Normalized by 20 .\n\nharmonic 1 -20 0.25\n"
       "wave\nsample 69 69 69\n# Normalized by 20 .\n\nharmonic 1 0 0.25\n"},
      {"sample",
       "wave\nsample 69 69 69\n# Normalized by 0 .\n\nharmonic 1 0 0.25\n"
       "wave\nsample 69 69 69\n# Normalized by 20 .\n\nharmonic 1 0 0.25\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.normalisation);
    run_result r = run_description(
        "file bank\noption logws\nvoice Peak Pd 0 69 69 " + std::string(c.normalisation) +
        "\nset\noffset 1 0 0.25\nsplit 1\ncondition = 1\n"
        "set\noffset 1 20 0.25\nsplit 1\ncondition = 1\n"
        "wave\nsample 60 60 60\nharmonic 1 -6\n");
    ASSERT_EQ(r.status, 0) << r.log;
    EXPECT_EQ(listing_of(r.log, "Peak"), c.listing);
  }
}

// The listing comes once per voice, after the dumps, before the summary.
TEST(GeneratedWaves, OncePerVoiceAfterTheDumps) {
  run_result r = run_description(
      "file bank\noption logws\noption debug\n"
      "voice One Wv\nwave\nsample 69 69 69\nharmonic 1 0\n"
      "voice Two Wv 0 60 60\nset\nsplit 1\ncondition < 2\n");
  ASSERT_EQ(r.status, 0) << r.log;
  EXPECT_EQ(listing_of(r.log, "One"), "");
  const std::size_t one = r.log.find("*** end generated waves for voice One ***");
  const std::size_t two = r.log.find("*** generated waves for voice Two ***");
  EXPECT_LT(r.log.rfind("wave_list_dump", one), one);
  EXPECT_LT(one, r.log.find("Allocated wave Two1."));
  EXPECT_LT(r.log.rfind("wave_list_dump", two), two);
  EXPECT_LT(two, r.log.find("Calls to malloc"));
}

}  // namespace generated_waves_test
