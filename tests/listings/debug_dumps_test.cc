// Option debug and option logws: whole logs of small voices of each kind,
// byte for byte. Each fixture is a description (name.txt) and the log it
// must give (name.log), checked by hand against the format strings: the
// widths and zero padding of every field, -1 as -0001 and -01, the blank
// after the note line, the run-context fields in their order.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "support/run_kalvox.h"

using namespace kalvox_test;

namespace debug_dumps_test {

std::string fixture(const std::string& name) {
  const std::string path = std::string(KALVOX_SOURCE) + "/tests/listings/fixtures/" + name;
  EXPECT_TRUE(std::ifstream(path).good()) << name;
  return file_bytes(path);
}

class WholeLog : public ::testing::TestWithParam<const char*> {};

TEST_P(WholeLog, IsTheFixture) {
  const std::string name = GetParam();
  run_result r = run_description(fixture(name + ".txt"));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.stdout_text, "");
  EXPECT_EQ(r.log, fixture(name + ".log"));
}

// explicit: two voices of explicit waves, running totals, nothing listed;
// offsets: offsets with level and phase scales, a level kept at -70 dB;
// filters: every filter type, scaled parameters, graph points, per-sample
// normalisation; formants: every formant type and a frequency condition;
// splits: notes, postfix conditions, two sets and an explicit wave after.
INSTANTIATE_TEST_SUITE_P(Diagnostics, WholeLog,
                         ::testing::Values("explicit", "offsets", "filters", "formants", "splits"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           return std::string(info.param);
                         });

// The wave-set heading stands even when the voice has none; an offset
// without scales is one line; the dumps come after the voice is written
// and before the next voice's lines.
TEST(DebugDumps, OnePerVoiceInTheOrderOfTheRun) {
  run_result r = run_description(
      "file bank\noption debug\n"
      "voice One Wv\nwave\nsample 69 69 69 441\nharmonic 1 0\n"
      "voice Two Wv 0 60 60\nset\noffset 2 -6\nsplit 1\ncondition < 3\n");
  ASSERT_EQ(r.status, 0) << r.log;
  const std::size_t first = r.log.find("\n\ndump_m\n\n");
  const std::size_t second = r.log.find("\n\ndump_m\n\n", first + 1);
  const std::size_t allocated = r.log.find("Allocated wave Two1.\n");
  ASSERT_NE(second, std::string::npos);
  EXPECT_LT(first, allocated);
  EXPECT_LT(allocated, second);
  EXPECT_NE(r.log.find("  Offset:  harmonic 0002 level -6   phase 0   \n  Wave Split  notes 1\n"),
            std::string::npos);
  EXPECT_NE(r.log.find("wave_set_list_dump\n\n\n\nwave_list_dump\n\n"), std::string::npos);
}

}  // namespace debug_dumps_test
