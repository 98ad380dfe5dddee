// The explicit "wave", "sample" and "harmonic" statements: every check in
// the order it is made, where the limits of a voice, a wave and a bank
// stand among those checks, the aliasing warning, and the names that waves
// and samples get in the bank.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <complex>
#include <ostream>
#include <string>
#include <vector>

#include "support/bank_view.h"
#include "support/case_names.h"
#include "support/description_text.h"
#include "support/earlier_bank_runs.h"
#include "support/run_kalvox.h"

using namespace kalvox_test;

namespace explicit_waves_test {

// Every log begins with this line naming the bank.
const std::string log_head = "Output File:  bank.s1m\n";
// The exact file list a failed run must leave: the log, the description and init.s1m, with no
// bank.
const std::vector<std::string> failed_files = {"bank.log", "desc.txt", "init.s1m"};

// A description built line by line; add() returns the line's number.
class description {
 public:
  // Returns the 1-based number of the line just added, so a test knows which line a warning or an
  // error will name.
  int add(const std::string& line) {
    text_ += line + "\n";
    return ++lines_;
  }
  const std::string& text() const { return text_; }
  int lines() const { return lines_; }

 private:
  std::string text_;
  int lines_ = 0;
};

// One wave of one sample.
void add_small_wave(description& d, int center = 69) {
  d.add("wave");
  d.add("sample " + std::to_string(center) + " " + std::to_string(center) + " " +
        std::to_string(center));
  d.add("harmonic 1 0");
}

std::string warning_line(int line) {
  // Puts the line number into the exact text of the aliasing warning.
  return "Warning (line " + std::to_string(line) + "):  Harmonic too high, may alias.\n";
}

void expect_failed_run(const run_result& r, const std::string& expected_log) {
  // A failed run must exit with 1, print nothing to standard output, log exactly the expected
  // text, write no bank and leave exactly failed_files.
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.stdout_text, "");
  EXPECT_EQ(r.log, expected_log);
  EXPECT_FALSE(r.bank_exists);
  EXPECT_EQ(r.files, failed_files);
}

// ---------------------------------------------------------------------------
// Messages of the three statements, one failing line per case. Every case
// starts with "file bank" and "voice Tone Wv", so the body begins at line 3.

struct statement_error {
  const char* what;
  const char* body;
  int line;
  const char* message;
};

// Makes gtest print a parameter as its what, not as raw bytes.
void PrintTo(const statement_error& c, std::ostream* os) { *os << c.what; }

