// "set" and "offset": the statements that open a wave set and adjust
// single harmonics. Each refusal is checked with its exact log line; each
// accepted statement is run through to a complete bank, whose debug
// listing shows how it was read and what it did.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "support/bank_view.h"
#include "support/run_kalvox.h"
#include "statements/wave_set_cases.h"

using namespace kalvox_test;

namespace set_statement_test {

// Notes 60..62 in a split of 12: one wave, one sample centred on note 60
// (169 points a cycle, 171 stored), harmonics 1 to 3.
const std::string voice_line = "voice Str St 0 60 62\n";

// The statement refused, where and why.
struct refused_case {
  const char* what;
  std::string description;
  int line;
  const char* message;
};

std::string debug_description(const std::string& body) {
  return "file bank\noption debug\n" + body;
}

std::vector<unsigned char> data_of(const run_result& r, std::size_t first_byte, std::size_t bytes) {
  if (r.bank.size() < header_size + first_byte + bytes) return {};
  auto from = r.bank.begin() + static_cast<std::ptrdiff_t>(header_size + first_byte);
  return std::vector<unsigned char>(from, from + static_cast<std::ptrdiff_t>(bytes));
}

int peak(const std::vector<unsigned char>& data) {
  int most = 0;
  for (std::size_t at = 0; at + 1 < data.size(); at += 2)
    most = std::max(most, std::abs(static_cast<int>(sample_point(data, at))));
  return most;
}

// ---------------------------------------------------------------- set

TEST(SetStatement, RefusedLines) {
  const refused_case cases[] = {
      {"voice without a note range", "file bank\nvoice Str St\nset\n" + one_split, 3,
       "Voice high/low notes needed for defining wave sets."},
      {"voice with a bend but no range", "file bank\nvoice Str St 5\nset\n" + one_split, 3,
       "Voice high/low notes needed for defining wave sets."},
      // The range is looked at before the words are counted.
      {"no range and extra words", "file bank\nvoice Str St\nset of waves\n" + one_split, 3,
       "Voice high/low notes needed for defining wave sets."},
      {"one extra word", "file bank\n" + voice_line + "set 1\n" + one_split, 3,
       "Incorrect number of arguments."},
      {"extra word after skipped lines",
       "file bank\n" + voice_line + "\n# the recipe\nset strings\n" + one_split, 5,
       "Incorrect number of arguments."},
      {"second set with an extra word",
       "file bank\n" + voice_line + "set\n" + one_split + "set again\n" + one_split, 6,
       "Incorrect number of arguments."},
      // A later voice without a range may not lean on the earlier one's.
      {"later voice without a range",
       "file bank\n" + voice_line + "set\n" + one_split + "voice Two St\nset\n" + one_split, 7,
       "Voice high/low notes needed for defining wave sets."},
      {"later voice without a range, after an explicit wave",
       "file bank\n" + voice_line + "wave\nsample 69 69 69 441\nharmonic 1 0\n" +
           "voice Two St 0\nset\n" + one_split,
       7, "Voice high/low notes needed for defining wave sets."},
  };
  for (const refused_case& c : cases) {
    SCOPED_TRACE(c.what);
    expect_refused(c.description, c.line, c.message);
  }
}

// One set with one split over 60..62: wave Str1 with sample Str13c
// covering keys 60 to 62.
TEST(SetStatement, AcceptedSetMakesTheSplitsWave) {
  for (const char* set_line : {"set", "set:", "  set  "}) {
    SCOPED_TRACE(set_line);
    run_result r = run_description(debug_description(voice_line + set_line + "\n" + one_split));
    expect_complete(r, 1, 1, one_sample_bytes);
    ASSERT_GE(r.bank.size(), header_size + one_sample_bytes);
    const wave_entry w = wave_entries(r.bank, 1)[0];
    EXPECT_EQ(w.name, "Str1    ");
    EXPECT_EQ(w.layers, 1);
    EXPECT_EQ(w.keys[0], std::make_pair(60, 62));
    EXPECT_EQ(sample_name(r.bank, 1), "Str13c  ");
    EXPECT_EQ(r.bank.at(sample_entry_at(1) + sample_centre_at), 60);
  }
}

// Each "set" starts lists of its own: the offset of the first set does
// not reach the second set's wave. Per-sample normalisation keeps the
// two waves' data independent of each other.
TEST(SetStatement, SecondSetStartsItsOwnLists) {
  const std::string voice = "voice Str St 0 60 62 sample\n";
  run_result plain = run_description(debug_description(voice + "set\n" + one_split));
  run_result quiet = run_description(debug_description(voice + "set\noffset 1 -20\n" + one_split));
  run_result both = run_description(
      debug_description(voice + "set\noffset 1 -20\n" + one_split + "set\n" + one_split));
  expect_complete(plain, 1, 1, one_sample_bytes);
  expect_complete(quiet, 1, 1, one_sample_bytes);
  expect_complete(both, 2, 2, 2 * one_sample_bytes);
  ASSERT_NE(data_of(plain, 0, 342), data_of(quiet, 0, 342));
  EXPECT_EQ(data_of(both, 0, 342), data_of(quiet, 0, 342));
  EXPECT_EQ(data_of(both, 342, 342), data_of(plain, 0, 342));
  EXPECT_EQ(name_at(both.bank, wave_entry_at(both.bank, 1)), "Str1    ");
  EXPECT_EQ(name_at(both.bank, wave_entry_at(both.bank, 2)), "Str2    ");
}

// A pure tone beside a sample of three harmonics: per voice, the tone
// stays below full scale, since the louder sample sets the divisor.
TEST(SetStatement, SetMakesTheVoiceNormalisePerVoiceUnlessItSaysSample) {
  const std::string two_splits = "set\nsplit 12\ncondition = 1\n" + one_split;
  struct {
    const char* voice;
    bool per_voice;
  } const cases[] = {
      {"voice Str St 0 60 62\n", true},
      {"voice Str St 0 60 62 voice\n", true},
      {"voice Str St 0 60 62 sample\n", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.voice);
    run_result r = run_description(debug_description(c.voice + two_splits));
    expect_complete(r, 2, 2, 2 * one_sample_bytes);
    EXPECT_EQ(peak(data_of(r, 342, 342)), 32767);
    if (c.per_voice) {
      EXPECT_LT(peak(data_of(r, 0, 342)), 20000);
    } else {
      EXPECT_EQ(peak(data_of(r, 0, 342)), 32767);
    }
  }
}

// ---------------------------------------------------------------- offset

TEST(OffsetStatement, RefusedLinesInCheckOrder) {
  struct {
    const char* statements;  // from line 4 on
    int line;
    const char* message;
  } const cases[] = {
      {"offset", 4, "Incorrect number of arguments."},
      {"offset 1", 4, "Incorrect number of arguments."},
      {"offset 1 -6 0.5 0", 4, "Incorrect number of arguments."},
      {"offset x -6 0.5 0", 4, "Incorrect number of arguments."},    // count first
      {"offset 1 0 # louder", 4, "Incorrect number of arguments."},  // "#" is a word
      {"offset x -6", 4, "Harmonic bad number."},
      {"offset 1.5 -6", 4, "Harmonic bad number."},
      {"offset 2nd -6", 4, "Harmonic bad number."},
      {"offset 99999999999 -6", 4, "Harmonic bad number."},
      {"offset x x x", 4, "Harmonic bad number."},
      {"offset 0 -6", 4, "Harmonic must be >= 1."},
      {"offset -3 -6", 4, "Harmonic must be >= 1."},
      {"offset 0 x", 4, "Harmonic must be >= 1."},  // before the level
      {"offset 1 x", 4, "Level bad number."},
      {"offset 1 -6dB", 4, "Level bad number."},
      {"offset 1 1e999", 4, "Level bad number."},
      {"offset 1 x 2", 4, "Level bad number."},  // before the phase
      {"offset 1 90.001", 4, "Level must be between -90 and 90."},
      {"offset 1 -90.5", 4, "Level must be between -90 and 90."},
      {"offset 1 -91 x", 4, "Level must be between -90 and 90."},  // before the phase
      {"offset 1 0 x", 4, "Phase bad number."},
      {"offset 1 0 #", 4, "Phase bad number."},
      {"offset 1 0 1", 4, "Phase must be >= 0.0 and < 1.0 ."},
      {"offset 1 0 1.0", 4, "Phase must be >= 0.0 and < 1.0 ."},
      {"offset 1 0 -0.01", 4, "Phase must be >= 0.0 and < 1.0 ."},
      {"offset 1 0 2.5", 4, "Phase must be >= 0.0 and < 1.0 ."},
      {"offset 1 0\noffset 2 -6 0.5 1", 5, "Incorrect number of arguments."},
      {"offset 1 0\n\n# second harmonic\noffset 0 -6", 7, "Harmonic must be >= 1."},
      {"offset 1 0\nscale level\npoint -6 500\noffset 2 99", 7,
       "Level must be between -90 and 90."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.statements);
    expect_refused("file bank\n" + voice_line + "set\n" + c.statements + "\n" + one_split, c.line,
                   c.message);
  }
}

// The text-to-number conversion reads "inf" as a number, an infinite one,
// which no level range holds.
TEST(OffsetStatement, InfiniteLevelIsOutOfRange) {
  for (const char* level : {"inf", "-INF", "infinity"}) {
    SCOPED_TRACE(level);
    expect_refused("file bank\n" + voice_line + "set\noffset 1 " + level + "\n" + one_split, 4,
                   "Level must be between -90 and 90.");
  }
}

// Accepted offsets: the offset records as the debug listing shows them
// read, the harmonics the sample is then made of, and whether the bank
// changes against the same wave set without them. Harmonics 1 to 3 at
// 0 dB make the plain sample.
TEST(OffsetStatement, AcceptedLines) {
  struct {
    const char* statements;
    dump_lines dump;       // the offsets in the wave-set listing
    dump_lines harmonics;  // the sample's harmonics, the offsets applied
    effect on_bank;
  } const cases[] = {
      {"offset 1 0",
       {"  Offset:  harmonic 0001 level 0    phase 0   "},
       plain_harmonics, effect::same},
      {"offset 1 0 0",
       {"  Offset:  harmonic 0001 level 0    phase 0   "},
       plain_harmonics, effect::same},
      {"offset 1 -0 0.0",
       {"  Offset:  harmonic 0001 level -0   phase 0   "},
       plain_harmonics, effect::same},
      // Below -60 dB: harmonic 1 is dropped.
      {"offset 1 -90",
       {"  Offset:  harmonic 0001 level -90  phase 0   "},
       {"    Harmonic Number 0002  Level          0  Phase          0",
        "    Harmonic Number 0003  Level          0  Phase          0"}, effect::differs},
      {"offset 1 90",
       {"  Offset:  harmonic 0001 level 90   phase 0   "},
       {"    Harmonic Number 0001  Level         90  Phase          0",
        "    Harmonic Number 0002  Level          0  Phase          0",
        "    Harmonic Number 0003  Level          0  Phase          0"}, effect::differs},
      {"offset 2 90 0.99",
       {"  Offset:  harmonic 0002 level 90   phase 0.99"},
       {"    Harmonic Number 0001  Level          0  Phase          0",
        "    Harmonic Number 0002  Level         90  Phase       0.99",
        "    Harmonic Number 0003  Level          0  Phase          0"}, effect::differs},
      // The phase alone changes the cycle.
      {"offset 2 0 0.5",
       {"  Offset:  harmonic 0002 level 0    phase 0.5 "},
       {"    Harmonic Number 0001  Level          0  Phase          0",
        "    Harmonic Number 0002  Level          0  Phase        0.5",
        "    Harmonic Number 0003  Level          0  Phase          0"}, effect::differs},
      {"offset +2 -6",
       {"  Offset:  harmonic 0002 level -6   phase 0   "},
       {"    Harmonic Number 0001  Level          0  Phase          0",
        "    Harmonic Number 0002  Level         -6  Phase          0",
        "    Harmonic Number 0003  Level          0  Phase          0"}, effect::differs},
      {"offset 3 -1.5e1",
       {"  Offset:  harmonic 0003 level -15  phase 0   "},
       {"    Harmonic Number 0001  Level          0  Phase          0",
        "    Harmonic Number 0002  Level          0  Phase          0",
        "    Harmonic Number 0003  Level        -15  Phase          0"}, effect::differs},
      // No upper bound; never generated.
      {"offset 2147483647 -6",
       {"  Offset:  harmonic 2147483647 level -6   phase 0   "},
       plain_harmonics, effect::same},
      // The condition leaves harmonic 4 out.
      {"offset 4 -6",
       {"  Offset:  harmonic 0004 level -6   phase 0   "},
       plain_harmonics, effect::same},
      // All alike: normalised, the sample comes out as before.
      {"offset 1 -6\noffset 2 -6\noffset 3 -6",
       {"  Offset:  harmonic 0001 level -6   phase 0   ",
        "  Offset:  harmonic 0002 level -6   phase 0   ",
        "  Offset:  harmonic 0003 level -6   phase 0   "},
       {"    Harmonic Number 0001  Level         -6  Phase          0",
        "    Harmonic Number 0002  Level         -6  Phase          0",
        "    Harmonic Number 0003  Level         -6  Phase          0"}, effect::same},
      {"offset 1 -6\noffset 2 -6",
       {"  Offset:  harmonic 0001 level -6   phase 0   ",
        "  Offset:  harmonic 0002 level -6   phase 0   "},
       {"    Harmonic Number 0001  Level         -6  Phase          0",
        "    Harmonic Number 0002  Level         -6  Phase          0",
        "    Harmonic Number 0003  Level          0  Phase          0"}, effect::differs},
  };
  run_result plain = run_description(debug_description(voice_line + "set\n" + one_split));
  expect_complete(plain, 1, 1, one_sample_bytes);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.statements);
    run_result r =
        run_description(debug_description(voice_line + "set\n" + c.statements + "\n" + one_split));
    expect_complete(r, 1, 1, one_sample_bytes);
    expect_wave_set_dump(r, c.dump, one_split_dump);
    EXPECT_EQ(harmonics_of(r.log, 1), c.harmonics);
    expect_effect(r, plain, c.on_bank);
  }
}

