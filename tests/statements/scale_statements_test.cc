// "scale", "point" and "gpoint": values that follow the sample's pitch,
// and the curves of graph filters and formants. Refusals are checked with
// their exact log line; accepted statements are run to a complete bank,
// whose debug listing shows how they were read and what they did.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "support/run_kalvox.h"
#include "statements/wave_set_cases.h"

using namespace kalvox_test;

namespace scale_statements_test {

// Refusals run on the one-sample wave set, whose note 60 (261.6256 Hz)
// is where a scale's own statement value holds.
//
// Accepted cases run over notes 60..72: samples on notes 60 (keys 60..71,
// which starts at the voice's low note and so keeps every statement value
// as written) and 72 (523.25 Hz, where the scales take effect).
const std::string two_sample_voice = "voice Str St 0 60 72\nset\n";
// The byte total the complete two-sample bank is checked against.
const long two_sample_bytes = 342 + 174;

// The two samples as the wave-set listing gives their split.
const dump_lines two_sample_split_dump = {
    "  Wave Split  notes 12",
    "    center 060 low 060 high 071 ",
    "    center 072 low 072 high 072 ",
    "    relation 1 harmonic 0004 frequency -1   divisor -01 remainder -01",
};
// Sample indexes passed to harmonics_of, in split order: the first is the sample centred on note
// 60, the second the one on note 72.
const int sample_on_note_60 = 1;
const int sample_on_note_72 = 2;

// "option debug" makes the log carry the wave-set listing and the harmonics the checks read. The
// statements follow "set" and come before one_split.
run_result run_two_samples(const std::string& statements) {
  return run_description("file bank\noption debug\n" + two_sample_voice + statements + "\n" +
                         one_split);
}

// An accepted scale or graph, as the debug listing shows it read and
// applied to one of the samples.
struct accepted_case {
  // Text inserted after "set" in the two-sample voice, one statement per line.
  const char* statements;
  dump_lines dump;       // the statements' records in the wave-set listing
  dump_lines harmonics;  // that sample's harmonics, everything applied
  // A wave set whose bank this one's must equal byte for byte, or nullptr.
  const char* same_bank_as;
};

// Runs the statements and checks the bank is complete, that the listing shows the statements'
// records followed by the split, and the harmonics of the chosen sample. When same_bank_as is
// given, the run is repeated with those statements instead and the two banks must match, which
// shows the scale or graph changes nothing in the output, for example "offset 1 -6" with or
// without "scale level" and a point at -6.
void expect_accepted(const accepted_case& c, int sample) {
  SCOPED_TRACE(c.statements);
  run_result r = run_two_samples(c.statements);
  expect_complete(r, 1, 2, two_sample_bytes);
  expect_wave_set_dump(r, c.dump, two_sample_split_dump);
  EXPECT_EQ(harmonics_of(r.log, sample), c.harmonics);
  if (c.same_bank_as != nullptr) {
    run_result without = run_two_samples(c.same_bank_as);
    expect_complete(without, 1, 2, two_sample_bytes);
    EXPECT_TRUE(r.bank == without.bank);
  }
}

// ---------------------------------------------------------------- scale

TEST(ScaleStatement, RefusedAfterAnOffset) {
  const refused_statements cases[] = {
      {"offset 1 -6\nscale", 5, "Incorrect number of arguments."},
      {"offset 1 -6\nscale level phase", 5, "Incorrect number of arguments."},
      {"offset 1 -6\nscale p1", 5, "Can only scale level or phase for an offset."},
      {"offset 1 -6\nscale Level", 5, "Can only scale level or phase for an offset."},
      {"offset 1 -6\nscale level:", 5, "Can only scale level or phase for an offset."},
      {"offset 1 -6\nscale level\npoint -12 500\nscale p2", 7,
       "Can only scale level or phase for an offset."},
      {"offset 1 -6\nscale level\npoint -12 500\nscale level", 7,
       "Level for this offset already scaled."},
      {"offset 1 -6\nscale level\npoint -12 500\npoint -3 600\nscale phase\npoint 0.5 500\n"
       "scale level",
       10, "Level for this offset already scaled."},
      {"offset 1 -6 0.5\nscale phase\npoint 0.25 500\nscale level\npoint -3 600\nscale phase", 9,
       "Phase for this offset already scaled."},
      // The next offset has scales of its own, once each.
      {"offset 1 -6\nscale level\npoint -12 500\noffset 2 -6\nscale level\npoint -6 400\n"
       "scale level",
       10, "Level for this offset already scaled."},
  };
  for (const refused_statements& c : cases) expect_refused(c);
}

TEST(ScaleStatement, RefusedAfterAFilter) {
  const refused_statements cases[] = {
      // A graph has no parameters to scale, whatever the rest of the line.
      {"filter graph\nscale p1", 5, "Cannot scale filter type graph."},
      {"filter graph\nscale", 5, "Cannot scale filter type graph."},
      {"filter graph\nscale p1 p2", 5, "Cannot scale filter type graph."},
      {"filter graph\nscale level", 5, "Cannot scale filter type graph."},
      {"filter cos 1 -12 2\nscale p1\npoint 2 500\nfilter graph\nscale p1", 8,
       "Cannot scale filter type graph."},
      {"filter cos 1 -12 2\nscale", 5, "Incorrect number of arguments."},
      {"filter cos 1 -12 2\nscale p1 p2", 5, "Incorrect number of arguments."},
      {"filter cos 1 -12 2\nscale level", 5, "Can only scale p1, p2, p3, p4 for a filter."},
      {"filter cos 1 -12 2\nscale P1", 5, "Can only scale p1, p2, p3, p4 for a filter."},
      {"filter band 0.5 1.2 -12 6\nscale p5", 5, "Can only scale p1, p2, p3, p4 for a filter."},
      {"filter highpass 1 -6\nscale p3", 5, "No p3 for this filter type."},
      {"filter lowpass 1 -6\nscale p3", 5, "No p3 for this filter type."},
      {"filter lowpass_f 1 -6\nscale p3", 5, "No p3 for this filter type."},
      {"filter cos 1 -12 2\nscale p4", 5, "No p4 for this filter type"},
      {"filter triangle 1 -12 2\nscale p4", 5, "No p4 for this filter type"},
      {"filter highpass 1 -6\nscale p4", 5, "No p4 for this filter type"},
      {"filter lowpass 1 -6\nscale p4", 5, "No p4 for this filter type"},
      {"filter lowpass_f 1 -6\nscale p4", 5, "No p4 for this filter type"},
      {"filter highshelf 0.5 -12 -6\nscale p4", 5, "No p4 for this filter type"},
      {"filter lowshelf 1 -12 -6\nscale p4", 5, "No p4 for this filter type"},
      {"filter cos 1 -12 2\nscale p1\npoint 2 500\nscale p1", 7,
       "P1 for this filter already scaled."},
      {"filter cos 1 -12 2\nscale p2\npoint -6 500\nscale p2", 7,
       "P2 for this filter already scaled."},
      {"filter highshelf 0.5 -12 -6\nscale p3\npoint -3 500\nscale p3", 7,
       "P3 for this filter already scaled."},
      {"filter band 0.5 1.2 -12 6\nscale p4\npoint 3 500\nscale p4", 7,
       "P4 for this filter already scaled."},
      {"filter cos 1 -12 2\nscale p1\npoint 2 500\nscale p2\npoint -6 500\nscale p1", 9,
       "P1 for this filter already scaled."},
      {"filter highpass 1 -6\nscale p1\npoint 2 500\nfilter cos 1 -12 2\nscale p1\n"
       "point 1 500\nscale p1",
       10, "P1 for this filter already scaled."},
  };
  for (const refused_statements& c : cases) expect_refused(c);
}

// ---------------------------------------------------------------- point

TEST(PointStatement, WordsFrequencyAndOrder) {
  // A point needs exactly two words, the value and then the frequency. The frequency is parsed
  // first, so "point x x" fails on it; trailing characters such as "Hz" and overflowing values
  // like 1e999 are refused. The order check comes next, before the value is parsed, which is why
  // "point x 100" fails as not increasing: 100 lies below note 60's 261.6256 Hz. Equal frequencies
  // are refused, a comma is not a decimal point, and the value's range is checked last.
  const refused_statements cases[] = {
      {"offset 1 -6\nscale level\npoint", 6, "Must have point value frequency."},
      {"offset 1 -6\nscale level\npoint -12", 6, "Must have point value frequency."},
      {"offset 1 -6\nscale level\npoint -12 500 1", 6, "Must have point value frequency."},
      {"offset 1 -6\nscale level\npoint -12 x", 6, "Frequency bad number."},
      {"offset 1 -6\nscale level\npoint x x", 6, "Frequency bad number."},
      {"offset 1 -6\nscale level\npoint -12 500Hz", 6, "Frequency bad number."},
      {"offset 1 -6\nscale level\npoint -12 1e999", 6, "Frequency bad number."},
      // The first point lies above note 60 (261.6256 Hz), where the
      // offset's own level holds; the frequency comes before the value.
      {"offset 1 -6\nscale level\npoint -12 261.62", 6, "Frequency must be increasing."},
      {"offset 1 -6\nscale level\npoint -12 -500", 6, "Frequency must be increasing."},
      {"offset 1 -6\nscale level\npoint x 100", 6, "Frequency must be increasing."},
      {"offset 1 -6\nscale level\npoint -12 500\npoint -6 500", 7, "Frequency must be increasing."},
      {"offset 1 -6\nscale level\npoint -12 500\npoint -6 499.9", 7,
       "Frequency must be increasing."},
      {"offset 1 -6\nscale level\npoint -12 500\npoint x 400", 7, "Frequency must be increasing."},
      {"offset 1 -6\nscale level\npoint -12 500\npoint -3 700\npoint -3 650", 8,
       "Frequency must be increasing."},
      {"offset 1 -6\nscale level\npoint x 500", 6, "Value bad number."},
      {"offset 1 -6\nscale level\npoint -12 500\npoint 1,5 600", 7, "Value bad number."},
      {"filter cos 1 -12 2\nscale p1\npoint -12 300", 6, "P1 must be between 0 and 10."},
  };
  for (const refused_statements& c : cases) expect_refused(c);
}

// The first point of a scale must lie strictly above the voice's low
// note: for note 69 that is 440 Hz itself.
TEST(PointStatement, FirstPointLiesAboveTheLowNote) {
  // Note 69 is 440 Hz, so a first point must lie strictly above 440: exactly 440 and 439.99 are
  // refused, while 440.001 is accepted.
  const std::string low_69 = "file bank\nvoice Str St 0 69 71\nset\noffset 1 -6\nscale level\n";
  kalvox_test::expect_refused(low_69 + "point -12 440\n" + one_split, 6,
                              "Frequency must be increasing.");
  kalvox_test::expect_refused(low_69 + "point -12 439.99\n" + one_split, 6,
                              "Frequency must be increasing.");
  for (const char* point : {"point -12 440.5\n", "point -12 440.001\n"}) {
    SCOPED_TRACE(point);
    run_result r = run_description(
        "file bank\noption debug\nvoice Str St 0 69 71\nset\n"
        "offset 1 -6\nscale level\n" +
        std::string(point) + one_split);
    expect_complete(r, 1, 1, 206);
  }
  // Each voice measures from its own low note.
  kalvox_test::expect_refused(
      "file bank\nvoice Str St 0 60 62\nset\noffset 1 -6\nscale level\n"
      "point -12 300\n" +
          one_split +
          "voice Two St 0 69 71\nset\noffset 1 -6\nscale level\n"
          "point -12 300\n" +
          one_split,
      13, "Frequency must be increasing.");
}

// What a point's value must be, by what its scale scales.
TEST(PointStatement, ValueRulesByScaledQuantity) {
  // Levels run from -90 to 90 and phases from 0 up to but not including 1. For filters, p1 runs
  // from 0 to 10 for every type. The rule for p2 and p3 depends on the type: a range for cos,
  // triangle and the shelves, non-zero for highpass, lowpass and lowpass_f, and a range for band.
  // Zero is refused even when written as -0, and even when the filter statement's own p3 is 0.
  // Every point is checked, not only the first. Points of a new scale are compared only with that
  // scale's own points, so the phase point at 500 after the level point at 500 fails on its value.
  const refused_statements cases[] = {
      {"offset 1 -6\nscale level\npoint -90.5 500", 6, "Level must be between -90 and 90."},
      {"offset 1 -6\nscale level\npoint 90.5 500", 6, "Level must be between -90 and 90."},
      {"offset 1 -6\nscale level\npoint -12 500\npoint 95 600", 7,
       "Level must be between -90 and 90."},
      {"offset 1 -6 0.5\nscale phase\npoint 1 500", 6, "Phase must be >= than 0.0 and < 1.0 ."},
      {"offset 1 -6 0.5\nscale phase\npoint -0.01 500", 6, "Phase must be >= than 0.0 and < 1.0 ."},
      {"offset 1 -6 0.5\nscale phase\npoint x 500", 6, "Value bad number."},
      {"offset 1 -6\nscale level\npoint -3 500\nscale phase\npoint 1.5 500", 8,
       "Phase must be >= than 0.0 and < 1.0 ."},
      // p1 of every type: 0..10
      {"filter cos 1 -12 2\nscale p1\npoint 10.5 500", 6, "P1 must be between 0 and 10."},
      {"filter cos 1 -12 2\nscale p1\npoint -0.5 500", 6, "P1 must be between 0 and 10."},
      {"filter highpass 1 -6\nscale p1\npoint -1 500", 6, "P1 must be between 0 and 10."},
      {"filter lowpass_f 1 -6\nscale p1\npoint 11 500", 6, "P1 must be between 0 and 10."},
      {"filter band 0.5 1.2 -12 6\nscale p1\npoint 11 500", 6, "P1 must be between 0 and 10."},
      // p2, by filter type
      {"filter cos 1 -12 2\nscale p2\npoint 90.5 500", 6, "P2 must be between -90 and 90."},
      {"filter triangle 1 -12 2\nscale p2\npoint -91 500", 6, "P2 must be between -90 and 90."},
      {"filter highshelf 0.5 -12 -6\nscale p2\npoint 91 500", 6, "P2 must be between -90 and 90."},
      {"filter lowshelf 1 -12 -6\nscale p2\npoint -90.5 500", 6, "P2 must be between -90 and 90."},
      {"filter highpass 1 -6\nscale p2\npoint 0 500", 6, "P2 may not be 0.0 ."},
      {"filter lowpass 1 -6\nscale p2\npoint 0.0 500", 6, "P2 may not be 0.0 ."},
      {"filter lowpass_f 1 -6\nscale p2\npoint -0 500", 6, "P2 may not be 0.0 ."},
      {"filter band 0.5 1.2 -12 6\nscale p2\npoint 10.5 500", 6, "P2 not between 0.0 and 10.0 ."},
      {"filter band 0.5 1.2 -12 6\nscale p2\npoint -1 500", 6, "P2 not between 0.0 and 10.0 ."},
      // p3, by filter type; a peak's width must stay above 0
      {"filter cos 1 -12 2\nscale p3\npoint 0 500", 6, "P3 must be > 0 and <= 10."},
      {"filter cos 0 -12 0\nscale p3\npoint 0 500", 6, "P3 must be > 0 and <= 10."},
      {"filter cos 1 -12 2\nscale p3\npoint 10.5 500", 6, "P3 must be > 0 and <= 10."},
      {"filter triangle 1 -12 2\nscale p3\npoint -1 500", 6, "P3 must be > 0 and <= 10."},
      {"filter highshelf 0.5 -12 -6\nscale p3\npoint 0 500", 6, "P3 may not be 0.0 ."},
      {"filter lowshelf 1 -12 -6\nscale p3\npoint -0 500", 6, "P3 may not be 0.0 ."},
      {"filter band 0.5 1.2 -12 6\nscale p3\npoint 91 500", 6,
       "P3 must be between -90.0 and 90.0 ."},
      {"filter band 0.5 1.2 -12 6\nscale p3\npoint -90.5 500", 6,
       "P3 must be between -90.0 and 90.0 ."},
      // p4
      {"filter band 0.5 1.2 -12 6\nscale p4\npoint 0 500", 6, "P4 may not be 0.0 ."},
      {"filter band 0.5 1.2 -12 6\nscale p4\npoint 3 500\npoint 0 600", 7, "P4 may not be 0.0 ."},
  };
  for (const refused_statements& c : cases) expect_refused(c);
}

// Accepted scales: the value on the statement holds at note 60, the
// points above it; the harmonics of the sample on note 72 show what the
// scale makes of them there.
TEST(ScaleAndPoint, AcceptedLines) {
  // Each case's value at note 72 can be checked by hand. Take the offset at 1000 Hz: note 72 lies
  // 0.51695 of the way from 261.6256 to 1000 Hz in octaves, so -6 + (-12 + 6) × 0.51695 = -9.1017.
  // The phase case at 1000 Hz gives 0.5 - 0.25 × 0.51695 = 0.370763. The first offset case gives
  // -90 + 180 × 0.517 ≈ 3.05, and the 300-to-600 case gives 0.999 × 0.8026 ≈ 0.8017. Outside the
  // scaled offset's own harmonic every level stays 0.
  const accepted_case cases[] = {
      // offsets
      // Note 72 lies 0.517 of the way from 261.63 to 1000 Hz, counted in
      // octaves: 0.517 of the way from -90 to 90 dB.
      {"offset 1 -6\nscale level\npoint -90 261.63\npoint 90 1000",
       {"  Offset:  harmonic 0001 level -6   phase 0   ",
        "    Scale:  level value -90  frequency 261.63",
        "    Scale:  level value 90   frequency 1000"},
       {"    Harmonic Number 0001  Level    3.04983  Phase          0",
        "    Harmonic Number 0002  Level          0  Phase          0",
        "    Harmonic Number 0003  Level          0  Phase          0"}, nullptr},
      // A point at the statement's own value changes nothing.
      {"offset 1 -6\nscale level\npoint -6 500",
       {"  Offset:  harmonic 0001 level -6   phase 0   ",
        "    Scale:  level value -6   frequency 500 "},
       {"    Harmonic Number 0001  Level         -6  Phase          0",
        "    Harmonic Number 0002  Level          0  Phase          0",
        "    Harmonic Number 0003  Level          0  Phase          0"}, "offset 1 -6"},
      {"offset 1 -6\nscale level\npoint -6 300\npoint -6 20000\npoint -6 1e9",
       {"  Offset:  harmonic 0001 level -6   phase 0   ",
        "    Scale:  level value -6   frequency 300 ",
        "    Scale:  level value -6   frequency 20000",
        "    Scale:  level value -6   frequency 1e+09"},
       {"    Harmonic Number 0001  Level         -6  Phase          0",
        "    Harmonic Number 0002  Level          0  Phase          0",
        "    Harmonic Number 0003  Level          0  Phase          0"}, "offset 1 -6"},
      // Note 72 lies 0.803 of the octave from 300 to 600 Hz.
      {"offset 2 0 0.5\nscale phase\npoint 0 300\npoint 0.999 600",
       {"  Offset:  harmonic 0002 level 0    phase 0.5 ",
        "    Scale:  phase value 0    frequency 300 ",
        "    Scale:  phase value 0.999 frequency 600 "},
       {"    Harmonic Number 0001  Level          0  Phase          0",
        "    Harmonic Number 0002  Level          0  Phase   0.801738",
        "    Harmonic Number 0003  Level          0  Phase          0"}, nullptr},
      {"offset 2 0 0.5\nscale phase\npoint 0.5 300",
       {"  Offset:  harmonic 0002 level 0    phase 0.5 ",
        "    Scale:  phase value 0.5  frequency 300 "},
       {"    Harmonic Number 0001  Level          0  Phase          0",
        "    Harmonic Number 0002  Level          0  Phase        0.5",
        "    Harmonic Number 0003  Level          0  Phase          0"}, "offset 2 0 0.5"},
      // Above its last point a scale holds that point's value.
      {"offset 2 -6 0.5\nscale level\npoint -12 400\nscale phase\npoint 0.25 400",
       {"  Offset:  harmonic 0002 level -6   phase 0.5 ",
        "    Scale:  level value -12  frequency 400 ",
        "    Scale:  phase value 0.25 frequency 400 "},
       {"    Harmonic Number 0001  Level          0  Phase          0",
        "    Harmonic Number 0002  Level        -12  Phase       0.25",
        "    Harmonic Number 0003  Level          0  Phase          0"}, nullptr},
      // A new scale's first point is measured from the low note again; the
      // listing gives the level's scale before the phase's.
      {"offset 2 -6 0.5\nscale phase\npoint 0.25 1000\nscale level\npoint -12 300",
       {"  Offset:  harmonic 0002 level -6   phase 0.5 ",
        "    Scale:  level value -12  frequency 300 ",
        "    Scale:  phase value 0.25 frequency 1000"},
       {"    Harmonic Number 0001  Level          0  Phase          0",
        "    Harmonic Number 0002  Level        -12  Phase   0.370763",
        "    Harmonic Number 0003  Level          0  Phase          0"}, nullptr},
      {"offset 1 -6\nscale level\npoint -12 1000\noffset 2 -6\nscale level\npoint -12 300",
       {"  Offset:  harmonic 0001 level -6   phase 0   ",
        "    Scale:  level value -12  frequency 1000",
        "  Offset:  harmonic 0002 level -6   phase 0   ",
        "    Scale:  level value -12  frequency 300 "},
       {"    Harmonic Number 0001  Level    -9.1017  Phase          0",
        "    Harmonic Number 0002  Level        -12  Phase          0",
        "    Harmonic Number 0003  Level          0  Phase          0"}, nullptr},
      // filters, every parameter a type has
      {"filter cos 1 -12 2\nscale p1\npoint 0 400\npoint 10 20000",
       {"  Filter:  type 0 p1 1    p2 -12  p3 2    p4 0   ",
        "    Scale:  p1 value 0    frequency 400 ",
        "    Scale:  p1 value 10   frequency 20000"},
       {"    Harmonic Number 0001  Level    -2.6808  Phase          0",
        "    Harmonic Number 0002  Level    -9.3192  Phase          0",
        "    Harmonic Number 0003  Level  -0.303236  Phase          0"}, nullptr},
      {"filter cos 1 -12 2\nscale p2\npoint -90 400",
       {"  Filter:  type 0 p1 1    p2 -12  p3 2    p4 0   ",
        "    Scale:  p2 value -90  frequency 400 "},
       {"    Harmonic Number 0001  Level          0  Phase          0",
        "    Harmonic Number 0003  Level   -33.1308  Phase          0"}, nullptr},
      {"filter cos 1 -12 2\nscale p2\npoint 90 400",
       {"  Filter:  type 0 p1 1    p2 -12  p3 2    p4 0   ",
        "    Scale:  p2 value 90   frequency 400 "},
       {"    Harmonic Number 0001  Level          0  Phase          0",
        "    Harmonic Number 0002  Level         90  Phase          0",
        "    Harmonic Number 0003  Level    33.1308  Phase          0"}, nullptr},
      {"filter cos 1 -12 2\nscale p3\npoint 10 400",
       {"  Filter:  type 0 p1 1    p2 -12  p3 2    p4 0   ",
        "    Scale:  p3 value 10   frequency 400 "},
       {"    Harmonic Number 0001  Level   -10.8541  Phase          0",
        "    Harmonic Number 0002  Level        -12  Phase          0",
        "    Harmonic Number 0003  Level   -11.5993  Phase          0"}, nullptr},
      {"filter cos 1 -12 2\nscale p3\npoint 0.001 400",
       {"  Filter:  type 0 p1 1    p2 -12  p3 2    p4 0   ",
        "    Scale:  p3 value 0.001 frequency 400 "},
       {"    Harmonic Number 0001  Level          0  Phase          0",
        "    Harmonic Number 0002  Level        -12  Phase          0",
        "    Harmonic Number 0003  Level          0  Phase          0"}, nullptr},
      {"filter cos 1 -12 2\nscale p1\npoint 1 400\nscale p2\npoint -12 400\nscale p3\n"
       "point 2 400",
       {"  Filter:  type 0 p1 1    p2 -12  p3 2    p4 0   ",
        "    Scale:  p1 value 1    frequency 400 ",
        "    Scale:  p2 value -12  frequency 400 ",
        "    Scale:  p3 value 2    frequency 400 "},
       {"    Harmonic Number 0001  Level          0  Phase          0",
        "    Harmonic Number 0002  Level        -12  Phase          0",
        "    Harmonic Number 0003  Level   -4.41744  Phase          0"}, "filter cos 1 -12 2"},
      {"filter triangle 1 -12 2\nscale p3\npoint 10 400",
       {"  Filter:  type 1 p1 1    p2 -12  p3 2    p4 0   ",
        "    Scale:  p3 value 10   frequency 400 "},
       {"    Harmonic Number 0001  Level       -9.6  Phase          0",
        "    Harmonic Number 0002  Level        -12  Phase          0",
        "    Harmonic Number 0003  Level   -10.5961  Phase          0"}, nullptr},
      {"filter highpass 1 -5\nscale p1\npoint 10 400",
       {"  Filter:  type 2 p1 1    p2 -5   p3 0    p4 0   ",
        "    Scale:  p1 value 10   frequency 400 "},
       {"    Harmonic Number 0001  Level        -50  Phase          0",
        "    Harmonic Number 0002  Level        -45  Phase          0",
        "    Harmonic Number 0003  Level   -42.0752  Phase          0"}, nullptr},
      {"filter highpass 1 -6\nscale p2\npoint -1e6 400",
       {"  Filter:  type 2 p1 1    p2 -6   p3 0    p4 0   ",
        "    Scale:  p2 value -1000000 frequency 400 "},
       {"    Harmonic Number 0002  Level          0  Phase          0",
        "    Harmonic Number 0003  Level          0  Phase          0"}, nullptr},
      {"filter lowpass 1 -6\nscale p2\npoint 6 400",
       {"  Filter:  type 3 p1 1    p2 -6   p3 0    p4 0   ",
        "    Scale:  p2 value 6    frequency 400 "},
       {"    Harmonic Number 0001  Level          0  Phase          0",
        "    Harmonic Number 0002  Level          0  Phase          0",
        "    Harmonic Number 0003  Level    3.50978  Phase          0"}, nullptr},
      {"filter lowpass_f 1 -6\nscale p1\npoint 3 400",
       {"  Filter:  type 4 p1 1    p2 -6   p3 0    p4 0   ",
        "    Scale:  p1 value 3    frequency 400 "},
       plain_harmonics, nullptr},
      {"filter lowpass_f 1 -6\nscale p2\npoint -1 400",
       {"  Filter:  type 4 p1 1    p2 -6   p3 0    p4 0   ",
        "    Scale:  p2 value -1   frequency 400 "},
       {"    Harmonic Number 0001  Level          0  Phase          0",
        "    Harmonic Number 0002  Level         -1  Phase          0",
        "    Harmonic Number 0003  Level         -2  Phase          0"}, nullptr},
      {"filter highshelf 0.5 -12 -6\nscale p3\npoint -90 400",
       {"  Filter:  type 5 p1 0.5  p2 -12  p3 -6   p4 0   ",
        "    Scale:  p3 value -90  frequency 400 "},
       {"    Harmonic Number 0001  Level          0  Phase          0",
        "    Harmonic Number 0002  Level        -12  Phase          0",
        "    Harmonic Number 0003  Level        -12  Phase          0"}, nullptr},
      {"filter highshelf 0.5 -12 -6\nscale p2\npoint 0 400",
       {"  Filter:  type 5 p1 0.5  p2 -12  p3 -6   p4 0   ",
        "    Scale:  p2 value 0    frequency 400 "},
       plain_harmonics, nullptr},
      {"filter lowshelf 1 -12 -6\nscale p3\npoint -0.5 400",
       {"  Filter:  type 6 p1 1    p2 -12  p3 -6   p4 0   ",
        "    Scale:  p3 value -0.5 frequency 400 "},
       {"    Harmonic Number 0001  Level       -0.5  Phase          0",
        "    Harmonic Number 0002  Level          0  Phase          0",
        "    Harmonic Number 0003  Level          0  Phase          0"}, nullptr},
      {"filter band 0.5 1.2 -12 6\nscale p1\npoint 0 400\nscale p2\npoint 10 400\n"
       "scale p3\npoint 90 400\nscale p4\npoint -1 400",
       {"  Filter:  type 7 p1 0.5  p2 1.2  p3 -12  p4 6   ",
        "    Scale:  p1 value 0    frequency 400 ",
        "    Scale:  p2 value 10   frequency 400 ",
        "    Scale:  p3 value 90   frequency 400 ",
        "    Scale:  p4 value -1   frequency 400 "},
       {"    Harmonic Number 0001  Level         90  Phase          0",
        "    Harmonic Number 0002  Level         90  Phase          0",
        "    Harmonic Number 0003  Level         90  Phase          0"}, nullptr},
      {"filter band 0.5 1.2 -12 6\nscale p3\npoint 90 400",
       {"  Filter:  type 7 p1 0.5  p2 1.2  p3 -12  p4 6   ",
        "    Scale:  p3 value 90   frequency 400 "},
       {"    Harmonic Number 0001  Level         87  Phase          0",
        "    Harmonic Number 0002  Level         90  Phase          0",
        "    Harmonic Number 0003  Level    87.6902  Phase          0"}, nullptr},
      {"filter band 0.5 1.2 -12 6\nscale p4\npoint 1e6 400",
       {"  Filter:  type 7 p1 0.5  p2 1.2  p3 -12  p4 6   ",
        "    Scale:  p4 value 1000000 frequency 400 "},
       {"    Harmonic Number 0001  Level          0  Phase          0",
        "    Harmonic Number 0002  Level        -12  Phase          0",
        "    Harmonic Number 0003  Level          0  Phase          0"}, nullptr},
  };
  // All these cases read the sample on note 72, where the points take effect.
  for (const accepted_case& c : cases) expect_accepted(c, sample_on_note_72);
}

TEST(ScaleAndPoint, AcceptedButTheWaveStops) {
  // Each case passes the point check, but the filter built from the scaled values is refused while
  // the sample on note 72 is expanded. In the last case p2 at note 72 lies between 1.2 at note 60
  // and 0 at 600 Hz: 1.2 × (1 - 1/log2(600/261.6256)) ≈ 0.2, which is below p1's 0.5.
  const stopped_statements cases[] = {
      // At -90 dB in and near the band nothing of the sample on note 72 is left.
      {"filter band 0.5 1.2 -12 6\nscale p3\npoint -90 400", "Sample with no harmonics."},
      // Points do not apply the shelf sign rule nor compare a band's
      // edges: the expansion stops at the sample on note 72.
      {"filter highshelf 0.5 -12 -6\nscale p3\npoint 6 400",
       "High shelf gain and slope have different signs, scaling?"},
      {"filter lowshelf 1 -12 -6\nscale p2\npoint 12 400",
       "Low shelf gain and slope have different signs, scaling?"},
      {"filter band 0.5 1.2 -12 6\nscale p1\npoint 5 400",
       "Freq1 > freq2 in band filter, scaling?"},
      {"filter band 0.5 1.2 -12 6\nscale p2\npoint 0 600",
       "Freq1 > freq2 in band filter, scaling?"},
  };
  for (const stopped_statements& c : cases) expect_stopped(c, two_sample_voice);
}

// ---------------------------------------------------------------- gpoint

TEST(GpointStatement, OnlyUnderAGraph) {
  // Whether the current filter or formant is a graph is checked before anything else on the line,
  // so the arguments never matter here. A graph only allows points until the next filter or
  // formant statement.
  const refused_statements cases[] = {
      {"filter cos 1 -12 2\ngpoint", 5, "gpoint only allowed for graph filter/formant."},
      {"filter cos 1 -12 2\ngpoint 1 -6", 5, "gpoint only allowed for graph filter/formant."},
      {"filter highpass 1 -6\ngpoint 1 2 3 4", 5, "gpoint only allowed for graph filter/formant."},
      {"filter band 0.5 1.2 -12 6\ngpoint x", 5, "gpoint only allowed for graph filter/formant."},
      {"formant cos 1000 -12 1\ngpoint 100 -6", 5, "gpoint only allowed for graph filter/formant."},
      {"formant lowpass 1000 -6\ngpoint", 5, "gpoint only allowed for graph filter/formant."},
      {"filter graph\ngpoint 1 -6\nfilter cos 1 -12 2\ngpoint 2 -6", 7,
       "gpoint only allowed for graph filter/formant."},
      {"formant graph\ngpoint 100 -6\nformant band 100 200 -6 6\ngpoint 300 -6", 7,
       "gpoint only allowed for graph filter/formant."},
  };
  for (const refused_statements& c : cases) expect_refused(c);
}

// Under a filter a graph point's frequency is in octaves above the
// fundamental, 0..11; under a formant it is in Hz, 0..40000.
TEST(GpointStatement, RefusedInCheckOrder) {
  // The checks run in this order: count, frequency parse, frequency range, gain parse, gain range,
  // then order. "gpoint 11.5 x" therefore fails on its range and never reaches the gain. 11.5 is a
  // valid formant frequency, so under a formant it fails only because it is not above 1000, and
  // equal frequencies are refused there too.
  const refused_statements cases[] = {
      {"filter graph\ngpoint", 5, "Incorrect number of arguments."},
      {"filter graph\ngpoint 1", 5, "Incorrect number of arguments."},
      {"filter graph\ngpoint 1 -6 0", 5, "Incorrect number of arguments."},
      {"filter graph\ngpoint x -6", 5, "Frequency bad number."},
      {"filter graph\ngpoint x x", 5, "Frequency bad number."},
      {"filter graph\ngpoint 1e999 0", 5, "Frequency bad number."},
      {"filter graph\ngpoint 11.5 -6", 5, "Frequency (octave) not between 0 and 11."},
      {"filter graph\ngpoint 11.001 -6", 5, "Frequency (octave) not between 0 and 11."},
      {"filter graph\ngpoint -0.5 -6", 5, "Frequency (octave) not between 0 and 11."},
      {"filter graph\ngpoint 100 -6", 5, "Frequency (octave) not between 0 and 11."},
      {"filter graph\ngpoint 50000 -6", 5, "Frequency (octave) not between 0 and 11."},
      {"filter graph\ngpoint 11.5 x", 5, "Frequency (octave) not between 0 and 11."},
      {"filter graph\ngpoint 1 x", 5, "Gain bad number."},
      {"filter graph\ngpoint 1 -90.5", 5, "Gain not between -90 and 90."},
      {"filter graph\ngpoint 1 91", 5, "Gain not between -90 and 90."},
      {"filter graph\ngpoint 1 -6\ngpoint 1 -3", 6, "Frequencies must be increasing."},
      {"filter graph\ngpoint 2 -6\ngpoint 1 -3", 6, "Frequencies must be increasing."},
      {"filter graph\ngpoint 1 -6\ngpoint 2 -6\ngpoint 1.5 -6", 7,
       "Frequencies must be increasing."},
      // Each point is checked on its own before it is compared with the last.
      {"filter graph\ngpoint 2 -6\ngpoint 1 95", 6, "Gain not between -90 and 90."},
      {"filter graph\ngpoint 2 -6\ngpoint 1 x", 6, "Gain bad number."},
      {"filter graph\ngpoint 2 -6\ngpoint 12 -3", 6, "Frequency (octave) not between 0 and 11."},
      {"formant graph\ngpoint", 5, "Incorrect number of arguments."},
      {"formant graph\ngpoint 100 -6 0", 5, "Incorrect number of arguments."},
      {"formant graph\ngpoint x -6", 5, "Frequency bad number."},
      {"formant graph\ngpoint 40000.5 -6", 5, "Frequency not between 0 and 40000."},
      {"formant graph\ngpoint -1 -6", 5, "Frequency not between 0 and 40000."},
      {"formant graph\ngpoint 1e5 x", 5, "Frequency not between 0 and 40000."},
      {"formant graph\ngpoint 100 x", 5, "Gain bad number."},
      {"formant graph\ngpoint 100 -91", 5, "Gain not between -90 and 90."},
      {"formant graph\ngpoint 100 -6\ngpoint 100 -6", 6, "Frequencies must be increasing."},
      {"formant graph\ngpoint 100 -6\ngpoint 1000 -6\ngpoint 11.5 -6", 7,
       "Frequencies must be increasing."},
  };
  for (const refused_statements& c : cases) expect_refused(c);
}

// Accepted graphs: the harmonics of the sample on note 60, at 261.6,
// 523.3 and 784.9 Hz, show the curve each makes.
TEST(GpointStatement, AcceptedLines) {
  // The filter graphs interpolate in octaves above the fundamental. With points at 0 and 11,
  // harmonic 2 gets -12/11 = -1.09091 and harmonic 3 gets 1.585 × -12/11 = -1.72905. With points
  // at 1 and 2, harmonic 3 gets -90 + 180 × 0.585 = 15.2933, and harmonics 1 and 2, held at -90,
  // drop out of the listing. In the four-point case, harmonic 3 gets -12 - 78 × 0.585/10 =
  // -16.5627.
  const accepted_case cases[] = {
      {"filter graph\ngpoint 0 0\ngpoint 11 -12",
       {"  Filter:  type 8 p1 0    p2 0    p3 0    p4 0   ",
        "Graph point:  frequency 0      gain 0   ",
        "Graph point:  frequency 11     gain -12 "},
       {"    Harmonic Number 0001  Level          0  Phase          0",
        "    Harmonic Number 0002  Level   -1.09091  Phase          0",
        "    Harmonic Number 0003  Level   -1.72905  Phase          0"}, nullptr},
      {"filter graph\ngpoint 1 -90\ngpoint 2 90",
       {"  Filter:  type 8 p1 0    p2 0    p3 0    p4 0   ",
        "Graph point:  frequency 1      gain -90 ",
        "Graph point:  frequency 2      gain 90  "},
       {"    Harmonic Number 0003  Level    15.2933  Phase          0"}, nullptr},
      {"filter graph\ngpoint 0 0\ngpoint 0.5 -6\ngpoint 1 -12\ngpoint 11 -90",
       {"  Filter:  type 8 p1 0    p2 0    p3 0    p4 0   ",
        "Graph point:  frequency 0      gain 0   ",
        "Graph point:  frequency 0.5    gain -6  ",
        "Graph point:  frequency 1      gain -12 ",
        "Graph point:  frequency 11     gain -90 "},
       {"    Harmonic Number 0001  Level          0  Phase          0",
        "    Harmonic Number 0002  Level        -12  Phase          0",
        "    Harmonic Number 0003  Level   -16.5627  Phase          0"}, nullptr},
      // A formant's points are in Hz, straight lines between them in octaves.
      {"formant graph\ngpoint 11.5 0\ngpoint 100 0\ngpoint 1000 -12",
       {"  Formant:  type 8 p1 0    p2 0    p3 0    p4 0   ",
        "Graph point:  frequency 11.5   gain 0   ",
        "Graph point:  frequency 100    gain 0   ",
        "Graph point:  frequency 1000   gain -12 "},
       {"    Harmonic Number 0001  Level   -5.01216  Phase          0",
        "    Harmonic Number 0002  Level   -8.62452  Phase          0",
        "    Harmonic Number 0003  Level   -10.7376  Phase          0"}, nullptr},
      {"formant graph\ngpoint 500 -90\ngpoint 1000 90",
       {"  Formant:  type 8 p1 0    p2 0    p3 0    p4 0   ",
        "Graph point:  frequency 500    gain -90 ",
        "Graph point:  frequency 1000   gain 90  "},
       {"    Harmonic Number 0003  Level    27.0968  Phase          0"}, nullptr},
      {"formant graph\ngpoint 20 0\ngpoint 40000 0",
       {"  Formant:  type 8 p1 0    p2 0    p3 0    p4 0   ",
        "Graph point:  frequency 20     gain 0   ",
        "Graph point:  frequency 40000  gain 0   "},
       plain_harmonics, "formant graph"},
      {"formant graph\ngpoint 0 0",
       {"  Formant:  type 8 p1 0    p2 0    p3 0    p4 0   ",
        "Graph point:  frequency 0      gain 0   "},
       plain_harmonics, "formant graph"},
      // Each graph has a list of its own: its first point may lie below
      // the last point of the graph before.
      {"filter graph\ngpoint 5 -6\nfilter graph\ngpoint 1 -6\ngpoint 2 0",
       {"  Filter:  type 8 p1 0    p2 0    p3 0    p4 0   ",
        "Graph point:  frequency 5      gain -6  ",
        "  Filter:  type 8 p1 0    p2 0    p3 0    p4 0   ",
        "Graph point:  frequency 1      gain -6  ",
        "Graph point:  frequency 2      gain 0   "},
       {"    Harmonic Number 0001  Level        -12  Phase          0",
        "    Harmonic Number 0002  Level        -12  Phase          0",
        "    Harmonic Number 0003  Level   -8.49022  Phase          0"}, nullptr},
      {"filter graph\ngpoint 10 -6\nformant graph\ngpoint 1 0\ngpoint 400 -12",
       {"  Filter:  type 8 p1 0    p2 0    p3 0    p4 0   ",
        "Graph point:  frequency 10     gain -6  ",
        "  Formant:  type 8 p1 0    p2 0    p3 0    p4 0   ",
        "Graph point:  frequency 1      gain 0   ",
        "Graph point:  frequency 400    gain -12 "},
       {"    Harmonic Number 0001  Level   -17.1497  Phase          0",
        "    Harmonic Number 0002  Level        -18  Phase          0",
        "    Harmonic Number 0003  Level        -18  Phase          0"}, nullptr},
      {"formant graph\ngpoint 5000 -6\nformant graph\ngpoint 100 0\ngpoint 400 -12",
       {"  Formant:  type 8 p1 0    p2 0    p3 0    p4 0   ",
        "Graph point:  frequency 5000   gain -6  ",
        "  Formant:  type 8 p1 0    p2 0    p3 0    p4 0   ",
        "Graph point:  frequency 100    gain 0   ",
        "Graph point:  frequency 400    gain -12 "},
       {"    Harmonic Number 0001  Level    -14.325  Phase          0",
        "    Harmonic Number 0002  Level        -18  Phase          0",
        "    Harmonic Number 0003  Level        -18  Phase          0"}, nullptr},
  };
  // The graphs are read on the sample on note 60, whose harmonics lie at 261.6, 523.3 and 784.9
  // Hz.
  for (const accepted_case& c : cases) expect_accepted(c, sample_on_note_60);
}

}  // namespace scale_statements_test
