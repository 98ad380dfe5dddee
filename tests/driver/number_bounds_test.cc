// Numbers at and beyond their bounds: the largest and smallest integers,
// doubles that overflow or underflow, infinities, NaNs, hexadecimal and
// long words. Beyond its bounds a number is refused with its statement's
// own message and the earlier bank stays as it was; written differently,
// the same number makes the same bank.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "driver/hostile_runs.h"
#include "support/run_kalvox.h"

using namespace kalvox_test;
using namespace std::string_literals;

namespace {

// The cases straddle the bounds: 2147483647 and -2147483648 still parse and reach the range check
// with its own message, while 2147483648, -2147483649 and 1e309 fail the parse as "bad number".
// Infinities get the range message, and any NaN spelling is a bad number.
TEST(NumberBounds, NumbersBeyondTheirBounds) {
  const std::string in_voice = "file bank\nvoice Tone Wv\nwave\nsample 69 69 69 441\n";
  const std::string sample_in = "file bank\nvoice Tone Wv\nwave\n";
  // A 1 followed by 100 zeros is 101 digits, far past any int or double range.
  const std::string hundred_digits = "1" + std::string(100, '0');
  struct {
    // The case's label, shown by SCOPED_TRACE when one of its expectations fails.
    const char* what;
    std::string description;
    // The whole log the refused run must write, not just its error line.
    std::string log;
  } const cases[] = {
      {"harmonic 2147483648", in_voice + "harmonic 2147483648 0\n",
       opened + error_line(5, "Harmonic bad number.")},
      {"harmonic -2147483648 is a number, not above 0", in_voice + "harmonic -2147483648 0\n",
       opened + error_line(5, "Number must > 0 and increasing.")},
      {"harmonic -2147483649", in_voice + "harmonic -2147483649 0\n",
       opened + error_line(5, "Harmonic bad number.")},
      {"a harmonic number of 101 digits", in_voice + "harmonic " + hundred_digits + " 0\n",
       opened + error_line(5, "Harmonic bad number.")},
      {"a hexadecimal integer", in_voice + "harmonic 0x10 0\n",
       opened + error_line(5, "Harmonic bad number.")},
      {"bend 2147483647", "file bank\nvoice Tone Wv 2147483647\n",
       opened + error_line(2, "Bend must be >= 0 and < 128.")},
      {"bend 2147483648", "file bank\nvoice Tone Wv 2147483648\n",
       opened + error_line(2, "Bend bad number.")},
      {"bend -2147483648", "file bank\nvoice Tone Wv -2147483648\n",
       opened + error_line(2, "Bend must be >= 0 and < 128.")},
      {"bend -2147483649", "file bank\nvoice Tone Wv -2147483649\n",
       opened + error_line(2, "Bend bad number.")},
      {"level 1e308", in_voice + "harmonic 1 1e308\n",
       opened + error_line(5, "Level must be between -90.0 and 0.0 (dba).")},
      {"level 1e309", in_voice + "harmonic 1 1e309\n", opened + error_line(5, "Level bad number.")},
      {"level -1e309", in_voice + "harmonic 1 -1e309\n",
       opened + error_line(5, "Level bad number.")},
      {"level -inf", in_voice + "harmonic 1 -inf\n",
       opened + error_line(5, "Level must be between -90.0 and 0.0 (dba).")},
      {"level nan", in_voice + "harmonic 1 nan\n", opened + error_line(5, "Level bad number.")},
      {"level NaN", in_voice + "harmonic 1 NaN\n", opened + error_line(5, "Level bad number.")},
      {"level -NAN", in_voice + "harmonic 1 -NAN\n", opened + error_line(5, "Level bad number.")},
      {"phase inf", in_voice + "harmonic 1 0 inf\n",
       opened + error_line(5, "Phase must be >= 0.0 and < 1.0 .")},
      {"phase 0x1p0 is 1", in_voice + "harmonic 1 0 0x1p0\n",
       opened + error_line(5, "Phase must be >= 0.0 and < 1.0 .")},
      {"phase nan", in_voice + "harmonic 1 0 nan\n", opened + error_line(5, "Phase bad number.")},
      {"frequency 1e309", sample_in + "sample 69 69 69 1e309\n",
       opened + error_line(4, "Frequency bad number.")},
      {"frequency inf", sample_in + "sample 69 69 69 inf\n",
       opened + error_line(4, "Frequency out of range\n")},
      {"frequency -inf", sample_in + "sample 69 69 69 -inf\n",
       opened + error_line(4, "Frequency out of range\n")},
      {"frequency just below the lowest allowed",
       "file bank\noption lowfreq 0.01\nvoice Deep Ba\nwave\nsample 0 0 0 0.0099\n",
       opened + error_line(5, "Frequency out of range\n")},
      {"a centre of 101 digits", sample_in + "sample " + hundred_digits + " 0 127\n",
       opened + error_line(4, "Center bad number.")},
      {"lowfreq inf", "file bank\noption lowfreq inf\n", error_line(2, "Lowfreq must be <= 8")},
      {"lowfreq -inf", "file bank\noption lowfreq -inf\n",
       error_line(2, "Lowfreq must be >= 0.01")},
      {"lowfreq nan", "file bank\noption lowfreq nan\n", error_line(2, "Lowfreq bad number.")},
      {"lowfreq 1e309", "file bank\noption lowfreq 1e309\n", error_line(2, "Lowfreq bad number.")},
      {"mindba inf", "file bank\noption mindba inf\n", error_line(2, "Mindba must be <= -40")},
      {"mindba -1e309", "file bank\noption mindba -1e309\n", error_line(2, "Mindba bad number.")},
      {"mindba nan", "file bank\noption mindba nan\n", error_line(2, "Mindba bad number.")},
  };
  // Each case is a separate run over its own description, so a failing case cannot affect the
  // next.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    expect_refused_run(c.description, "", c.log);
  }
}