// The cases pin down the order of the checks. The word count comes first. Then each field is
// parsed and range-checked before the next field is read, so the first bad field is the one
// reported. The frequency message ends with its own newline.
const statement_error statement_errors[] = {
    // wave
    {"wave with a word", "wave 1\n", 3, "Incorrect number of arguments."},
    {"wave with two words", "wave a b\n", 3, "Incorrect number of arguments."},

    // sample: word counts come before anything else
    {"sample alone", "wave\nsample\n", 4, "Too few arguments."},
    {"sample with three words", "wave\nsample 60 60\n", 4, "Too few arguments."},
    {"three bad words are still too few", "wave\nsample x y\n", 4, "Too few arguments."},
    {"sample with six words", "wave\nsample 60 60 60 440 1\n", 4, "Too many arguments."},
    {"six words of rubbish are too many before they are read",
     "wave\nsample x y z w v\n", 4, "Too many arguments."},
    {"ten words are too many", "wave\nsample 1 2 3 4 5 6 7 8 9\n", 4, "Too many arguments."},

    // sample: centre
    {"centre not a number", "wave\nsample x 60 60\n", 4, "Center bad number."},
    {"centre checked before low", "wave\nsample x y z\n", 4, "Center bad number."},
    {"centre below 0", "wave\nsample -1 0 0\n", 4, "Center must be >= 0 and <= 127."},
    {"centre above 127", "wave\nsample 128 0 127\n", 4, "Center must be >= 0 and <= 127."},
    {"centre range checked before low is read", "wave\nsample 128 x x\n", 4,
     "Center must be >= 0 and <= 127."},

    // sample: low
    {"low not a number", "wave\nsample 60 x 60\n", 4, "Low bad number."},
    {"low checked before high", "wave\nsample 60 x y\n", 4, "Low bad number."},
    {"low below 0", "wave\nsample 60 -1 60\n", 4, "Low must be >= 0 and <= center."},
    {"low above centre", "wave\nsample 60 61 70\n", 4, "Low must be >= 0 and <= center."},
    {"low range checked before high is read", "wave\nsample 60 61 x\n", 4,
     "Low must be >= 0 and <= center."},

    // sample: high
    {"high not a number", "wave\nsample 60 60 x\n", 4, "High bad number."},
    {"high checked before frequency", "wave\nsample 60 60 x y\n", 4, "High bad number."},
    {"high below centre", "wave\nsample 60 0 59\n", 4, "High must be >= center and <= 127."},
    {"high above 127", "wave\nsample 60 60 128\n", 4, "High must be >= center and <= 127."},
    {"high range checked before frequency is read", "wave\nsample 60 60 59 x\n", 4,
     "High must be >= center and <= 127."},

    // sample: frequency
    {"frequency not a number", "wave\nsample 60 60 60 x\n", 4, "Frequency bad number."},
    {"frequency above 22050", "wave\nsample 69 69 69 22050.5\n", 4, "Frequency out of range\n"},
    {"frequency below the lowest", "wave\nsample 69 69 69 0.5\n", 4, "Frequency out of range\n"},
    {"frequency zero", "wave\nsample 69 69 69 0\n", 4, "Frequency out of range\n"},
    {"frequency negative", "wave\nsample 69 69 69 -441\n", 4, "Frequency out of range\n"},

    // harmonic: word counts
    {"harmonic with a number only", "wave\nsample 69 69 69\nharmonic 1\n", 5,
     "Incorrect number of arguments."},
    {"harmonic alone", "wave\nsample 69 69 69\nharmonic\n", 5, "Incorrect number of arguments."},
    {"harmonic with five words", "wave\nsample 69 69 69\nharmonic 1 0 0 0\n", 5,
     "Incorrect number of arguments."},
    {"rubbish words counted before read", "wave\nsample 69 69 69\nharmonic x y z w\n", 5,
     "Incorrect number of arguments."},

    // harmonic: number
    {"harmonic number not a number", "wave\nsample 69 69 69\nharmonic x 0\n", 5,
     "Harmonic bad number."},
    {"harmonic number checked before level", "wave\nsample 69 69 69\nharmonic x 5 x\n", 5,
     "Harmonic bad number."},
    {"first harmonic 0", "wave\nsample 69 69 69\nharmonic 0 -6\n", 5,
     "Number must > 0 and increasing."},
    {"first harmonic negative", "wave\nsample 69 69 69\nharmonic -1 -6\n", 5,
     "Number must > 0 and increasing."},
    {"harmonic repeated", "wave\nsample 69 69 69\nharmonic 2 -90 0.5\nharmonic 2 -6\n", 6,
     "Number must > 0 and increasing."},
    {"harmonic decreasing", "wave\nsample 69 69 69\nharmonic 3 0\nharmonic 2 0\n", 6,
     "Number must > 0 and increasing."},
    {"order checked before level", "wave\nsample 69 69 69\nharmonic 3 0\nharmonic 3 5 7\n", 6,
     "Number must > 0 and increasing."},

    // harmonic: level
    {"level not a number", "wave\nsample 69 69 69\nharmonic 1 x\n", 5, "Level bad number."},
    {"level checked before phase", "wave\nsample 69 69 69\nharmonic 1 x x\n", 5,
     "Level bad number."},
    {"level above 0", "wave\nsample 69 69 69\nharmonic 3 1\n", 5,
     "Level must be between -90.0 and 0.0 (dba)."},
    {"level a hair above 0", "wave\nsample 69 69 69\nharmonic 3 0.001\n", 5,
     "Level must be between -90.0 and 0.0 (dba)."},
    {"level below -90", "wave\nsample 69 69 69\nharmonic 3 -90.1\n", 5,
     "Level must be between -90.0 and 0.0 (dba)."},
    {"level range checked before phase is read", "wave\nsample 69 69 69\nharmonic 3 1 x\n", 5,
     "Level must be between -90.0 and 0.0 (dba)."},

    // harmonic: phase
    {"phase not a number", "wave\nsample 69 69 69\nharmonic 1 0 x\n", 5, "Phase bad number."},
    {"phase 1", "wave\nsample 69 69 69\nharmonic 3 -6 1\n", 5, "Phase must be >= 0.0 and < 1.0 ."},
    {"phase negative", "wave\nsample 69 69 69\nharmonic 3 -6 -0.1\n", 5,
     "Phase must be >= 0.0 and < 1.0 ."},

    // line numbers count comment and blank lines, and later samples
    {"line number counts comments and blanks",
     "# a comment\n\nwave\n   \nsample 69 69 69\n# another\nharmonic 1 0\nharmonic 2 1\n", 10,
     "Level must be between -90.0 and 0.0 (dba)."},
    {"second sample starts its own order but still checks it",
     "wave\nsample 69 69 69\nharmonic 5 0\nsample 70 70 70\nharmonic 1 0\nharmonic 1 0\n", 8,
     "Number must > 0 and increasing."},
    {"second wave's sample checked like the first",
     "wave\nsample 69 69 69\nharmonic 1 0\nwave\nsample 70 71 72\n", 7,
     "Low must be >= 0 and <= center."},
};