// Every harmonic below -60 dB: the offsets are accepted, and then the
// wave cannot be made.
TEST(OffsetStatement, NoHarmonicLeftStopsTheWave) {
  expect_stopped({"offset 1 -90\noffset 2 -90\noffset 3 -61", "Sample with no harmonics."});
}

// Offsets for the same harmonic are all kept: two of -3 dB make one of
// -6 dB, two quarter-cycle phases one half-cycle phase.
TEST(OffsetStatement, OffsetsForOneHarmonicAllApply) {
  struct {
    const char* two;
    const char* one;
    const char* not_one;
  } const cases[] = {
      {"offset 3 -3\noffset 3 -3", "offset 3 -6", "offset 3 -3"},
      {"offset 2 0 0.25\noffset 2 0 0.25", "offset 2 0 0.5", "offset 2 0 0.25"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.two);
    auto run = [](const char* offsets) {
      run_result r =
          run_description(debug_description(voice_line + "set\n" + offsets + "\n" + one_split));
      expect_complete(r, 1, 1, one_sample_bytes);
      return r.bank;
    };
    std::vector<unsigned char> two = run(c.two);
    EXPECT_TRUE(two == run(c.one));
    EXPECT_FALSE(two == run(c.not_one));
  }
}

}  // namespace set_statement_test