// A number too small for a double is a range error where the C library
// reports one (glibc does), and then the statement's bad number.
TEST(NumberBounds, UnderflowIsABadNumberWhereTheLibraryCallsItARangeError) {
  // strtod sets errno only on error, so it is cleared first; a leftover ERANGE would otherwise be
  // misread as this call's.
  errno = 0;
  // 1e-320 is below the smallest normal double (about 2.2e-308). Whether that counts as a range
  // error depends on the C library, so the test asks the library at run time.
  std::strtod("1e-320", nullptr);
  const bool range_error = errno == ERANGE;
  const std::string description =
      "file bank\noption debug\nvoice Tone Wv\nwave\nsample 69 69 69 441\nharmonic 1 0 1e-320\n";
  // A range error makes the phase a bad number. Otherwise the value is a phase just above 0,
  // inside [0, 1), and the bank is built whole.
  if (range_error) {
    expect_refused_run(description, "", opened + error_line(6, "Phase bad number."));
  } else {
    temp_dir dir;
    run_result r = run_over_earlier_bank(dir, description);
    expect_whole_bank(dir, r, 1, 1, 204);
  }
}

// Words written differently that mean the same number make the same bank.
TEST(NumberBounds, NumbersThatMeanTheSame) {
  const std::string head = "file bank\noption debug\n";
  // Each built description has the same first harmonic, "harmonic 1 0", so a case varies only the
  // sample line and the second harmonic.
  auto two_harmonics = [&](const std::string& sample, const std::string& second) {
    return head + "voice Tone Wv\nwave\n" + sample + "\nharmonic 1 0\n" + second + "\n";
  };
  const std::string plain_sample = "sample 60 48 72";
  struct {
    const char* what;
    std::string written;
    std::string plain;
  } const cases[] = {
      {"a plus sign", two_harmonics(plain_sample, "harmonic +7 -6"),
       two_harmonics(plain_sample, "harmonic 7 -6")},
      {"leading zeros are not octal", two_harmonics("sample 060 048 072", "harmonic 010 -6"),
       two_harmonics(plain_sample, "harmonic 10 -6")},
      {"a harmonic number of 101 digits, most of them zeros",
       two_harmonics(plain_sample, "harmonic " + std::string(100, '0') + "3 -6"),
       two_harmonics(plain_sample, "harmonic 3 -6")},
      {"a hexadecimal phase", two_harmonics(plain_sample, "harmonic 2 -6 0x1p-2"),
       two_harmonics(plain_sample, "harmonic 2 -6 0.25")},
      {"a phase of 100 digits", two_harmonics(plain_sample, "harmonic 2 -6 0.25" + std::string(97, '0')),
       two_harmonics(plain_sample, "harmonic 2 -6 0.25")},
      {"a tiny phase of 102 digits",
       two_harmonics(plain_sample, "harmonic 2 -6 0." + std::string(100, '0') + "1"),
       two_harmonics(plain_sample, "harmonic 2 -6 0")},
      {"a frequency of 100 digits",
       two_harmonics("sample 69 69 69 441." + std::string(97, '0'), "harmonic 2 -6"),
       two_harmonics("sample 69 69 69 441", "harmonic 2 -6")},
      {"a level of -0", two_harmonics(plain_sample, "harmonic 2 -0"),
       two_harmonics(plain_sample, "harmonic 2 0")},
      {"mindba -inf has no lower bound",
       "file bank\noption debug\noption mindba -inf\n" + tone_voice, head + tone_voice},
      {"a hexadecimal lowfreq at its upper bound",
       "file bank\noption debug\noption lowfreq 0x1p3\nvoice Low Ba\nwave\n"
       "sample 0 0 0 8\nharmonic 1 0\n",
       "file bank\noption debug\noption lowfreq 8\nvoice Low Ba\nwave\n"
       "sample 0 0 0 8\nharmonic 1 0\n"},
  };
  // Each case runs the written and the plain description separately, then compares the two banks.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The longest cases still fit. "harmonic " plus 101 digits plus " -6" is 113 characters, and
    // the tiny phase "harmonic 2 -6 0." plus 101 digits is 117.
    ASSERT_LE(longest_line(c.written), 118u) << "every word must stay within one read";
    run_result written = run_description(c.written);
    run_result plain = run_description(c.plain);
    // EXPECT keeps going, so the written run's stdout and release are still reported. The plain
    // run uses ASSERT because without it there is nothing to compare.
    EXPECT_EQ(written.status, 0) << written.log;
    EXPECT_EQ(written.stdout_text, "");
    expect_released(written);
    ASSERT_EQ(plain.status, 0) << plain.log;
    expect_released(plain);
    // Without this, two empty banks would compare equal and the case would pass.
    EXPECT_FALSE(written.bank.empty());
    // EXPECT_TRUE on == rather than EXPECT_EQ keeps gtest from printing both whole banks when they
    // differ.
    EXPECT_TRUE(written.bank == plain.bank);
  }
}

// The largest harmonic number is a harmonic like any other, far above
// 22,050 Hz: stored, with its warning.
TEST(NumberBounds, LargestHarmonicNumberIsStoredWithAWarning) {
  temp_dir dir;
  // 2147483647 is the largest 32-bit int, so unlike 2147483648 above, it parses. At a 441 Hz
  // sample, that harmonic lies far above 22,050 Hz, yet the run still succeeds.
  run_result r = run_over_earlier_bank(
      dir, "file bank\noption debug\nvoice Tone Wv\nwave\nsample 69 69 69 441\n"
           "harmonic 2147483647 0\n");
  // These are the same counts as the underflow run that builds its bank. A one-harmonic voice
  // makes the same shape of bank whatever the harmonic's number.
  expect_whole_bank(dir, r, 1, 1, 204);
  EXPECT_NE(r.log.find("Warning (line 6):  Harmonic too high, may alias.\n"), std::string::npos)
      << r.log;
}

}  // namespace
