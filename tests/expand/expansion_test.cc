// Wave sets expanded into waves, samples and harmonics: what a recipe
// makes, shown by the bank it writes, and how the expansion fails.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "support/bank_view.h"
#include "support/run_kalvox.h"

using namespace kalvox_test;

namespace expansion_test {

const std::string log_head = "Output File:  bank.s1m\n";

struct key_range {
  int center, low, high;
  bool operator==(const key_range& o) const {
    return center == o.center && low == o.low && high == o.high;
  }
};

std::ostream& operator<<(std::ostream& os, const key_range& k) {
  return os << "{" << k.center << ", " << k.low << ", " << k.high << "}";
}

// The samples of a wave as its layer entries and their sample entries show them.
std::vector<key_range> ranges_of_wave(const std::vector<unsigned char>& bank, int wave_number) {
  const wave_entry w = wave_entries(bank, wave_number).back();
  std::vector<key_range> ranges;
  for (int k = 0; k < w.layers; ++k) {
    const int centre = bank.at(sample_entry_at(static_cast<int>(w.samples[k])) + sample_centre_at);
    ranges.push_back({centre, w.keys[k].first, w.keys[k].second});
  }
  return ranges;
}

// ---------------------------------------------------------------------------
// The harmonics a recipe must give, written out as explicit statements: the
// bank of the recipe and the bank of its explicit spelling must be the same
// to the last byte.

const double semitone = std::pow(2.0, 0.08333333333333333);

double note_hz(int note) { return std::pow(semitone, static_cast<double>(note - 69)) * 440; }
double octave_of(double hz) { return std::log(hz) / std::log(2.0); }

bool below_aliasing(int n, const key_range& k, int bend) {
  return (n * note_hz(k.center)) *
             std::pow(semitone, static_cast<double>(k.high - k.center + bend)) <=
         22050;
}

std::string level_word(double v) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.17g", v);
  return buf;
}

// level(n, f0) gives a harmonic's level, or NAN to leave it out.
std::string spelled_out(const std::vector<key_range>& samples, int bend,
                        const std::function<double(int, double)>& level) {
  std::string d = "wave\n";
  for (const key_range& k : samples) {
    d += "sample " + std::to_string(k.center) + " " + std::to_string(k.low) + " " +
         std::to_string(k.high) + "\n";
    for (int n = 1; below_aliasing(n, k, bend); ++n) {
      double l = level(n, note_hz(k.center));
      if (!std::isnan(l)) d += "harmonic " + std::to_string(n) + " " + level_word(l) + "\n";
    }
  }
  return d;
}

// The voice of strings: odd harmonics falling 6 dB an octave from the
// fundamental of every sample, six samples an octave apart.
TEST(Expansion, StringsVoiceMakesSixSamplesOfOddHarmonics) {
  run_result r = run_description(
      "file bank\n"
      "option debug\n"
      "voice Strings St 0 36 96\n"
      "set\n"
      "filter lowpass 0 -6\n"
      "split 12\n"
      "condition % 2 1\n");
  ASSERT_EQ(r.status, 0) << r.log;
  EXPECT_EQ(r.stdout_text, "");
  const std::string allocations =
      "Allocated wave Strin1.\n"
      "Allocated sample Strin124.\n"
      "Allocated sample Strin130.\n"
      "Allocated sample Strin13c.\n"
      "Allocated sample Strin148.\n"
      "Allocated sample Strin154.\n"
      "Allocated sample Strin160.\n";
  ASSERT_EQ(r.log.substr(0, log_head.size() + allocations.size()), log_head + allocations);
  EXPECT_EQ(r.log.substr(r.log.size() - 78), summary(1, 6, 2688));
  expect_released(r);

  const std::vector<key_range> samples = {{36, 36, 47}, {48, 48, 59}, {60, 60, 71},
                                          {72, 72, 83}, {84, 84, 95}, {96, 96, 96}};
  EXPECT_EQ(ranges_of_wave(r.bank, 1), samples);
  EXPECT_EQ(name_at(r.bank, wave_entry_at(r.bank, 1)), "Strin1  ");
  EXPECT_EQ(r.bank.at(wave_entry_at(r.bank, 1) + wave_category_at), 6);  // St
  const char* names[] = {"Strin124", "Strin130", "Strin13c", "Strin148", "Strin154", "Strin160"};
  for (int k = 0; k < 6; ++k) EXPECT_EQ(sample_name(r.bank, k + 1), names[k]);

  auto lowpass_odd = [](int n, double f0) -> double {
    if (n % 2 == 0) return NAN;
    double x = octave_of(n * f0), edge = 0 + octave_of(f0);
    double level = x <= edge ? 0 : (x - edge) * -6;
    return level >= -60 ? level : NAN;
  };
  run_result spelled = run_description("file bank\noption debug\nvoice Strings St 0 36 96 voice\n" +
                                       spelled_out(samples, 0, lowpass_odd));
  ASSERT_EQ(spelled.status, 0) << spelled.log;
  EXPECT_TRUE(spelled.bank == r.bank);
  // The same harmonics, so the same records to count, but for the recipe's
  // own: one wave set, filter, split, condition and six generated notes.
  EXPECT_EQ(std::stoi(malloc_count(r.log)), std::stoi(malloc_count(spelled.log)) + 10);
}