class StatementErrors : public ::testing::TestWithParam<statement_error> {};

TEST_P(StatementErrors, EndTheRunWithTheLineAndMessage) {
  const statement_error& c = GetParam();
  // Exactly one error line follows log_head, for the failing line.
  run_result r = run_description(std::string("file bank\nvoice Tone Wv\n") + c.body);
  expect_failed_run(r, log_head + error_line(c.line, c.message));
}

// named_by_what gives each instance a test name taken from the case's what.
INSTANTIATE_TEST_SUITE_P(ExplicitWaves, StatementErrors, ::testing::ValuesIn(statement_errors),
                         named_by_what());

TEST(ExplicitWaves, FrequencyOutOfRangeLeavesAnEmptyLineInTheLog) {
  run_result r =
      run_description("file bank\nvoice Tone Wv\nwave\nsample 69 69 69 22051\nharmonic 1 0\n");
  // The frequency message already ends with a newline and the log adds one more, so an empty line
  // follows the error.
  EXPECT_EQ(r.log, "Output File:  bank.s1m\nError (line 4):  Frequency out of range\n\n");
  EXPECT_EQ(r.status, 1);
}

// Lines that are accepted at the edges of every range, and the record each
// one leaves in the bank.
struct accepted_case {
  const char* what;
  const char* options;
  const char* body;  // one wave of one sample; its harmonics follow
  // cycle_len and tune are the values expected in the sample entry. low and high are checked
  // against the wave's first key range.
  unsigned center, low, high, cycle_len, tune;
};

void PrintTo(const accepted_case& c, std::ostream* os) { *os << c.what; }

