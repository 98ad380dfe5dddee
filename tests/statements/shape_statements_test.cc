// "filter" and "formant": the parameter matrix of every shape type, the
// order in which words are examined, and how an accepted shape was read
// and what it does to a small wave set, from the debug listing.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "support/run_kalvox.h"
#include "statements/wave_set_cases.h"

using namespace kalvox_test;

namespace shape_statements_test {

// Builds the whole description around the statements: two fixed header lines, the shared voice and
// wave-set lines, the statements, then the split. With empty statements it gives the plain run
// that every accepted case is measured against.
run_result run_with_debug(const std::string& statements) {
  // The newline after the statements lets the split start on its own line, since no case ends its
  // statements with one; with empty statements it adds an empty line instead.
  return run_description("file bank\noption debug\n" + voice_and_set + statements + "\n" +
                         one_split);
}

// An accepted shape, as the debug listing shows it read and applied.
struct accepted_case {
  // One or more statement lines joined by newlines; the text also labels every failure of the
  // case.
  const char* statements;
  // One record per statement, in order: the type code and all four parameters, with unused ones
  // printed as 0, so a graph shows 0 for every parameter.
  dump_lines dump;       // the statements' records in the wave-set listing
  // Untouched harmonics show level 0 and phase 0; a harmonic the shapes remove is left out of the
  // list, as with the steep highpass and lowpass_f cases below.
  dump_lines harmonics;  // the sample's harmonics, the shapes applied
  // Use same when the shapes leave every harmonic level unchanged, and differs otherwise.
  effect on_bank;        // against the same wave set without the statements
};

// Runs the case once, then checks in turn that the run completed, that the dump shows the case's
// records with the shared split, that the harmonic levels match and that the bank equals or
// differs from the plain bank.
void expect_accepted(const accepted_case& c, const run_result& plain) {
  // All cases share one loop, so the statement text is what tells a failing case apart.
  SCOPED_TRACE(c.statements);
  run_result r = run_with_debug(c.statements);
  // Uses the same arguments as the check on the plain run, so an accepted shape must not change
  // what expect_complete measures.
  expect_complete(r, 1, 1, one_sample_bytes);
  // Each case supplies only its own records; the split's dump is the same for every case.
  expect_wave_set_dump(r, c.dump, one_split_dump);
  // A case that expects plain_harmonics thus shows its shapes left every level where it was, which
  // must agree with its effect::same.
  EXPECT_EQ(harmonics_of(r.log, 1), c.harmonics);
  // The plain run is built once per test and passed in, so every case is compared with the same
  // bank.
  expect_effect(r, plain, c.on_bank);
}

// ---------------------------------------------------------------- filter

TEST(FilterStatement, TypeAndWordCount) {
  const refused_statements cases[] = {
      {"filter", 4, "Incorrect number of arguments."},
      {"filter sine 1 -12 2", 4, "Unknown filter type."},
      {"filter Cos 1 -12 2", 4, "Unknown filter type."},
      {"filter lowpass_F 1 -6", 4, "Unknown filter type."},
      {"filter low 1 -6", 4, "Unknown filter type."},
      {"filter graph: ", 4, "Unknown filter type."},
      {"filter graph 1", 4, "Too many arguments for this type."},
      {"filter graph x y z w", 4, "Too many arguments for this type."},
      // A type that needs a word it lacks is told so only once the words
      // before it have passed.
      {"filter cos", 4, "Incorrect number of arguments."},
      {"filter cos 1", 4, "Incorrect number of arguments."},
      {"filter cos 1 -12", 4, "Incorrect number of arguments."},
      {"filter triangle 1 -12", 4, "Incorrect number of arguments."},
      {"filter highpass", 4, "Incorrect number of arguments."},
      {"filter highpass 1", 4, "Incorrect number of arguments."},
      {"filter lowpass 1", 4, "Incorrect number of arguments."},
      {"filter lowpass_f 4", 4, "Incorrect number of arguments."},
      {"filter highshelf 1 -12", 4, "Incorrect number of arguments."},
      {"filter lowshelf 1", 4, "Incorrect number of arguments."},
      {"filter band 1", 4, "Incorrect number of arguments."},
      {"filter band 1 2", 4, "Incorrect number of arguments."},
      {"filter band 1 2 -12", 4, "Incorrect number of arguments."},
      // A word too many is told only once the words before it have passed.
      {"filter cos 1 -12 2 3", 4, "Too many arguments for this type."},
      {"filter cos 1 -12 2 x y z", 4, "Too many arguments for this type."},
      {"filter triangle 1 -12 2 0", 4, "Too many arguments for this type."},
      {"filter highpass 1 -6 3", 4, "Too many arguments for this type."},
      {"filter highpass 1 -6 #", 4, "Too many arguments for this type."},
      {"filter lowpass 1 -6 x", 4, "Too many arguments for this type."},
      {"filter lowpass_f 4 -6 1 1", 4, "Too many arguments for this type."},
      {"filter highshelf 1 -12 -6 1", 4, "Too many arguments for this type."},
      {"filter lowshelf 1 -12 -6 x", 4, "Too many arguments for this type."},
      {"filter cos 11 -12 2 3", 4, "P1 not between 0.0 and 10.0 ."},
      {"filter highpass x -6 3", 4, "P1, bad number."},
      {"filter highpass 1 x 3", 4, "P2 bad number."},
      {"filter highpass 1 0 3", 4, "P2 may not be 0.0 ."},
      {"filter cos 1 -12 x 3", 4, "P3 bad number."},
      {"filter highshelf 1 12 -6 1", 4, "p2 and p3 must have same sign."},
      {"filter band 1 2 -12 0 1", 4, "P4 may not be 0.0 ."},
      // In other places of the wave set.
      {"offset 1 -6\nfilter graph 1", 5, "Too many arguments for this type."},
      {"offset 1 -6\nscale level\npoint -3 500\nfilter lowpass 1", 7,
       "Incorrect number of arguments."},
      {"filter graph\ngpoint 1 -6\nfilter band 1 2", 6, "Incorrect number of arguments."},
      {"filter cos 1 -12 2\nscale p1\npoint 2 500\nfilter Band", 7, "Unknown filter type."},
  };
  for (const refused_statements& c : cases) expect_refused(c);
}

// Each word is parsed and then range- or zero-checked before the next word is read, and the word
// count is judged only after the last word a type needs. "filter cos 11" is short of words yet
// reports P1's range, "filter cos x 999" reports the bad number, and "filter lowshelf 1 100 x"
// stops at P2 before reaching the unreadable P3.
TEST(FilterStatement, ParameterChecksInOrder) {
  // Decimal commas, units such as "dB" and overflowing values such as 1e999 are bad numbers. A
  // signed zero counts as zero wherever zero is refused, as "-0", "-0.0" and "0.0e5" show. For a
  // band, P2 is an edge in octaves from 0 to 10 and P3 a gain from -90 to 90. For shelves, the
  // zero check on P3 comes before the sign check, so "highshelf 1 0 0" reports P3.
  const refused_statements cases[] = {
      // p1: octaves above the fundamental, 0..10, for every type that has one.
      {"filter cos x", 4, "P1, bad number."},
      {"filter cos 1,5 -12 2", 4, "P1, bad number."},
      {"filter cos 1e999 -12 2", 4, "P1, bad number."},
      {"filter cos x 999", 4, "P1, bad number."},
      {"filter cos -0.5 -12 2", 4, "P1 not between 0.0 and 10.0 ."},
      {"filter cos 10.001 -12 2", 4, "P1 not between 0.0 and 10.0 ."},
      {"filter cos 11", 4, "P1 not between 0.0 and 10.0 ."},
      {"filter triangle 12 -12 2", 4, "P1 not between 0.0 and 10.0 ."},
      {"filter highpass -1 -6", 4, "P1 not between 0.0 and 10.0 ."},
      {"filter lowpass 10.5 -6", 4, "P1 not between 0.0 and 10.0 ."},
      {"filter lowpass_f 10.5 -6", 4, "P1 not between 0.0 and 10.0 ."},
      {"filter highshelf 11 -12 -6", 4, "P1 not between 0.0 and 10.0 ."},
      {"filter lowshelf -0.1 -12 -6", 4, "P1 not between 0.0 and 10.0 ."},
      {"filter band 10.5 2 -12 6", 4, "P1 not between 0.0 and 10.0 ."},
      {"filter band x 2 -12 6", 4, "P1, bad number."},
      // p2
      {"filter cos 1 x", 4, "P2 bad number."},
      {"filter cos 1 -12dB 2", 4, "P2 bad number."},
      {"filter cos 1 90.5 2", 4, "P2 not between -90.0 and 90.0 ."},
      {"filter cos 1 91", 4, "P2 not between -90.0 and 90.0 ."},
      {"filter triangle 1 -90.5 2", 4, "P2 not between -90.0 and 90.0 ."},
      {"filter highshelf 1 -91 -6", 4, "P2 not between -90.0 and 90.0 ."},
      {"filter lowshelf 1 100 x", 4, "P2 not between -90.0 and 90.0 ."},
      {"filter highpass 1 0", 4, "P2 may not be 0.0 ."},
      {"filter highpass 1 -0", 4, "P2 may not be 0.0 ."},
      {"filter highpass 1 0.0e5", 4, "P2 may not be 0.0 ."},
      {"filter lowpass 1 0", 4, "P2 may not be 0.0 ."},
      {"filter lowpass_f 4 0", 4, "P2 may not be 0.0 ."},
      {"filter lowpass_f 4 x", 4, "P2 bad number."},
      {"filter band 1 x", 4, "P2 bad number."},
      {"filter band 1 10.5 -12 6", 4, "P2 not between 0.0 and 10.0 ."},
      {"filter band 1 -0.5 -12 6", 4, "P2 not between 0.0 and 10.0 ."},
      {"filter band 1 11", 4, "P2 not between 0.0 and 10.0 ."},
      // p3
      {"filter cos 1 -12 x", 4, "P3 bad number."},
      {"filter cos 1 -12 10.5", 4, "P3 not between 0.0 and 10.0 ."},
      {"filter cos 1 -12 -0.1", 4, "P3 not between 0.0 and 10.0 ."},
      {"filter triangle 1 -12 11", 4, "P3 not between 0.0 and 10.0 ."},
      {"filter highshelf 1 -12 x", 4, "P3 bad number."},
      {"filter highshelf 1 -12 0", 4, "P3 may not be 0.0 ."},
      {"filter highshelf 1 0 0", 4, "P3 may not be 0.0 ."},
      {"filter lowshelf 1 6 -0", 4, "P3 may not be 0.0 ."},
      {"filter highshelf 1 -12 6", 4, "p2 and p3 must have same sign."},
      {"filter highshelf 1 12 -6", 4, "p2 and p3 must have same sign."},
      {"filter lowshelf 1 -6 3", 4, "p2 and p3 must have same sign."},
      {"filter lowshelf 1 0.5 -0.001", 4, "p2 and p3 must have same sign."},
      {"filter band 1 2 x 6", 4, "P3 bad number."},
      {"filter band 1 2 -91 6", 4, "P3 not between -90.0 and 90.0 ."},
      {"filter band 1 2 90.5", 4, "P3 not between -90.0 and 90.0 ."},
      // p4
      {"filter band 1 2 -12 x", 4, "P4 bad number."},
      {"filter band 1 2 -12 0", 4, "P4 may not be 0.0 ."},
      {"filter band 1 2 -12 -0.0", 4, "P4 may not be 0.0 ."},
  };
  for (const refused_statements& c : cases) expect_refused(c);
}

// Highpass and lowpass lose P2 dB for each octave a harmonic lies beyond the edge P1. In "highpass
// 0x1p1 -6" the edge sits at harmonic 4. Harmonic 1, two octaves below it, gets -12, and harmonic
// 3, 2 - log2(3) ≈ 0.415 octave below, gets -2.49. Lowpass_f counts in harmonics rather than
// octaves, so "lowpass_f 1 -6" gives -6 to harmonic 2 and -12 to harmonic 3. The slope has no
// bound beside zero, so 1e300 is accepted and echoed as 1e+300.
TEST(FilterStatement, AcceptedLines) {
  // The cos levels agree with P2·(1+cos(π·d/(P3/2)))/2 for a harmonic d octaves from the centre P1
  // and within P3/2 of it. In "cos 1 -12 2", harmonic 3 is log2(3) - 1 ≈ 0.585 octave off:
  // (1+cos(0.585π))/2 ≈ 0.368, and -12·0.368 ≈ -4.417. Triangle falls linearly instead, giving
  // -12·(1 - 0.585) ≈ -4.98. A width of 0 touches nothing, even when the centre lies between
  // harmonics.
  const accepted_case cases[] = {
      {"filter cos 0 90 10",
       {"  Filter:  type 0 p1 0    p2 90   p3 10   p4 0   "},
       {"    Harmonic Number 0001  Level         90  Phase          0",
        "    Harmonic Number 0002  Level    81.4058  Phase          0",
        "    Harmonic Number 0003  Level    69.4701  Phase          0"}, effect::differs},
      {"filter cos 1 -12 2",
       {"  Filter:  type 0 p1 1    p2 -12  p3 2    p4 0   "},
       {"    Harmonic Number 0001  Level          0  Phase          0",
        "    Harmonic Number 0002  Level        -12  Phase          0",
        "    Harmonic Number 0003  Level   -4.41744  Phase          0"}, effect::differs},
      // Width 0, far above.
      {"filter cos 10 -90 0",
       {"  Filter:  type 0 p1 10   p2 -90  p3 0    p4 0   "},
       plain_harmonics, effect::same},
      // Width 0, between harmonics 1 and 2.
      {"filter cos 0.5 -12 0",
       {"  Filter:  type 0 p1 0.5  p2 -12  p3 0    p4 0   "},
       plain_harmonics, effect::same},
      {"filter triangle 1 -12 2",
       {"  Filter:  type 1 p1 1    p2 -12  p3 2    p4 0   "},
       {"    Harmonic Number 0001  Level          0  Phase          0",
        "    Harmonic Number 0002  Level        -12  Phase          0",
        "    Harmonic Number 0003  Level   -4.98045  Phase          0"}, effect::differs},
      {"filter triangle 10 90 0",
       {"  Filter:  type 1 p1 10   p2 90   p3 0    p4 0   "},
       plain_harmonics, effect::same},
      {"filter highpass 1 -6",
       {"  Filter:  type 2 p1 1    p2 -6   p3 0    p4 0   "},
       {"    Harmonic Number 0001  Level         -6  Phase          0",
        "    Harmonic Number 0002  Level          0  Phase          0",
        "    Harmonic Number 0003  Level          0  Phase          0"}, effect::differs},
      // A number in hexadecimal: the edge at 2 octaves.
      {"filter highpass 0x1p1 -6",
       {"  Filter:  type 2 p1 2    p2 -6   p3 0    p4 0   "},
       {"    Harmonic Number 0001  Level        -12  Phase          0",
        "    Harmonic Number 0002  Level         -6  Phase          0",
        "    Harmonic Number 0003  Level   -2.49022  Phase          0"}, effect::differs},
      // No bound on the slope: harmonic 1, half an octave below, is dropped.
      {"filter highpass 0.5 -999999",
       {"  Filter:  type 2 p1 0.5  p2 -999999 p3 0    p4 0   "},
       {"    Harmonic Number 0002  Level          0  Phase          0",
        "    Harmonic Number 0003  Level          0  Phase          0"}, effect::differs},
      {"filter lowpass 0 -6",
       {"  Filter:  type 3 p1 0    p2 -6   p3 0    p4 0   "},
       {"    Harmonic Number 0001  Level          0  Phase          0",
        "    Harmonic Number 0002  Level         -6  Phase          0",
        "    Harmonic Number 0003  Level   -9.50978  Phase          0"}, effect::differs},
      {"filter lowpass 10 1e300",
       {"  Filter:  type 3 p1 10   p2 1e+300 p3 0    p4 0   "},
       plain_harmonics, effect::same},
      // Its edge and slope count harmonics, not octaves.
      {"filter lowpass_f 1 -6",
       {"  Filter:  type 4 p1 1    p2 -6   p3 0    p4 0   "},
       {"    Harmonic Number 0001  Level          0  Phase          0",
        "    Harmonic Number 0002  Level         -6  Phase          0",
        "    Harmonic Number 0003  Level        -12  Phase          0"}, effect::differs},
      {"filter lowpass_f 10 -6",
       {"  Filter:  type 4 p1 10   p2 -6   p3 0    p4 0   "},
       plain_harmonics, effect::same},
      {"filter lowpass_f 0 -30",
       {"  Filter:  type 4 p1 0    p2 -30  p3 0    p4 0   "},
       {"    Harmonic Number 0001  Level        -30  Phase          0",
        "    Harmonic Number 0002  Level        -60  Phase          0"}, effect::differs},
      {"filter highshelf 0.5 -12 -6",
       {"  Filter:  type 5 p1 0.5  p2 -12  p3 -6   p4 0   "},
       {"    Harmonic Number 0001  Level          0  Phase          0",
        "    Harmonic Number 0002  Level         -3  Phase          0",
        "    Harmonic Number 0003  Level   -6.50978  Phase          0"}, effect::differs},
      {"filter highshelf 0 90 90",
       {"  Filter:  type 5 p1 0    p2 90   p3 90   p4 0   "},
       {"    Harmonic Number 0001  Level          0  Phase          0",
        "    Harmonic Number 0002  Level         90  Phase          0",
        "    Harmonic Number 0003  Level         90  Phase          0"}, effect::differs},
      {"filter highshelf 10 -90 -0.5",
       {"  Filter:  type 5 p1 10   p2 -90  p3 -0.5 p4 0   "},
       plain_harmonics, effect::same},
      // A shelf of gain 0 takes a slope of either sign.
      {"filter highshelf 1 0 6",
       {"  Filter:  type 5 p1 1    p2 0    p3 6    p4 0   "},
       plain_harmonics, effect::same},
      {"filter highshelf 1 0 -6",
       {"  Filter:  type 5 p1 1    p2 0    p3 -6   p4 0   "},
       plain_harmonics, effect::same},
      {"filter lowshelf 1 0 3",
       {"  Filter:  type 6 p1 1    p2 0    p3 3    p4 0   "},
       plain_harmonics, effect::same},
      {"filter lowshelf 1 -0 -3",
       {"  Filter:  type 6 p1 1    p2 -0   p3 -3   p4 0   "},
       plain_harmonics, effect::same},
      {"filter lowshelf 1 -12 -6",
       {"  Filter:  type 6 p1 1    p2 -12  p3 -6   p4 0   "},
       {"    Harmonic Number 0001  Level         -6  Phase          0",
        "    Harmonic Number 0002  Level          0  Phase          0",
        "    Harmonic Number 0003  Level          0  Phase          0"}, effect::differs},
      {"filter lowshelf 1 6 3",
       {"  Filter:  type 6 p1 1    p2 6    p3 3    p4 0   "},
       {"    Harmonic Number 0001  Level          3  Phase          0",
        "    Harmonic Number 0002  Level          0  Phase          0",
        "    Harmonic Number 0003  Level          0  Phase          0"}, effect::differs},
      {"filter band 0.5 1.2 -12 6",
       {"  Filter:  type 7 p1 0.5  p2 1.2  p3 -12  p4 6   "},
       {"    Harmonic Number 0001  Level         -9  Phase          0",
        "    Harmonic Number 0002  Level        -12  Phase          0",
        "    Harmonic Number 0003  Level   -9.69022  Phase          0"}, effect::differs},
      // The edges may meet; a negative slope climbs away from the gain
      // outside them, without limit.
      {"filter band 1 1 90 -90",
       {"  Filter:  type 7 p1 1    p2 1    p3 90   p4 -90 "},
       {"    Harmonic Number 0001  Level        180  Phase          0",
        "    Harmonic Number 0002  Level         90  Phase          0",
        "    Harmonic Number 0003  Level    142.647  Phase          0"}, effect::differs},
      {"filter graph",
       {"  Filter:  type 8 p1 0    p2 0    p3 0    p4 0   "},
       plain_harmonics, effect::same},
      // A graph without points leaves the offset as it is.
      {"offset 2 -6\nfilter graph",
       {"  Offset:  harmonic 0002 level -6   phase 0   ",
        "  Filter:  type 8 p1 0    p2 0    p3 0    p4 0   "},
       {"    Harmonic Number 0001  Level          0  Phase          0",
        "    Harmonic Number 0002  Level         -6  Phase          0",
        "    Harmonic Number 0003  Level          0  Phase          0"}, effect::differs},
  };
  // Shelves move P3 dB per octave from the edge and stop at P2. "highshelf 0.5 -12 -6" gives
  // harmonic 2, half an octave past the edge, -3, and harmonic 3, 1.085 octaves past, -6.51. A
  // band holds P3 between its edges and moves P4 dB per octave toward 0 outside them. In "band 0.5
  // 1.2 -12 6", harmonic 1, half an octave below, gets -12 + 3 = -9. With "band 1 1 90 -90" the
  // negative slope lifts harmonic 1 to 180.
  run_result plain = run_with_debug("");
  // The reference run must itself complete, or every same/differs verdict below would compare
  // against a broken bank.
  expect_complete(plain, 1, 1, one_sample_bytes);
  // Every case runs its own description; only the plain result is shared, and it is only read.
  for (const accepted_case& c : cases) expect_accepted(c, plain);
}

// The statement does not compare a band's edges nor what the shapes
// leave of the sample; the expansion does, and stops the wave.
TEST(FilterStatement, AcceptedButTheWaveStops) {
  // These cases carry only a message, because the statement was accepted and the stop comes later.
  // "band 5 2" and "band 10 0" pass since each edge lies within 0..10 on its own, even though the
  // lower edge is above the upper. A slope such as -500, with no bound beside zero, passes the
  // statement too.
  const stopped_statements cases[] = {
      {"filter triangle 0 -90 10", "Sample with no harmonics."},
      {"filter highpass 10 -500", "Sample with no harmonics."},
      {"filter band 0 10 -90 0.001", "Sample with no harmonics."},
      {"filter band 5 2 -12 6", "Freq1 > freq2 in band filter, scaling?"},
      {"filter band 10 0 90 -1", "Freq1 > freq2 in band filter, scaling?"},
  };
  for (const stopped_statements& c : cases) expect_stopped(c);
}

// Filters are appended, not replaced: two of them shape the sample
// differently from either alone, in whichever order they come.
TEST(FilterStatement, EveryFilterOfTheSetApplies) {
  // Both filters use the same edge half an octave above harmonic 1, so each alone changes the
  // sample and the pair changes it further.
  run_result lowpass = run_with_debug("filter lowpass 0.5 -6");
  run_result highpass = run_with_debug("filter highpass 0.5 -6");
  // Statement order is the only difference between both and swapped.
  run_result both = run_with_debug("filter lowpass 0.5 -6\nfilter highpass 0.5 -6");
  run_result swapped = run_with_debug("filter highpass 0.5 -6\nfilter lowpass 0.5 -6");
  // Pointers in an initializer list let one loop check all four runs without copying a run_result.
  for (const run_result* r : {&lowpass, &highpass, &both, &swapped})
    expect_complete(*r, 1, 1, one_sample_bytes);
  EXPECT_FALSE(both.bank == lowpass.bank);
  EXPECT_FALSE(both.bank == highpass.bank);
  // Equal banks for the two orders show the two filters combine the same way whichever is listed
  // first.
  EXPECT_TRUE(both.bank == swapped.bank);
}

// ---------------------------------------------------------------- formant

TEST(FormantStatement, TypeAndWordCount) {
  // The formant types are the filter types without lowpass_f, which is refused as unknown; no
  // formant record carries type 4. Type, word-count and first-failure rules follow the filter's.
  // The mixed cases show that a gpoint after a graph is taken as its own line, so the refused
  // statement after it still reports its own line number.
  const refused_statements cases[] = {
      {"formant", 4, "Incorrect number of arguments."},
      {"formant lowpass_f 1000 -6", 4, "Unknown formant type."},  // filters only
      {"formant Cos 1000 -12 1", 4, "Unknown formant type."},
      {"formant sine 1000 -12 1", 4, "Unknown formant type."},
      {"formant graph 1", 4, "Too many arguments for this type."},
      {"formant graph 100 -6", 4, "Too many arguments for this type."},
      {"formant cos", 4, "Incorrect number of arguments."},
      {"formant cos 1000", 4, "Incorrect number of arguments."},
      {"formant cos 1000 -12", 4, "Incorrect number of arguments."},
      {"formant triangle 1000 -12", 4, "Incorrect number of arguments."},
      {"formant highpass 1000", 4, "Incorrect number of arguments."},
      {"formant lowpass", 4, "Incorrect number of arguments."},
      {"formant highshelf 1000 -12", 4, "Incorrect number of arguments."},
      {"formant lowshelf 1000", 4, "Incorrect number of arguments."},
      {"formant band 1000", 4, "Incorrect number of arguments."},
      {"formant band 1000 2000", 4, "Incorrect number of arguments."},
      {"formant band 1000 2000 -12", 4, "Incorrect number of arguments."},
      {"formant cos 1000 -12 1 5", 4, "Too many arguments for this type."},
      {"formant triangle 1000 -12 1 x", 4, "Too many arguments for this type."},
      {"formant highpass 1000 -6 1", 4, "Too many arguments for this type."},
      {"formant lowpass 1000 -6 1 1", 4, "Too many arguments for this type."},
      {"formant highshelf 1000 -12 -6 1", 4, "Too many arguments for this type."},
      {"formant lowshelf 1000 -12 -6 x", 4, "Too many arguments for this type."},
      {"formant triangle 1000 -91 1 5", 4, "P2 not between -90.0 and 90.0 ."},
      {"formant highpass 1000 0 1", 4, "P2 may not be 0.0 ."},
      {"formant lowpass 0 -6 1", 4, "P1 not between 1.0 and 20,000.0 ."},
      {"formant lowshelf 1000 6 -3 1", 4, "p2 and p3 must have same sign."},
      // In other places of the wave set.
      {"filter lowpass 1 -6\nformant graph 1", 5, "Too many arguments for this type."},
      {"filter graph\ngpoint 1 -6\nformant cos 1000 -12", 6, "Incorrect number of arguments."},
      {"formant graph\ngpoint 100 -6\nformant lowpass_f 1000 -6", 6, "Unknown formant type."},
      {"formant cos 1000 -12 1\nformant band 1000", 5, "Incorrect number of arguments."},
  };
  for (const refused_statements& c : cases) expect_refused(c);
}

// Every check still runs word by word before the count. "formant lowpass 0 -6 1" in the earlier
// test reports P1's range rather than the extra word.
TEST(FormantStatement, ParameterChecksInOrder) {
  // P1 is in Hz for every type, from 1 to 20000, so "1kHz" is a bad number and 0.99 is out of
  // range. For a band, P2 is an upper edge in Hz. It is range-checked, then compared with P1, and
  // both come before P3 and the word count. "band 1000 500 -91 0 1" has a bad P3 and a word too
  // many, yet reports "P1 must be <= P2". Equal edges pass, and the band's P3 message reads "must
  // be between" rather than "not between".
  const refused_statements cases[] = {
      // p1: Hz, 1..20000; its bad-number message has no comma.
      {"formant cos x -12 1", 4, "P1 bad number."},
      {"formant cos 1kHz -12 1", 4, "P1 bad number."},
      {"formant cos x", 4, "P1 bad number."},
      {"formant cos 0.5 -12 1", 4, "P1 not between 1.0 and 20,000.0 ."},
      {"formant cos 0.5", 4, "P1 not between 1.0 and 20,000.0 ."},
      {"formant cos 20000.5 -12 1", 4, "P1 not between 1.0 and 20,000.0 ."},
      {"formant triangle 0 -12 1", 4, "P1 not between 1.0 and 20,000.0 ."},
      {"formant highpass 20001 -6", 4, "P1 not between 1.0 and 20,000.0 ."},
      {"formant lowpass -1000 -6", 4, "P1 not between 1.0 and 20,000.0 ."},
      {"formant highshelf 0.99 -12 -6", 4, "P1 not between 1.0 and 20,000.0 ."},
      {"formant lowshelf 1e5 -12 -6", 4, "P1 not between 1.0 and 20,000.0 ."},
      {"formant band 0 2000 -12 6", 4, "P1 not between 1.0 and 20,000.0 ."},
      {"formant band x 2000 -12 6", 4, "P1 bad number."},
      // p2
      {"formant cos 1000 x 1", 4, "P2 bad number."},
      {"formant cos 1000 90.5 1", 4, "P2 not between -90.0 and 90.0 ."},
      {"formant cos 1000 -91", 4, "P2 not between -90.0 and 90.0 ."},
      {"formant highshelf 1000 95 3", 4, "P2 not between -90.0 and 90.0 ."},
      {"formant lowshelf 1000 -90.01 -3", 4, "P2 not between -90.0 and 90.0 ."},
      {"formant highpass 1000 0", 4, "P2 may not be 0.0 ."},
      {"formant lowpass 1000 -0", 4, "P2 may not be 0.0 ."},
      {"formant lowpass 1000 x", 4, "P2 bad number."},
      {"formant band 1000 x", 4, "P2 bad number."},
      // A band's upper edge is in Hz too; its range comes before the
      // comparison with the lower edge, and both before the word count.
      {"formant band 1000 0.5 -12 6", 4, "P2 not between 1.0 and 20,000.0 ."},
      {"formant band 1000 20001 -12 6", 4, "P2 not between 1.0 and 20,000.0 ."},
      {"formant band 1000 0.5", 4, "P2 not between 1.0 and 20,000.0 ."},
      {"formant band 1000 500 -12 6", 4, "P1 must be <= P2."},
      {"formant band 1000 999.99 -12 6", 4, "P1 must be <= P2."},
      {"formant band 1000 500", 4, "P1 must be <= P2."},
      {"formant band 1000 500 -91 0 1", 4, "P1 must be <= P2."},
      // p3
      {"formant cos 1000 -12 x", 4, "P3 bad number."},
      {"formant cos 1000 -12 10.5", 4, "P3 not between 0.0 and 10.0 ."},
      {"formant cos 1000 -12 -1", 4, "P3 not between 0.0 and 10.0 ."},
      {"formant triangle 1000 -12 11", 4, "P3 not between 0.0 and 10.0 ."},
      {"formant highshelf 1000 -12 x", 4, "P3 bad number."},
      {"formant highshelf 1000 -12 0", 4, "P3 may not be 0.0 ."},
      {"formant lowshelf 1000 0 0", 4, "P3 may not be 0.0 ."},
      {"formant highshelf 1000 6 -2", 4, "p2 and p3 must have same sign."},
      {"formant highshelf 1000 -6 2", 4, "p2 and p3 must have same sign."},
      {"formant lowshelf 1000 -6 3", 4, "p2 and p3 must have same sign."},
      {"formant band 1000 2000 x 6", 4, "P3 bad number."},
      {"formant band 1000 2000 -91 6", 4, "P3 must be between -90.0 and 90.0 ."},
      {"formant band 1000 2000 90.5", 4, "P3 must be between -90.0 and 90.0 ."},
      // p4
      {"formant band 1000 2000 -12 x", 4, "P4 bad number."},
      {"formant band 1000 2000 -12 0", 4, "P4 may not be 0.0 ."},
  };
  for (const refused_statements& c : cases) expect_refused(c);
}

// The formants' parameters are absolute: harmonics at 261.6, 523.3 and
// 784.9 Hz are touched only by shapes that reach them.
TEST(FormantStatement, AcceptedLines) {
  // Distances are octaves between a harmonic's frequency and P1 in Hz. For "cos 500 -12 1",
  // harmonic 2 at 523.25 Hz lies log2(523.25/500) ≈ 0.066 octave off, inside the half width of
  // 0.5: -12·(1+cos(0.131π))/2 ≈ -11.50. Harmonics 1 and 3, about 0.93 and 0.65 octave away, stay
  // at 0. "triangle 262 -12 2" gives harmonic 1, 0.002 octave off, -11.975.
  const accepted_case cases[] = {
      {"formant cos 20000 -12 1",
       {"  Formant:  type 0 p1 20000 p2 -12  p3 1    p4 0   "},
       plain_harmonics, effect::same},
      {"formant cos 1 -90 0",
       {"  Formant:  type 0 p1 1    p2 -90  p3 0    p4 0   "},
       plain_harmonics, effect::same},
      {"formant cos 500 -12 1",
       {"  Formant:  type 0 p1 500  p2 -12  p3 1    p4 0   "},
       {"    Harmonic Number 0001  Level          0  Phase          0",
        "    Harmonic Number 0002  Level   -11.4979  Phase          0",
        "    Harmonic Number 0003  Level          0  Phase          0"}, effect::differs},
      {"formant cos 523.25 90 10",
       {"  Formant:  type 0 p1 523.25 p2 90   p3 10   p4 0   "},
       {"    Harmonic Number 0001  Level    81.4058  Phase          0",
        "    Harmonic Number 0002  Level         90  Phase          0",
        "    Harmonic Number 0003  Level    86.9946  Phase          0"}, effect::differs},
      {"formant triangle 262 -12 2",
       {"  Formant:  type 1 p1 262  p2 -12  p3 2    p4 0   "},
       {"    Harmonic Number 0001  Level   -11.9752  Phase          0",
        "    Harmonic Number 0002  Level -0.0247595  Phase          0",
        "    Harmonic Number 0003  Level          0  Phase          0"}, effect::differs},
      {"formant triangle 1 90 10",
       {"  Formant:  type 1 p1 1    p2 90   p3 10   p4 0   "},
       plain_harmonics, effect::same},
      {"formant highpass 1 -6",
       {"  Formant:  type 2 p1 1    p2 -6   p3 0    p4 0   "},
       plain_harmonics, effect::same},
      {"formant highpass 20000 -6",
       {"  Formant:  type 2 p1 20000 p2 -6   p3 0    p4 0   "},
       {"    Harmonic Number 0001  Level   -37.5381  Phase          0",
        "    Harmonic Number 0002  Level   -31.5381  Phase          0",
        "    Harmonic Number 0003  Level   -28.0283  Phase          0"}, effect::differs},
      {"formant lowpass 1000 -6",
       {"  Formant:  type 3 p1 1000 p2 -6   p3 0    p4 0   "},
       plain_harmonics, effect::same},
      {"formant lowpass 300 -6",
       {"  Formant:  type 3 p1 300  p2 -6   p3 0    p4 0   "},
       {"    Harmonic Number 0001  Level          0  Phase          0",
        "    Harmonic Number 0002  Level   -4.81525  Phase          0",
        "    Harmonic Number 0003  Level   -8.32502  Phase          0"}, effect::differs},
      {"formant lowpass 20000 1e300",
       {"  Formant:  type 3 p1 20000 p2 1e+300 p3 0    p4 0   "},
       plain_harmonics, effect::same},
      {"formant highshelf 400 -12 -6",
       {"  Formant:  type 5 p1 400  p2 -12  p3 -6   p4 0   "},
       {"    Harmonic Number 0001  Level          0  Phase          0",
        "    Harmonic Number 0002  Level   -2.32502  Phase          0",
        "    Harmonic Number 0003  Level    -5.8348  Phase          0"}, effect::differs},
      {"formant highshelf 1000 0 3",
       {"  Formant:  type 5 p1 1000 p2 0    p3 3    p4 0   "},
       plain_harmonics, effect::same},
      {"formant lowshelf 1000 0 -3",
       {"  Formant:  type 6 p1 1000 p2 0    p3 -3   p4 0   "},
       plain_harmonics, effect::same},
      {"formant lowshelf 400 90 6",
       {"  Formant:  type 6 p1 400  p2 90   p3 6    p4 0   "},
       {"    Harmonic Number 0001  Level    3.67498  Phase          0",
        "    Harmonic Number 0002  Level          0  Phase          0",
        "    Harmonic Number 0003  Level          0  Phase          0"}, effect::differs},
      {"formant lowshelf 1 -90 -90",
       {"  Formant:  type 6 p1 1    p2 -90  p3 -90  p4 0   "},
       plain_harmonics, effect::same},
      // The edges may meet.
      {"formant band 1000 1000 -12 6",
       {"  Formant:  type 7 p1 1000 p2 1000 p3 -12  p4 6   "},
       {"    Harmonic Number 0001  Level  -0.393453  Phase          0",
        "    Harmonic Number 0002  Level   -6.39345  Phase          0",
        "    Harmonic Number 0003  Level   -9.90323  Phase          0"}, effect::differs},
      // A negative slope climbs away from the gain outside the edges.
      {"formant band 200 300 90 -0.5",
       {"  Formant:  type 7 p1 200  p2 300  p3 90   p4 -0.5"},
       {"    Harmonic Number 0001  Level         90  Phase          0",
        "    Harmonic Number 0002  Level    90.4013  Phase          0",
        "    Harmonic Number 0003  Level    90.6938  Phase          0"}, effect::differs},
      {"formant graph",
       {"  Formant:  type 8 p1 0    p2 0    p3 0    p4 0   "},
       plain_harmonics, effect::same},
      {"filter lowpass 0.5 -6\nformant graph",
       {"  Filter:  type 3 p1 0.5  p2 -6   p3 0    p4 0   ",
        "  Formant:  type 8 p1 0    p2 0    p3 0    p4 0   "},
       {"    Harmonic Number 0001  Level          0  Phase          0",
        "    Harmonic Number 0002  Level         -3  Phase          0",
        "    Harmonic Number 0003  Level   -6.50978  Phase          0"}, effect::differs},
  };
  // "highpass 20000 -6" puts harmonic 1 log2(20000/261.63) ≈ 6.26 octaves below the edge, so it
  // gets -37.54. Harmonic 3 is 1.585 octaves nearer and gets -28.03. "lowpass 300 -6" gives
  // harmonic 2, 0.80 octave past 300 Hz, -4.815. "lowpass 1000 -6" changes nothing, because the
  // highest harmonic, at 784.9 Hz, is still below 1000.
  run_result plain = run_with_debug("");
  // In "band 200 300 90 -0.5", harmonic 1 at 261.6 Hz falls between the edges and takes 90.
  // Harmonic 2, 0.80 octave above 300 Hz, climbs 0.5 dB per octave to 90.40. In "band 1000 1000
  // -12 6", harmonic 1, 1.93 octaves below, rises to -0.39.
  expect_complete(plain, 1, 1, one_sample_bytes);
  // The last case matches "filter lowpass 0.5 -6" alone. A formant graph without points leaves the
  // filter's levels as they are: -3 for harmonic 2, half an octave past the edge, and -6.51 for
  // harmonic 3.
  for (const accepted_case& c : cases) expect_accepted(c, plain);
}

// A formant highpass with slope -1e6 passes the statement, since only zero is refused. A band from
// 1 to 20000 Hz holds all three harmonics at -90, yet it too is refused only when the wave is
// expanded.
TEST(FormantStatement, AcceptedButTheWaveStops) {
  const stopped_statements cases[] = {
      {"formant highpass 1000 -1e6", "Sample with no harmonics."},
      {"formant band 1 20000 -90 6", "Sample with no harmonics."},
  };
  for (const stopped_statements& c : cases) expect_stopped(c);
}

// Unlike the filter test, only a single order of the two formants is run here.
TEST(FormantStatement, EveryFormantOfTheSetApplies) {
  // On its own, "highshelf 400 -12 -6" gives harmonic 2, log2(523.25/400) ≈ 0.39 octave past the
  // edge, -2.33; the lowpass at 300 Hz gives it -4.815.
  run_result first = run_with_debug("formant lowpass 300 -6");
  run_result second = run_with_debug("formant highshelf 400 -12 -6");
  run_result both = run_with_debug("formant lowpass 300 -6\nformant highshelf 400 -12 -6");
  // All three runs must complete before their banks are compared.
  for (const run_result* r : {&first, &second, &both}) expect_complete(*r, 1, 1, one_sample_bytes);
  // Each formant changes harmonics 2 and 3, so a bank matching either single run would mean the
  // other formant of the set was ignored.
  EXPECT_FALSE(both.bank == first.bank);
  EXPECT_FALSE(both.bank == second.bank);
}

}  // namespace shape_statements_test