// Without offsets, filters or formants every harmonic up to the aliasing
// limit sounds at 0 dB with phase 0; the bend lowers the limit.
TEST(Expansion, PlainRecipeGivesEveryHarmonicUpToTheLimit) {
  for (int bend : {0, 7}) {
    SCOPED_TRACE(bend);
    const std::string voice = "voice Flat Wv " + std::to_string(bend) + " 60 72";
    run_result r = run_description("file bank\n" + voice + "\nset\nsplit 5\ncondition >= 1\n");
    ASSERT_EQ(r.status, 0) << r.log;
    const std::vector<key_range> samples = {{60, 60, 64}, {65, 65, 69}, {70, 70, 72}};
    EXPECT_EQ(ranges_of_wave(r.bank, 1), samples);
    run_result spelled =
        run_description("file bank\n" + voice + " voice\n" +
                        spelled_out(samples, bend, [](int, double) { return 0.0; }));
    ASSERT_EQ(spelled.status, 0) << spelled.log;
    EXPECT_TRUE(spelled.bank == r.bank);
  }
}

// A wave set's offsets, filters and formants shape every one of its splits;
// the conditions are each split's own. Explicit waves follow the generated
// ones and are numbered after them.
TEST(Expansion, RecipeSharedBySplitsThenExplicitWaves) {
  run_result r = run_description(
      "file bank\n"
      "voice Mix Or 0 48 50\n"
      "set\n"
      "offset 2 -12\n"
      "split 12\n"
      "condition < 4\n"
      "split 1\n"
      "condition = 2\n"
      "wave\n"
      "sample 60 60 60\n"
      "harmonic 1 -3\n");
  ASSERT_EQ(r.status, 0) << r.log;
  run_result spelled = run_description(
      "file bank\n"
      "voice Mix Or 0 48 50 voice\n"
      "wave\n"
      "sample 48 48 50\nharmonic 1 0\nharmonic 2 -12\nharmonic 3 0\n"
      "wave\n"
      "sample 48 48 48\nharmonic 2 -12\n"
      "sample 49 49 49\nharmonic 2 -12\n"
      "sample 50 50 50\nharmonic 2 -12\n"
      "wave\n"
      "sample 60 60 60\n"
      "harmonic 1 -3\n");
  ASSERT_EQ(spelled.status, 0) << spelled.log;
  EXPECT_TRUE(spelled.bank == r.bank);
  EXPECT_EQ(name_at(r.bank, wave_entry_at(r.bank, 3)), "Mix3    ");
}

// ---------------------------------------------------------------------------
// Note ranges: given by "note" statements, or laid over the voice's range
// from its low note, each starting at its centre.