// The cycle lengths follow from 44100 divided by the frequency: 441 Hz gives 100, 1 Hz gives 44100
// and 22050 Hz gives 2. 0x1.b9p8 is 441 written as a hexadecimal real, and 4.41e2 is 441 too. A
// level of -0 counts as within 0.
const accepted_case accepted_cases[] = {
    {"lowest notes", "", "sample 0 0 0\nharmonic 1 0\n", 0, 0, 0, 5394, 2},
    {"highest notes", "", "sample 127 127 127\nharmonic 1 0\n", 127, 127, 127, 4, 31},
    {"widest range", "", "sample 60 0 127\nharmonic 1 0\n", 60, 0, 127, 169, 28},
    {"frequency 22050", "", "sample 69 69 69 22050\nharmonic 1 0\n", 69, 69, 69, 2, 0},
    {"frequency at the default lowest", "", "sample 69 69 69 1\nharmonic 1 0\n", 69, 69, 69,
     44100, 0},
    {"frequency at a raised lowest", "option lowfreq 8\n", "sample 69 69 69 8\nharmonic 1 0\n",
     69, 69, 69, 5513, 32},
    {"frequency as a hexadecimal real", "", "sample 69 69 69 0x1.b9p8\nharmonic 1 0\n", 69, 69,
     69, 100, 0},
    {"frequency with exponent", "", "sample 69 69 69 4.41e2\nharmonic 1 0\n", 69, 69, 69, 100, 0},
    {"level -90 and 0, phase 0 and just below 1", "",
     "sample 69 69 69 441\nharmonic 1 -90\nharmonic 2 0 0\nharmonic 3 -6 0.999\n", 69, 69, 69,
     100, 0},
    {"harmonic numbers may skip", "",
     "sample 69 69 69 441\nharmonic 2 -6\nharmonic 7 -12 0.5\nharmonic 40 -90\n", 69, 69, 69,
     100, 0},
    {"plus sign on a number", "", "sample +69 69 69 +441\nharmonic +1 -0 +0.5\n", 69, 69, 69, 100,
     0},
};

class AcceptedLines : public ::testing::TestWithParam<accepted_case> {};

TEST_P(AcceptedLines, MakeOneSampleWithTheWrittenNotes) {
  const accepted_case& c = GetParam();
  run_result r = run_description(std::string("file bank\n") + c.options + "voice Tone Wv\nwave\n" +
                                 c.body);
  ASSERT_EQ(r.status, 0) << r.log;
  // The sample holds its cycle plus 2 points, and two bytes per point. At 441 Hz that is 102
  // points and 204 bytes, which matches TooHighHarmonicIsStoredAndSoundsFolded.
  unsigned length = c.cycle_len + 2;
  EXPECT_EQ(r.log, log_head + summary(1, 1, 2 * length));
  ASSERT_GE(r.bank.size(), header_size + 2 * length);
  const std::size_t entry = sample_entry_at(1);
  EXPECT_EQ(r.bank[entry + sample_tune_at], c.tune);
  EXPECT_EQ(be24(r.bank, entry + sample_cycle_at), c.cycle_len);
  EXPECT_EQ(r.bank[entry + sample_centre_at], c.center);
  // keys[0] is the low and high note of the wave's first layer.
  EXPECT_EQ(wave_entries(r.bank, 1)[0].keys[0], std::make_pair(static_cast<int>(c.low), static_cast<int>(c.high)));
  EXPECT_EQ(sample_bytes(r.bank, 1), 2 * length);
}

INSTANTIATE_TEST_SUITE_P(ExplicitWaves, AcceptedLines, ::testing::ValuesIn(accepted_cases),
                         named_by_what());

TEST(ExplicitWaves, RaisedLowestFrequencyRefusesWhatTheDefaultAccepts) {
  run_result r = run_description(
      "file bank\noption lowfreq 8\nvoice Tone Wv\nwave\nsample 69 69 69 7.99\nharmonic 1 0\n");
  expect_failed_run(r, log_head + "Error (line 5):  Frequency out of range\n\n");
}

TEST(ExplicitWaves, SampleKeepsAKeyRangeOutsideTheVoiceRange) {
  // The key range 90..110 lies outside the voice's 60..62 and is stored unchanged, with no cut.
  run_result r = run_description(
      "file bank\nvoice Tone Wv 0 60 62\nwave\nsample 100 90 110\nharmonic 1 0\n");
  ASSERT_EQ(r.status, 0) << r.log;
  EXPECT_EQ(wave_entries(r.bank, 1)[0].keys[0], std::make_pair(90, 110));
  EXPECT_EQ(r.bank.at(sample_entry_at(1) + sample_centre_at), 100);
}

