// The "voice" statement: its checks in order, the values it accepts, and
// what it leaves in the bank (names, category, bend, normalisation).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/bank_view.h"
#include "support/run_kalvox.h"

using namespace kalvox_test;

namespace voice_statement_test {

const std::string tone = "wave\nsample 69 69 69 441\nharmonic 1 0\n";

const std::string one_tone_log =
    "Output File:  bank.s1m\n"
    "Waves:                1 .\n"
    "Samples:              1 .\n"
    "Sample Bytes:       204 .\n";

// Each line breaks one check; where several could fail, the first in the
// order name, category, bend, range, normalisation is the one reported.
TEST(VoiceStatement, RefusedLinesInCheckOrder) {
  struct {
    const char* line;
    const char* message;
  } const cases[] = {
      {"voice", "Incorrect number of arguments."},
      {"voice Tone", "Incorrect number of arguments."},
      {"voice Tone Wv 0 60 72 sample extra", "Incorrect number of arguments."},
      {"voice ABCDEFGHIJKLMN Zz 999 1 2 3 4", "Incorrect number of arguments."},
      {"voice ABCDEFGHIJKLM Wv", "Name > 12 chars."},
      {"voice ABCDEFGHIJKLM Zz", "Name > 12 chars."},  // the name is looked at first
      {"voice \xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9 Wv",
       "Name > 12 chars."},  // seven letters of two bytes each
      {"voice ABCDEFGHIJKL Zz", "Unknown Category."},  // a name of twelve passes
      {"voice Tone pf", "Unknown Category."},
      {"voice Tone PF", "Unknown Category."},
      {"voice Tone Pfx", "Unknown Category."},
      {"voice Tone P", "Unknown Category."},
      {"voice Tone Wv:", "Unknown Category."},
      {"voice Tone 21", "Unknown Category."},
      {"voice Tone Zz 999", "Unknown Category."},
      {"voice Tone Wv x", "Bend bad number."},
      {"voice Tone Wv x 60", "Bend bad number."},
      {"voice Tone Wv 128", "Bend must be >= 0 and < 128."},
      {"voice Tone Wv -1", "Bend must be >= 0 and < 128."},
      {"voice Tone Wv 128 60 72", "Bend must be >= 0 and < 128."},
      {"voice Tone Wv 0 60", "Must specify both low and high."},
      {"voice Tone Wv 0 xx", "Must specify both low and high."},  // fifth word unread
      {"voice Tone Wv 0 x 72", "Low bad number."},
      {"voice Tone Wv 0 128 72", "Low must be >= 0 and < 128."},
      {"voice Tone Wv 0 -1 72", "Low must be >= 0 and < 128."},
      {"voice Tone Wv 0 128 x", "Low must be >= 0 and < 128."},  // before the high note
      {"voice Tone Wv 0 60 x", "High bad number."},
      {"voice Tone Wv 0 60 128", "High must be >= 0 and < 128."},
      {"voice Tone Wv 0 60 -5", "High must be >= 0 and < 128."},
      {"voice Tone Wv 0 60 59", "Low must be <= High."},
      {"voice Tone Wv 0 127 0", "Low must be <= High."},
      {"voice Tone Wv 0 60 59 bogus", "Low must be <= High."},
      {"voice Tone Wv 0 60 72 Voice", "Normalization type must be sample or voice."},
      {"voice Tone Wv 0 60 72 samples", "Normalization type must be sample or voice."},
      {"voice Tone Wv 0 60 72 1", "Normalization type must be sample or voice."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    run_result r = run_description("file bank\n" + std::string(c.line) + "\n" + tone);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.stdout_text, "");
    EXPECT_EQ(r.log, "Output File:  bank.s1m\nError (line 2):  " + std::string(c.message) + "\n");
  }
}

TEST(VoiceStatement, RefusalInALaterVoiceCarriesItsLine) {
  run_result r = run_description("file bank\nvoice Tone Wv\n" + tone +
                                 "\n# second voice\nvoice Other Wv 0 72 60\n" + tone);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.stdout_text, "");
  EXPECT_EQ(r.log, "Output File:  bank.s1m\nError (line 8):  Low must be <= High.\n");
}