TEST(Expansion, NoteRangesOfASplit) {
  struct {
    const char* what;
    const char* voice_range;
    const char* split;
    std::vector<key_range> samples;
  } const cases[] = {
      {"twelve notes over 36..96",
       "36 96",
       "split 12\n",
       {{36, 36, 47}, {48, 48, 59}, {60, 60, 71}, {72, 72, 83}, {84, 84, 95}, {96, 96, 96}}},
      {"128 notes: one sample for the whole keyboard", "0 127", "split 128\n", {{0, 0, 127}}},
      {"one note each", "60 62", "split 1\n", {{60, 60, 60}, {61, 61, 61}, {62, 62, 62}}},
      {"a voice of one note", "70 70", "split 12\n", {{70, 70, 70}}},
      {"notes override the number",
       "60 72",
       "split 3\nnote 62 60 65\nnote 70 66 72\n",
       {{62, 60, 65}, {70, 66, 72}}},
      {"notes of a list", "60 72", "split list\nnote 61 60 63\n", {{61, 60, 63}}},
      {"notes outside the voice's range keep low and centre; the top is cut",
       "60 72",
       "split list\nnote 40 30 50\nnote 60 51 80\n",
       {{40, 30, 50}, {60, 51, 72}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    run_result r =
        run_description("file bank\noption debug\nvoice Keys Pf 0 " + std::string(c.voice_range) +
                        "\nset\n" + c.split + "condition < 2\n");
    ASSERT_EQ(r.status, 0) << r.log;
    EXPECT_EQ(ranges_of_wave(r.bank, 1), c.samples);
    expect_released(r);
  }
}

// ---------------------------------------------------------------------------
// Failures of the expansion name the wave being made.

TEST(Expansion, FailuresNameTheWaveBeingMade) {
  struct {
    const char* what;
    std::string body;  // after "voice Str St <bend> 60 72\nset\n"
    int bend;
    const char* log_tail;
  } const cases[] = {
      {"a list without notes", "split list\ncondition < 4\n", 0,
       "Error (wave Str1):  Notes = 'list' and no note list, nothing to generate.\n"},
      {"a list without notes as the second split",
       "split 12\ncondition < 4\nsplit list\ncondition < 4\n", 0,
       "Error (wave Str2):  Notes = 'list' and no note list, nothing to generate.\n"},
      {"no harmonic passes the conditions", "split 12\ncondition = 0\n", 0,
       "Error (wave Str1):  Sample with no harmonics.\n"},
      {"every level below the threshold", "filter highpass 10 -7\nsplit 12\ncondition < 3\n", 0,
       "Error (wave Str1):  Sample with no harmonics.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    run_result r = run_description("file bank\nvoice Str St " + std::to_string(c.bend) +
                                   " 60 72\nset\n" + c.body);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.stdout_text, "");
    EXPECT_EQ(r.log, log_head + c.log_tail);
    EXPECT_FALSE(r.bank_exists);
  }
}

// The top note with the whole bend: even the fundamental would alias.
TEST(Expansion, SampleWhoseFundamentalIsTooHigh) {
  run_result r =
      run_description("file bank\nvoice Top Ld 12 127 127\nset\nsplit 1\ncondition >= 1\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.log, log_head + "Error (wave Top1):  Sample with no harmonics.\n");

  run_result unbent =
      run_description("file bank\nvoice Top Ld 0 127 127\nset\nsplit 1\ncondition >= 1\n");
  EXPECT_EQ(unbent.status, 0) << unbent.log;
}

// The threshold keeps a level equal to it and drops anything quieter.
TEST(Expansion, LevelAtTheThresholdIsKept) {
  struct {
    const char* options;
    const char* offset;
    bool kept;
  } const cases[] = {
      {"", "offset 1 -60\n", true},
      {"", "offset 1 -60.000001\n", false},
      {"option mindba -70\n", "offset 1 -70\n", true},
      {"option mindba -70\n", "offset 1 -65\noffset 1 -5.0001\n", false},
      {"option mindba -40\n", "offset 1 -40\n", true},
      {"option mindba -40\n", "offset 1 -41\n", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.options) + c.offset);
    run_result r =
        run_description("file bank\n" + std::string(c.options) + "voice Soft Pd 0 60 60\nset\n" +
                        c.offset + "split 12\ncondition = 1\n");
    if (c.kept) {
      EXPECT_EQ(r.status, 0) << r.log;
    } else {
      EXPECT_EQ(r.log, log_head + "Error (wave Soft1):  Sample with no harmonics.\n");
    }
  }
}

// An infinite slope gives the harmonics it reaches no finite level: they
// are left out, and the rest of the voice sounds as if they never were.
TEST(Expansion, InfiniteLevelsMakeNoHarmonic) {
  for (const char* slope : {"inf", "-inf"}) {
    SCOPED_TRACE(slope);
    run_result r = run_description(
        "file bank\noption mindba -inf\nvoice Wall Fx 0 60 60\nset\n"
        "filter highpass 1 " +
        std::string(slope) + "\nsplit 12\ncondition < 5\n");
    ASSERT_EQ(r.status, 0) << r.log;
    run_result spelled = run_description(
        "file bank\nvoice Wall Fx 0 60 60 voice\nwave\nsample 60 60 60\n"
        "harmonic 2 0\nharmonic 3 0\nharmonic 4 0\n");
    ASSERT_EQ(spelled.status, 0) << spelled.log;
    EXPECT_TRUE(spelled.bank == r.bank);
  }
}

// ---------------------------------------------------------------------------
// The largest wave: a sample for every note of the keyboard. How many
// waves and samples a bank holds is in driver/bank_limits_test.cc.

TEST(Expansion, LargestWaveHasEveryNoteOfTheKeyboard) {
  run_result r = run_description(
      "file bank\noption debug\nvoice Full Sq 0 0 127\nset\nsplit 1\ncondition >= 1\n");
  ASSERT_EQ(r.status, 0) << r.log;
  expect_released(r);
  std::vector<key_range> expected;
  for (int k = 0; k < 128; ++k) expected.push_back({k, k, k});
  EXPECT_EQ(ranges_of_wave(r.bank, 1), expected);
  EXPECT_EQ(sample_name(r.bank, 128), "Full17f ");
  EXPECT_NE(r.log.find("Waves:                1 .\nSamples:            128 .\n"),
            std::string::npos);
}

}  // namespace expansion_test