TEST(ExplicitWaves, EverySampleStartsItsHarmonicsAfresh) {
  // Harmonic 9 followed by harmonic 1 passes because each sample begins its own increasing order.
  // A new wave and a new voice do the same.
  run_result r = run_description(
      "file bank\nvoice Tone Wv\n"
      "wave\nsample 60 60 60\nharmonic 9 0\nsample 61 61 61\nharmonic 1 0\n"
      "wave\nsample 62 62 62\nharmonic 1 0\n"
      "voice Next Wv\nwave\nsample 63 63 63\nharmonic 1 0\n");
  ASSERT_EQ(r.status, 0) << r.log;
  // Each term is one sample's points, its cycle plus 2. For example, 171 is the 169-point cycle of
  // note 60 seen in accepted_cases plus 2. The bytes are twice the total.
  EXPECT_EQ(r.log, log_head + summary(3, 4, 2 * (171 + 162 + 153 + 144)));
}

// ---------------------------------------------------------------------------
// At a limit, a statement's words are counted before the limit is looked
// at, and its numbers after: a fifth "wave" or a 129th or 1025th "sample"
// with the wrong number of words is refused for its words, with wrong
// numbers for the limit. The limits themselves, written and generated, are
// in driver/bank_limits_test.cc.

TEST(ExplicitWaveLimits, ArgumentsOfAFifthWaveAreCheckedFirst) {
  const std::string four_waves = "file bank\n" + explicit_waves({1, 1, 1, 1});
  // The fifth wave is on the line after the four waves, and its extra word is refused before the
  // wave limit is looked at.
  expect_failed_run(run_description(four_waves + "wave again\n"),
                    log_head + error_line(lines_in(four_waves) + 1, "Incorrect number of arguments."));
}

struct sample_limit_case {
  const char* what;
  // waves lists the sample count of each explicit wave written before the failing line.
  std::vector<int> waves;    // the explicit waves before, four to a voice, by their samples
  const char* failing_line;  // added to the last of them
  const char* message;
};

void PrintTo(const sample_limit_case& c, std::ostream* os) { *os << c.what; }

// One full wave, so the failing sample is the 129th in its wave.
const std::vector<int> full_wave = {128};
// Two voices of four waves of 128 samples, then a wave of none.
const std::vector<int> full_bank = {128, 128, 128, 128, 128, 128, 128, 128, 0};

// full_bank holds 8 × 128 = 1024 samples, so the failing sample is the 1025th in the file. It sits
// in a wave of its own, so the per-wave limit is not reached. A bad word count still wins over
// either limit.
const sample_limit_case sample_limit_cases[] = {
    {"129th sample: numbers not looked at", full_wave, "sample x y z", "Too many samples in wave."},
    {"129th sample: too few words first", full_wave, "sample 69 69", "Too few arguments."},
    {"129th sample: too many words first", full_wave, "sample 1 2 3 4 5", "Too many arguments."},
    {"1025th sample: numbers not looked at", full_bank, "sample x y z", "Too many samples in file."},
    {"1025th sample: bad frequency not looked at", full_bank, "sample 69 69 69 0",
     "Too many samples in file."},
    {"1025th sample: too few words first", full_bank, "sample 1 2", "Too few arguments."},
};

class SampleLimits : public ::testing::TestWithParam<sample_limit_case> {};

TEST_P(SampleLimits, RefuseTheSampleOnItsLine) {
  const sample_limit_case& c = GetParam();
  const std::string before = "file bank\n" + explicit_waves(c.waves);
  // The harmonic line after the failing sample is never reached, because the error stops the run
  // on the sample line.
  run_result r = run_description(before + c.failing_line + "\nharmonic 1 0\n");
  expect_failed_run(r, log_head + error_line(lines_in(before) + 1, c.message));
}

INSTANTIATE_TEST_SUITE_P(ExplicitWaveLimits, SampleLimits, ::testing::ValuesIn(sample_limit_cases),
                         named_by_what());

// ---------------------------------------------------------------------------
// The aliasing warning: a harmonic whose frequency at the top of the key
// range, bent up by the voice's bend, lies above 22050 Hz is stored with a
// warning.