TEST(VoiceStatement, AcceptedLinesNameTheWaveAndSample) {
  struct {
    const char* line;
    const char* wave_name;    // 8 bytes of the first wave entry
    const char* sample_name;  // 8 bytes of the first sample entry
  } const cases[] = {
      {"voice Tone --", "Tone1   ", "Tone145 "},
      {"voice ABCDEFGHIJKL Wv", "ABCDE1  ", "ABCDE145"},  // twelve characters, the longest
      {"voice ab Wv", "ab1     ", "ab145   "},
      {"voice Tone Wv +7", "Tone1   ", "Tone145 "},
      {"voice Tone Wv 0 0 0", "Tone1   ", "Tone145 "},
      {"voice Tone Wv 0 127 127", "Tone1   ", "Tone145 "},
      {"voice Tone Wv 007 060 072", "Tone1   ", "Tone145 "},
      {"voice Tone Wv 0 0 127 sample", "Tone1   ", "Tone145 "},
      {"voice Tone Wv 12 36 96 voice", "Tone1   ", "Tone145 "},
      {"voice Tone Wv 0 30 40", "Tone1   ", "Tone145 "},  // explicit samples ignore the range
      {"voice \xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9 Wv", nullptr,
       nullptr},  // six letters of two bytes: twelve bytes
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    run_result r = run_description("file bank\n" + std::string(c.line) + "\n" + tone);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.stdout_text, "");
    EXPECT_EQ(r.log, one_tone_log);
    ASSERT_EQ(r.bank.size(), 70016u);
    if (c.wave_name != nullptr) {
      EXPECT_EQ(name_at(r.bank, wave_entry_at(r.bank, 1)), c.wave_name);
      EXPECT_EQ(sample_name(r.bank, 1), c.sample_name);
    }
  }
}

