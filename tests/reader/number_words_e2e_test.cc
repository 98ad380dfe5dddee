// How a number word in a description is read, seen from outside: signs,
// leading zeros, exponents, hexadecimal, whole or not, the bounds of a
// whole number and of a real one, infinities, not-a-number, trailing
// letters and underflow, whichever statement the word is written in. A
// word that is no number is refused with its statement's "bad number"
// message; a word that is a number meets the statement's bounds like any
// other; the same number written differently makes the same bank. The
// bounds each statement sets on its numbers are tested with the statement.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "support/case_names.h"
#include "support/earlier_bank_runs.h"
#include "support/run_kalvox.h"

using namespace kalvox_test;

namespace number_words_e2e_test {

// A case is a refusal when same_as is empty, and then log is its whole expected log. Otherwise its
// description must make the same bank as same_as.
struct number_word_case {
  const char* what;
  std::string description;
  std::string log;      // a refused description: its whole log
  std::string same_as;  // or the same numbers written plainly: the same bank
};

// gtest calls this to print a parameter, so a failure names the case by `what` instead of dumping
// its description.
void PrintTo(const number_word_case& c, std::ostream* os) { *os << c.what; }

number_word_case refused(const char* what, const std::string& description, const std::string& log) {
  return {what, description, log, ""};
}

// Both `written` and `plain` must be accepted, and their banks compared byte for byte.
number_word_case same(const char* what, const std::string& written, const std::string& plain) {
  return {what, written, "", plain};
}

std::vector<number_word_case> number_word_cases() {
  // Each statement at a known line: the harmonic's words on line 5, the
  // sample's on 4, the voice's on 2, an option's on 2 (before the log is
  // named in it), the wave set's on 4 and 5.
  const std::string in_voice = "file bank\nvoice Tone Wv\nwave\nsample 69 69 69 441\n";
  const std::string sample_in = "file bank\nvoice Tone Wv\nwave\n";
  // The lines after a voice line that complete it with one wave.
  const std::string tone = "wave\nsample 69 69 69 441\nharmonic 1 0\n";
  const std::string in_set = "file bank\nvoice Str St 0 60 62\nset\n";
  // This is 10^100, beyond any int, so any whole-number word written this way is refused.
  const std::string hundred_digits = "1" + std::string(100, '0');
  // at() puts `opened` before the error line for statements that come after the log is opened.
  // Option errors below use error_line alone.
  auto at = [](int line, const std::string& message) { return opened + error_line(line, message); };

  const std::string head = "file bank\noption debug\n";
  // Only the sample line and the second harmonic vary; the first harmonic stays "harmonic 1 0". So
  // a written case and its plain case differ in a single word.
  auto two_harmonics = [&](const std::string& sample, const std::string& second) {
    return head + "voice Tone Wv\nwave\n" + sample + "\nharmonic 1 0\n" + second + "\n";
  };
  // A sample of three numbers with no frequency word.
  const std::string plain_sample = "sample 60 48 72";

  // Worked bounds: -2147483648 fits an int, so it is read and then fails "> 0", while -2147483649
  // does not fit and is a bad number. 1e308 is a double and fails the level bounds, while 1e309
  // overflows. -inf is weighed against the bounds, but nan never is. "0x1p0" is read as 1 and
  // fails phase < 1.0.
  return {
      // Whole numbers: the bounds of an int.
      refused("harmonic 2147483648", in_voice + "harmonic 2147483648 0\n",
              at(5, "Harmonic bad number.")),
      refused("harmonic -2147483648 is a number, not above 0", in_voice + "harmonic -2147483648 0\n",
              at(5, "Number must > 0 and increasing.")),
      refused("harmonic -2147483649", in_voice + "harmonic -2147483649 0\n",
              at(5, "Harmonic bad number.")),
      refused("a harmonic number of 101 digits", in_voice + "harmonic " + hundred_digits + " 0\n",
              at(5, "Harmonic bad number.")),
      refused("bend 2147483647", "file bank\nvoice Tone Wv 2147483647\n",
              at(2, "Bend must be >= 0 and < 128.")),
      refused("bend 2147483648", "file bank\nvoice Tone Wv 2147483648\n", at(2, "Bend bad number.")),
      refused("bend -2147483648", "file bank\nvoice Tone Wv -2147483648\n",
              at(2, "Bend must be >= 0 and < 128.")),
      refused("bend -2147483649", "file bank\nvoice Tone Wv -2147483649\n", at(2, "Bend bad number.")),
      refused("bend 99999999999", "file bank\nvoice Tone Wv 99999999999\n" + tone,
              at(2, "Bend bad number.")),
      refused("low 99999999999", "file bank\nvoice Tone Wv 0 99999999999 72\n" + tone,
              at(2, "Low bad number.")),
      refused("high -99999999999", "file bank\nvoice Tone Wv 0 60 -99999999999\n" + tone,
              at(2, "High bad number.")),
      refused("centre beyond an int", sample_in + "sample 99999999999 0 0\n",
              at(4, "Center bad number.")),
      refused("split 99999999999", in_set + "split 99999999999\n", at(4, "Notes bad number.")),
      refused("condition > 99999999999", in_set + "split 12\ncondition > 99999999999\n",
              at(5, "Harmonic bad number.")),

      // Whole numbers: no fraction, exponent, hexadecimal or trailing letter.
      refused("a hexadecimal integer", in_voice + "harmonic 0x10 0\n", at(5, "Harmonic bad number.")),
      refused("harmonic number not whole", sample_in + "sample 69 69 69\nharmonic 1.5 0\n",
              at(5, "Harmonic bad number.")),
      refused("bend 1.5", "file bank\nvoice Tone Wv 1.5\n" + tone, at(2, "Bend bad number.")),
      refused("bend 2x", "file bank\nvoice Tone Wv 2x\n" + tone, at(2, "Bend bad number.")),
      refused("bend 0x10", "file bank\nvoice Tone Wv 0x10\n" + tone, at(2, "Bend bad number.")),
      refused("bend 1e2", "file bank\nvoice Tone Wv 1e2\n" + tone, at(2, "Bend bad number.")),
      refused("a low note with a letter O for the zero", "file bank\nvoice Tone Wv 0 6O 72\n" + tone,
              at(2, "Low bad number.")),
      refused("centre not whole", sample_in + "sample 60.5 60 60\n", at(4, "Center bad number.")),
      refused("centre with exponent", sample_in + "sample 6e1 60 60\n", at(4, "Center bad number.")),
      refused("centre in hexadecimal", sample_in + "sample 0x10 0 20\n", at(4, "Center bad number.")),
      refused("split 1.5", in_set + "split 1.5\n", at(4, "Notes bad number.")),
      refused("split 0x0c", in_set + "split 0x0c\n", at(4, "Notes bad number.")),
      refused("a note's centre 1.5", in_set + "split list\nnote 1.5 0 3\n",
              at(5, "Center bad number.")),
      refused("condition < 4.5", in_set + "split 12\ncondition < 4.5\n",
              at(5, "Harmonic bad number.")),
      refused("a divisor of 2.0", in_set + "split 12\ncondition % 2.0 0\n",
              at(5, "Divisor bad number.")),

      // Real numbers: the bounds of a double, and an underflow.
      refused("level 1e308", in_voice + "harmonic 1 1e308\n",
              at(5, "Level must be between -90.0 and 0.0 (dba).")),
      refused("level 1e309", in_voice + "harmonic 1 1e309\n", at(5, "Level bad number.")),
      refused("level -1e309", in_voice + "harmonic 1 -1e309\n", at(5, "Level bad number.")),
      refused("level -1e999", sample_in + "sample 69 69 69\nharmonic 1 -1e999\n",
              at(5, "Level bad number.")),
      refused("frequency 1e309", sample_in + "sample 69 69 69 1e309\n",
              at(4, "Frequency bad number.")),
      refused("frequency 1e999", sample_in + "sample 60 60 60 1e999\n",
              at(4, "Frequency bad number.")),
      refused("a centre of 101 digits", sample_in + "sample " + hundred_digits + " 0 127\n",
              at(4, "Center bad number.")),
      refused("phase too small to represent", sample_in + "sample 69 69 69\nharmonic 1 0 1e-999\n",
              at(5, "Phase bad number.")),
      refused("lowfreq 1e309", "file bank\noption lowfreq 1e309\n", error_line(2, "Lowfreq bad number.")),
      refused("lowfreq 1e999", "file bank\noption lowfreq 1e999\n" + tone_voice,
              error_line(2, "Lowfreq bad number.")),
      refused("lowfreq 1e-400, too small", "file bank\noption lowfreq 1e-400\n" + tone_voice,
              error_line(2, "Lowfreq bad number.")),
      refused("lowfreq 1e999x", "file bank\noption lowfreq 1e999x\n" + tone_voice,
              error_line(2, "Lowfreq bad number.")),
      refused("mindba -1e309", "file bank\noption mindba -1e309\n", error_line(2, "Mindba bad number.")),
      refused("mindba -1e999", "file bank\noption mindba -1e999\n" + tone_voice,
              error_line(2, "Mindba bad number.")),

      // Real numbers: an infinity meets the bounds like any other number;
      // not-a-number is refused rather than weighed against the bounds,
      // which it would slip past.
      refused("level -inf", in_voice + "harmonic 1 -inf\n",
              at(5, "Level must be between -90.0 and 0.0 (dba).")),
      refused("level nan", in_voice + "harmonic 1 nan\n", at(5, "Level bad number.")),
      refused("level NaN", in_voice + "harmonic 1 NaN\n", at(5, "Level bad number.")),
      refused("level -NAN", in_voice + "harmonic 1 -NAN\n", at(5, "Level bad number.")),
      refused("phase inf", in_voice + "harmonic 1 0 inf\n", at(5, "Phase must be >= 0.0 and < 1.0 .")),
      refused("phase nan", in_voice + "harmonic 1 0 nan\n", at(5, "Phase bad number.")),
      refused("phase nan(1)", sample_in + "sample 69 69 69\nharmonic 1 0 nan(1)\n",
              at(5, "Phase bad number.")),
      refused("frequency inf", sample_in + "sample 69 69 69 inf\n", at(4, "Frequency out of range\n")),
      refused("frequency -inf", sample_in + "sample 69 69 69 -inf\n",
              at(4, "Frequency out of range\n")),
      refused("frequency -Infinity", sample_in + "sample 60 60 60 -Infinity\n",
              at(4, "Frequency out of range\n")),
      refused("frequency nan", sample_in + "sample 60 60 60 nan\n", at(4, "Frequency bad number.")),
      refused("frequency nan(1)", sample_in + "sample 60 60 60 nan(1)\n",
              at(4, "Frequency bad number.")),
      refused("lowfreq inf", "file bank\noption lowfreq inf\n", error_line(2, "Lowfreq must be <= 8")),
      refused("lowfreq INFINITY", "file bank\noption lowfreq INFINITY\n" + tone_voice,
              error_line(2, "Lowfreq must be <= 8")),
      refused("lowfreq -inf", "file bank\noption lowfreq -inf\n",
              error_line(2, "Lowfreq must be >= 0.01")),
      refused("lowfreq nan", "file bank\noption lowfreq nan\n", error_line(2, "Lowfreq bad number.")),
      refused("mindba inf", "file bank\noption mindba inf\n", error_line(2, "Mindba must be <= -40")),
      refused("mindba nan", "file bank\noption mindba nan\n", error_line(2, "Mindba bad number.")),
      refused("mindba NAN", "file bank\noption mindba NAN\n" + tone_voice,
              error_line(2, "Mindba bad number.")),
      refused("mindba nan(1)", "file bank\noption mindba nan(1)\n" + tone_voice,
              error_line(2, "Mindba bad number.")),

      // Real numbers: hexadecimal is one, trailing letters and a decimal
      // comma make none.
      refused("phase 0x1p0 is 1", in_voice + "harmonic 1 0 0x1p0\n",
              at(5, "Phase must be >= 0.0 and < 1.0 .")),
      refused("lowfreq 0x10 is sixteen", "file bank\noption lowfreq 0x10\n" + tone_voice,
              error_line(2, "Lowfreq must be <= 8")),
      refused("frequency with trailing letters", sample_in + "sample 60 60 60 440Hz\n",
              at(4, "Frequency bad number.")),
      refused("frequency with a decimal comma", sample_in + "sample 60 60 60 440,5\n",
              at(4, "Frequency bad number.")),
      refused("a condition's frequency with trailing letters",
              in_set + "split 12\ncondition >= 440Hz frequency\n", at(5, "Frequency bad number.")),
      refused("lowfreq with a decimal comma", "file bank\noption lowfreq 1,5\n" + tone_voice,
              error_line(2, "Lowfreq bad number.")),
      refused("lowfreq 2Hz", "file bank\noption lowfreq 2Hz\n" + tone_voice,
              error_line(2, "Lowfreq bad number.")),
      refused("mindba -60dB", "file bank\noption mindba -60dB\n" + tone_voice,
              error_line(2, "Mindba bad number.")),

      // The same number written differently.
      same("a plus sign", two_harmonics(plain_sample, "harmonic +7 -6"),
           two_harmonics(plain_sample, "harmonic 7 -6")),
      same("leading zeros are not octal", two_harmonics("sample 060 048 072", "harmonic 010 -6"),
           two_harmonics(plain_sample, "harmonic 10 -6")),
      same("a harmonic number of 101 digits, most of them zeros",
           two_harmonics(plain_sample, "harmonic " + std::string(100, '0') + "3 -6"),
           two_harmonics(plain_sample, "harmonic 3 -6")),
      same("a hexadecimal phase", two_harmonics(plain_sample, "harmonic 2 -6 0x1p-2"),
           two_harmonics(plain_sample, "harmonic 2 -6 0.25")),
      same("a phase of 100 digits",
           two_harmonics(plain_sample, "harmonic 2 -6 0.25" + std::string(97, '0')),
           two_harmonics(plain_sample, "harmonic 2 -6 0.25")),
      same("a tiny phase of 102 digits",
           two_harmonics(plain_sample, "harmonic 2 -6 0." + std::string(100, '0') + "1"),
           two_harmonics(plain_sample, "harmonic 2 -6 0")),
      same("a frequency of 100 digits",
           two_harmonics("sample 69 69 69 441." + std::string(97, '0'), "harmonic 2 -6"),
           two_harmonics("sample 69 69 69 441", "harmonic 2 -6")),
      same("a level of -0", two_harmonics(plain_sample, "harmonic 2 -0"),
           two_harmonics(plain_sample, "harmonic 2 0")),
      same("mindba -inf has no lower bound",
           "file bank\noption debug\noption mindba -inf\n" + tone_voice, head + tone_voice),
      same("a hexadecimal lowfreq at its upper bound",
           "file bank\noption debug\noption lowfreq 0x1p3\nvoice Low Ba\nwave\n"
           "sample 0 0 0 8\nharmonic 1 0\n",
           "file bank\noption debug\noption lowfreq 8\nvoice Low Ba\nwave\n"
           "sample 0 0 0 8\nharmonic 1 0\n"),
  };
}

// An empty fixture. Its cases come from number_word_cases through INSTANTIATE_TEST_SUITE_P below.
class NumberWords : public ::testing::TestWithParam<number_word_case> {};

// A refused case is run twice. First, expect_refused_run runs it over an earlier bank. Then it
// runs where no bank exists, and it must leave no bank, only bank.log, desc.txt and init.s1m.
TEST_P(NumberWords, AreReadTheSameInEveryStatement) {
  const number_word_case& c = GetParam();
  if (c.same_as.empty()) {
    {
      SCOPED_TRACE("over an earlier bank");
      expect_refused_run(c.description, "", c.log);
    }
    {
      SCOPED_TRACE("where there was no bank");
      run_result r = run_description(c.description);
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.stdout_text, "");
      EXPECT_EQ(r.log, c.log);
      EXPECT_FALSE(r.bank_exists);
      EXPECT_EQ(r.files, (std::vector<std::string>{"bank.log", "desc.txt", "init.s1m"}));
    }
    return;
  }
  // A line of at most 118 characters plus its line end fits one 119-character read. So no number
  // word can be split across pieces and read as two words.
  ASSERT_LE(longest_line(c.description), 118u) << "every word must stay within one read";
  // The two descriptions run separately and are compared only by their bank bytes.
  run_result written = run_description(c.description);
  run_result plain = run_description(c.same_as);
  EXPECT_EQ(written.status, 0) << written.log;
  EXPECT_EQ(written.stdout_text, "");
  expect_released(written);
  ASSERT_EQ(plain.status, 0) << plain.log;
  expect_released(plain);
  // Requiring a non-empty bank keeps two empty results from passing as equal.
  EXPECT_FALSE(written.bank.empty());
  EXPECT_TRUE(written.bank == plain.bank);
}