struct alias_case {
  const char* what;
  const char* voice;
  const char* sample;
  std::vector<int> harmonics;  // each at 0 dB, in this order
  // warned lists the harmonics whose lines must carry the warning, in the order they are written.
  std::vector<int> warned;     // the harmonics that draw the warning
};

void PrintTo(const alias_case& c, std::ostream* os) { *os << c.what; }

// 440 × 51 = 22440 is above 22050. 441 × 50 = 22050 exactly and is not warned, so the limit itself
// is allowed. A key range or a bend of 12 semitones doubles the top frequency, so 25 × 880 = 22000
// passes and 26 does not. A bend of 127 on note 0 reaches the same top as note 127.
const alias_case alias_cases[] = {
    {"440 Hz: 50 is 22000 Hz, 51 is 22440 Hz", "voice Tone Wv", "sample 69 69 69", {1, 50, 51, 52},
     {51, 52}},
    {"441 Hz: 50 is exactly 22050 Hz", "voice Tone Wv", "sample 69 69 69 441", {50, 51}, {51}},
    {"low end of the range does not count", "voice Tone Wv", "sample 69 0 69", {50, 51}, {51}},
    {"an octave of key range above the centre", "voice Tone Wv", "sample 69 69 81", {25, 26},
     {26}},
    {"a bend of an octave", "voice Tone Wv 12", "sample 69 69 69", {25, 26}, {26}},
    {"bend and key range add up", "voice Tone Wv 5", "sample 69 69 76", {25, 26}, {26}},
    {"a bend of 127 semitones", "voice Tone Wv 127", "sample 0 0 0", {1, 2}, {2}},
    {"the highest note", "voice Tone Wv", "sample 127 127 127", {1, 2}, {2}},
    {"22050 Hz itself", "voice Tone Wv", "sample 69 69 69 22050", {1, 2}, {2}},
    {"a bend on 22050 Hz", "voice Tone Wv 1", "sample 69 69 69 22050", {1}, {1}},
};

class AliasingWarning : public ::testing::TestWithParam<alias_case> {};

TEST_P(AliasingWarning, NamesEveryTooHighHarmonicAndKeepsIt) {
  const alias_case& c = GetParam();
  description d;
  d.add("file bank");
  d.add(c.voice);
  d.add("wave");
  d.add(c.sample);
  std::string warnings;
  for (int n : c.harmonics) {
    // The harmonic's own line number is recorded for every warning that this harmonic must draw.
    int line = d.add("harmonic " + std::to_string(n) + " 0");
    for (int w : c.warned)
      if (w == n) warnings += warning_line(line);
  }
  run_result r = run_description(d.text());
  ASSERT_EQ(r.status, 0) << r.log;
  // The byte count comes from the bank itself, so the log check rests only on the warnings and on
  // the wave and sample counts.
  std::size_t bytes = sample_bytes(r.bank, 1);
  EXPECT_EQ(r.log, log_head + warnings + summary(1, 1, static_cast<long>(bytes)));
}

INSTANTIATE_TEST_SUITE_P(ExplicitWaves, AliasingWarning, ::testing::ValuesIn(alias_cases),
                         named_by_what());

// Amplitude of component k in one cycle of n points.
double dft_amplitude(const std::vector<double>& x, std::size_t n, int k) {
  std::complex<double> sum = 0;
  // A single DFT bin over the first n points. Doubling the magnitude and dividing by n gives the
  // peak amplitude of a real sinusoid at component k.
  for (std::size_t i = 0; i < n; ++i)
    sum += x[i] * std::polar(1.0, -2 * M_PI * k * static_cast<double>(i) / static_cast<double>(n));
  return 2 * std::abs(sum) / static_cast<double>(n);
}

std::vector<double> first_sample_points(const run_result& r) {
  std::size_t bytes = sample_bytes(r.bank, 1);
  std::vector<double> x;
  // Each point takes two bytes, read in order from header_size onward.
  for (std::size_t i = 0; i < bytes / 2; ++i) x.push_back(sample_point(r.bank, header_size + 2 * i));
  return x;
}