// Every category code is accepted and stored as its place in the table,
// in the wave entry (byte 11) and in the sample entry (byte 8).
TEST(VoiceStatement, EveryCategoryIsStoredAsItsIndex) {
  const char* const codes[] = {"--", "Pf", "Cp", "Or", "Gt", "Ba", "St", "En",
                               "Br", "Rd", "Pi", "Ld", "Pd", "Fx", "Et", "Pc",
                               "Se", "Dr", "Sc", "Vo", "Co", "Wv", "Sq"};
  for (int index = 0; index < 23; ++index) {
    SCOPED_TRACE(codes[index]);
    // A template of 0xEE bytes, so that index 0 is seen to be written.
    temp_dir dir;
    dir.write("desc.txt", "file bank\nvoice Tone " + std::string(codes[index]) + "\n" + tone);
    dir.write("init.s1m", std::vector<unsigned char>(header_size, 0xEE));
    run_result r = run_in(dir, {"desc.txt"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.log, one_tone_log);
    ASSERT_EQ(r.bank.size(), 70016u);
    EXPECT_EQ(r.bank.at(wave_entry_at(r.bank, 1) + wave_category_at), index);
    EXPECT_EQ(r.bank.at(sample_entry_at(1) + sample_category_at), index);
  }
}

TEST(VoiceStatement, EachVoiceCarriesItsOwnCategory) {
  temp_dir dir;
  dir.write("desc.txt", "file bank\nvoice Tone Sq\n" + tone + "voice Other Pf 0 60 72\n" + tone +
                            "voice Third --\n" + tone);
  dir.write("init.s1m", std::vector<unsigned char>(header_size, 0xEE));
  run_result r = run_in(dir, {"desc.txt"});
  ASSERT_EQ(r.status, 0) << r.log;
  const std::vector<wave_entry> waves = wave_entries(r.bank, 3);
  const std::pair<const char*, int> named[] = {{"Tone1   ", 22}, {"Other1  ", 1}, {"Third1  ", 0}};
  for (int w = 0; w < 3; ++w) {
    EXPECT_EQ(waves[w].name, named[w].first);
    EXPECT_EQ(waves[w].category, named[w].second);
    EXPECT_EQ(r.bank.at(sample_entry_at(w + 1) + sample_category_at), named[w].second);
  }
}

// Harmonic 50 of a 441 Hz sample lies exactly at 22050 Hz: no warning
// unless the voice allows a bend upwards. A later voice of three words
// has no bend, whatever the earlier voice said.
TEST(VoiceStatement, BendDecidesTheAliasingWarningAndIsResetPerVoice) {
  struct {
    const char* first_voice;
    const char* second_voice;
    const char* log_between;  // warnings after the "Output File" line
  } const cases[] = {
      {"voice Tone Wv", "voice Other Wv", ""},
      {"voice Tone Wv 0", "voice Other Wv", ""},
      {"voice Tone Wv 1", "voice Other Wv", "Warning (line 5):  Harmonic too high, may alias.\n"},
      {"voice Tone Wv 127 0 127 sample", "voice Other Wv",
       "Warning (line 5):  Harmonic too high, may alias.\n"},
      {"voice Tone Wv", "voice Other Wv 2 10 20",
       "Warning (line 9):  Harmonic too high, may alias.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.first_voice) + " / " + c.second_voice);
    run_result r = run_description(std::string("file bank\n") + c.first_voice +
                                   "\nwave\nsample 69 69 69 441\nharmonic 50 0\n" +
                                   c.second_voice +
                                   "\nwave\nsample 69 69 69 441\nharmonic 50 0\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.stdout_text, "");
    EXPECT_EQ(r.log, std::string("Output File:  bank.s1m\n") + c.log_between +
                         "Waves:                2 .\n"
                         "Samples:              2 .\n"
                         "Sample Bytes:       408 .\n");
  }
}

int peak(const std::vector<unsigned char>& bank, std::size_t start, std::size_t points) {
  int most = 0;
  for (std::size_t i = 0; i < points; ++i)
    most = std::max(most, std::abs(static_cast<int>(sample_point(bank, start + 2 * i))));
  return most;
}

// Two samples of one wave, the second 6 dB quieter. "voice" scales both
// by the louder; "sample", or no word at all for explicit waves, brings
// each to full scale. A later voice without the word is per sample again.
TEST(VoiceStatement, NormalisationWordIsStoredPerVoice) {
  const std::string two_samples =
      "wave\nsample 69 69 69 441\nharmonic 1 0\nsample 70 70 70 441\nharmonic 1 -6.0206\n";
  struct {
    const char* line;
    bool per_voice;
  } const cases[] = {
      {"voice Tone Wv", false},
      {"voice Tone Wv 0", false},
      {"voice Tone Wv 0 60 72 sample", false},
      {"voice Tone Wv 0 60 72 voice", true},
  };
  const std::size_t first_data = header_size, second_data = header_size + 204;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    run_result r = run_description("file bank\n" + std::string(c.line) + "\n" + two_samples);
    ASSERT_EQ(r.status, 0) << r.log;
    EXPECT_EQ(peak(r.bank, first_data, 102), 32767);
    if (c.per_voice) {
      EXPECT_NEAR(peak(r.bank, second_data, 102), 16384, 2);
    } else {
      EXPECT_EQ(peak(r.bank, second_data, 102), 32767);
    }
  }

  run_result r = run_description("file bank\nvoice Tone Wv 0 60 72 voice\n" + two_samples +
                                 "voice Other Wv\n" + two_samples);
  ASSERT_EQ(r.status, 0) << r.log;
  EXPECT_NEAR(peak(r.bank, header_size + 204, 102), 16384, 2);
  EXPECT_EQ(peak(r.bank, header_size + 3 * 204, 102), 32767);
}

}  // namespace voice_statement_test