// named_by_what, from the support code, gives each instance its name.
INSTANTIATE_TEST_SUITE_P(NumberWordsEndToEnd, NumberWords, ::testing::ValuesIn(number_word_cases()),
                         named_by_what());

// A number too small for a double is a range error where the C library
// reports one (glibc does), and then the statement's bad number.
TEST(NumberWordsEndToEnd, UnderflowIsABadNumberWhereTheLibraryCallsItARangeError) {
  // errno is cleared first, so ERANGE can come only from this strtod call. 1e-320 is below the
  // smallest normal double, and C lets the library choose whether to report such an underflow as a
  // range error.
  errno = 0;
  std::strtod("1e-320", nullptr);
  const bool range_error = errno == ERANGE;
  const std::string description =
      "file bank\noption debug\nvoice Tone Wv\nwave\nsample 69 69 69 441\nharmonic 1 0 1e-320\n";
  if (range_error) {
    expect_refused_run(description, "", opened + error_line(6, "Phase bad number."));
  } else {
    // Where the library reports no range error, the tiny phase is accepted, and the run over the
    // earlier bank must end with a whole bank.
    temp_dir dir;
    run_result r = run_over_earlier_bank(dir, description);
    expect_whole_bank(dir, r, 1, 1, 204);
  }
}

// The largest whole number is a harmonic like any other, far above
// 22,050 Hz: stored, with its warning.
TEST(NumberWordsEndToEnd, LargestHarmonicNumberIsStoredWithAWarning) {
  // 2147483647 is the largest int, so it is read as a number and meets no upper bound on a
  // harmonic.
  temp_dir dir;
  run_result r = run_over_earlier_bank(
      dir, "file bank\noption debug\nvoice Tone Wv\nwave\nsample 69 69 69 441\n"
           "harmonic 2147483647 0\n");
  expect_whole_bank(dir, r, 1, 1, 204);
  // The warning is searched for anywhere in the log, so the other log lines are free to vary.
  EXPECT_NE(r.log.find("Warning (line 6):  Harmonic too high, may alias.\n"), std::string::npos)
      << r.log;
}

}  // namespace number_words_e2e_test