TEST(ExplicitWaves, TooHighHarmonicIsStoredAndSoundsFolded) {
  // At 441 Hz one cycle is exactly 100 points; harmonic 51 folds onto
  // component 49 of that cycle.
  run_result r = run_description(
      "file bank\nvoice Tone Wv\nwave\nsample 69 69 69 441\nharmonic 1 0\nharmonic 51 -6\n");
  ASSERT_EQ(r.status, 0) << r.log;
  EXPECT_EQ(r.log, log_head + warning_line(6) + summary(1, 1, 204));
  std::vector<double> x = first_sample_points(r);
  // One 100-point cycle plus the 2 extra points.
  ASSERT_EQ(x.size(), 102u);
  double a1 = dft_amplitude(x, 100, 1);
  double a49 = dft_amplitude(x, 100, 49);
  // Harmonic 51 in a 100-point cycle lands on component 100 - 51 = 49. Its -6 dB gives an
  // amplitude ratio of 10^(-6/20), about 0.501, to within 0.002.
  EXPECT_NEAR(a49 / a1, std::pow(10.0, -6.0 / 20), 0.002);
}

// At its lowest setting, 0.01 Hz, the lowest frequency refuses a sample a
// hair below it, and an earlier bank stays as it was.
TEST(ExplicitWaves, FrequencyJustBelowTheLowestAllowed) {
  expect_refused_run("file bank\noption lowfreq 0.01\nvoice Deep Ba\nwave\nsample 0 0 0 0.0099\n", "",
                     log_head + error_line(5, "Frequency out of range\n"));
}

struct warned_failure {
  const char* what;
  // 441 × 51 = 22491 is above 22050, so harmonic 51 draws the warning.
  const char* harmonics;  // after "sample 69 69 69 441" on line 4
  const char* log_after_head;
};

void PrintTo(const warned_failure& c, std::ostream* os) { *os << c.what; }

// The warning is written as soon as the harmonic number is read and found in order, before the
// level and phase are checked, so an error on those follows the warning. When the number itself is
// refused, no warning is written. Warnings from earlier lines stay in the log.
const warned_failure warned_failures[] = {
    {"level too high", "harmonic 51 1\n",
     "Warning (line 5):  Harmonic too high, may alias.\n"
     "Error (line 5):  Level must be between -90.0 and 0.0 (dba).\n"},
    {"level not a number", "harmonic 51 loud\n",
     "Warning (line 5):  Harmonic too high, may alias.\n"
     "Error (line 5):  Level bad number.\n"},
    {"phase out of range", "harmonic 51 0 1\n",
     "Warning (line 5):  Harmonic too high, may alias.\n"
     "Error (line 5):  Phase must be >= 0.0 and < 1.0 .\n"},
    {"warnings stay when a later line fails", "harmonic 60 0\nharmonic 70 0\nharmonic 71 0 2\n",
     "Warning (line 5):  Harmonic too high, may alias.\n"
     "Warning (line 6):  Harmonic too high, may alias.\n"
     "Warning (line 7):  Harmonic too high, may alias.\n"
     "Error (line 7):  Phase must be >= 0.0 and < 1.0 .\n"},
    {"no warning when the number is out of order", "harmonic 60 0\nharmonic 51 0\n",
     "Warning (line 5):  Harmonic too high, may alias.\n"
     "Error (line 6):  Number must > 0 and increasing.\n"},
    {"no warning when the number is bad", "harmonic 51x 0\n",
     "Error (line 5):  Harmonic bad number.\n"},
    {"no warning when the words are too few", "harmonic 51\n",
     "Error (line 5):  Incorrect number of arguments.\n"},
};

class WarnedFailures : public ::testing::TestWithParam<warned_failure> {};

TEST_P(WarnedFailures, WarningPrecedesTheLevelAndPhaseChecks) {
  const warned_failure& c = GetParam();
  run_result r = run_description(std::string("file bank\nvoice Tone Wv\nwave\nsample 69 69 69 441\n") +
                                 c.harmonics);
  expect_failed_run(r, log_head + c.log_after_head);
}

INSTANTIATE_TEST_SUITE_P(AliasingWarning, WarnedFailures, ::testing::ValuesIn(warned_failures),
                         named_by_what());

// ---------------------------------------------------------------------------
// Names: a wave takes the first five characters of its voice's name and its
// position in the voice; a sample adds its centre note in two lowercase hex
// digits. Both are padded with blanks to 8 bytes in the bank.

struct named_voice {
  const char* voice_line;
  // Each centre becomes one wave of one sample whose single key is that centre.
  std::vector<int> centres;  // one wave of one sample per centre
};

struct naming_case {
  const char* what;
  std::vector<named_voice> voices;
  std::vector<std::string> wave_names;    // 8 bytes each, in wave order
  std::vector<std::string> sample_names;  // 8 bytes each, in sample order
  std::vector<int> categories;            // per wave
};

void PrintTo(const naming_case& c, std::ostream* os) { *os << c.what; }

// A sample name is the wave name with the centre in two hex digits. Position 1 with centre 5 gives
// "Strin105", position 2 with 60 gives "Strin23c", and 127 gives "7f". Voices that share their
// first five letters give equal wave names. In the last case positions restart, so centres 16, 17
// and 26 give 10, 11 and 1a.
const naming_case naming_cases[] = {
    {"seven letters, four waves",
     {{"voice Strings St", {5, 60, 10, 127}}},
     {"Strin1  ", "Strin2  ", "Strin3  ", "Strin4  "},
     {"Strin105", "Strin23c", "Strin30a", "Strin47f"},
     {6, 6, 6, 6}},
    {"short name", {{"voice ab Pf", {0}}}, {"ab1     "}, {"ab100   "}, {1}},
    {"exactly five letters", {{"voice Abcde --", {69}}}, {"Abcde1  "}, {"Abcde145"}, {0}},
    {"twelve letters", {{"voice TwelveLetter Sq", {127}}}, {"Twelv1  "}, {"Twelv17f"}, {22}},
    {"voices agreeing in five letters give equal names",
     {{"voice Strings St", {60}}, {"voice Strin Br", {61, 62}}},
     {"Strin1  ", "Strin1  ", "Strin2  "},
     {"Strin13c", "Strin13d", "Strin23e"},
     {6, 8, 8}},
    {"position restarts with every voice",
     {{"voice One Or 0", {16}}, {"voice Two Vo 0 0 127", {17}}, {"voice Three Co 0 0 127 sample", {26}}},
     {"One1    ", "Two1    ", "Three1  "},
     {"One110  ", "Two111  ", "Three11a"},
     {3, 19, 20}},
};

class WaveAndSampleNames : public ::testing::TestWithParam<naming_case> {};

TEST_P(WaveAndSampleNames, AreStoredInTheBank) {
  const naming_case& c = GetParam();
  description d;
  d.add("file bank");
  for (const named_voice& v : c.voices) {
    d.add(v.voice_line);
    for (int centre : v.centres) add_small_wave(d, centre);
  }
  run_result r = run_description(d.text());
  ASSERT_EQ(r.status, 0) << r.log;
  // Exactly one wave entry is read per expected name.
  const std::vector<wave_entry> waves = wave_entries(r.bank, static_cast<int>(c.wave_names.size()));
  for (std::size_t w = 0; w < c.wave_names.size(); ++w) {
    // Every wave holds one sample, so wave n and sample n belong together.
    const int n = static_cast<int>(w) + 1;
    EXPECT_EQ(waves[w].name, c.wave_names[w]) << "wave " << n;
    EXPECT_EQ(waves[w].category, c.categories[w]) << "wave " << n;
    EXPECT_EQ(sample_name(r.bank, n), c.sample_names[w]) << "sample " << n;
    // The sample entry carries the same category as its wave.
    EXPECT_EQ(r.bank[sample_entry_at(n) + sample_category_at], c.categories[w]) << "sample " << n;
  }
}

INSTANTIATE_TEST_SUITE_P(ExplicitWaves, WaveAndSampleNames, ::testing::ValuesIn(naming_cases),
                         named_by_what());

}  // namespace explicit_waves_test
