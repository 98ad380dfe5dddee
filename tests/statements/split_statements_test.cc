// "split", "note" and "condition": what a wave set makes (waves, samples
// and their key ranges) and which harmonics each sample may have.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "support/bank_view.h"
#include "support/run_kalvox.h"
#include "statements/wave_set_cases.h"

using namespace kalvox_test;

namespace split_statements_test {

// The statements under test are the wave set's own splits: nothing
// follows them.

// The waves of the bank, one line each: the wave's name, then every
// sample as its centre note and key range, e.g. "Str1: 60 60-62".
std::string layout(const std::vector<unsigned char>& bank, int waves) {
  std::string out;
  for (const wave_entry& w : wave_entries(bank, waves)) {
    out += w.name.substr(0, w.name.find_last_not_of(' ') + 1) + ":";
    for (int l = 0; l < w.layers; ++l) {
      const int centre = bank.at(sample_entry_at(static_cast<int>(w.samples[l])) + sample_centre_at);
      out += (l == 0 ? " " : ", ") + std::to_string(centre) + " " +
             std::to_string(w.keys[l].first) + "-" + std::to_string(w.keys[l].second);
    }
    out += "\n";
  }
  return out;
}

// Bytes of sample data that the entries announce: each sample stores its
// cycle and two more points, two bytes each.
long data_bytes(const std::vector<unsigned char>& bank, int samples) {
  long bytes = 0;
  for (int s = 1; s <= samples; ++s) bytes += 2 * (be24(bank, sample_entry_at(s) + sample_cycle_at) + 2);
  return bytes;
}

// A complete run whose data size is what its sample entries announce.
void expect_complete(const run_result& r, int waves, int samples) {
  ASSERT_GT(r.bank.size(), header_size);
  kalvox_test::expect_complete(r, waves, samples, data_bytes(r.bank, samples));
}

run_result run_with_debug(const std::string& statements) {
  return run_description("file bank\noption debug\n" + voice_and_set + statements + "\n");
}

struct layout_case {
  const char* statements;
  int waves;
  int samples;
  const char* layout;
};

void expect_layout(const layout_case& c) {
  SCOPED_TRACE(c.statements);
  run_result r = run_with_debug(c.statements);
  expect_complete(r, c.waves, c.samples);
  if (r.status == 0) {
    EXPECT_EQ(layout(r.bank, c.waves), c.layout);
  }
}

// ---------------------------------------------------------------- split

TEST(SplitStatement, RefusedLines) {
  const refused_statements cases[] = {
      {"split", 4, "Incorrect number of arguments."},
      {"split 12 13", 4, "Incorrect number of arguments."},
      {"split list x", 4, "Incorrect number of arguments."},
      {"split 12 # samples", 4, "Incorrect number of arguments."},
      {"split x", 4, "Notes bad number."},
      {"split List", 4, "Notes bad number."},
      {"split list:", 4, "Notes bad number."},
      {"split 0", 4, "Notes must be between 1 and 128."},
      {"split 129", 4, "Notes must be between 1 and 128."},
      {"split -12", 4, "Notes must be between 1 and 128."},
      {"split 12\ncondition < 4\nsplit 0", 6, "Notes must be between 1 and 128."},
      {"offset 1 -6\nsplit 12 list", 5, "Incorrect number of arguments."},
      {"split 12\ncondition < 4\nset\nsplit x", 7, "Notes bad number."},
  };
  for (const refused_statements& c : cases) expect_refused(c, "");
}

// A number of notes lays key ranges of that width from the voice's low
// note; each range's centre is its lowest note. "list" takes the ranges
// from the "note" statements; note statements win over a number.
TEST(SplitStatement, AcceptedLinesMakeWavesAndSamples) {
  const layout_case cases[] = {
      {"split 12\ncondition < 4", 1, 1, "Str1: 60 60-62\n"},
      {"split +12\ncondition < 4", 1, 1, "Str1: 60 60-62\n"},
      {"split 1\ncondition < 4", 1, 3, "Str1: 60 60-60, 61 61-61, 62 62-62\n"},
      {"split 2\ncondition < 4", 1, 2, "Str1: 60 60-61, 62 62-62\n"},
      {"split 3\ncondition < 4", 1, 1, "Str1: 60 60-62\n"},
      {"split 128\ncondition < 4", 1, 1, "Str1: 60 60-62\n"},
      {"split list\nnote 61 60 62\ncondition < 4", 1, 1, "Str1: 61 60-62\n"},
      {"split 1\nnote 61 60 62\ncondition < 4", 1, 1, "Str1: 61 60-62\n"},
      {"split 12\ncondition < 4\nsplit 1\ncondition < 4", 2, 4,
       "Str1: 60 60-62\nStr2: 60 60-60, 61 61-61, 62 62-62\n"},
      {"split 3\ncondition < 4\nsplit 2\ncondition < 4\nset\nsplit 1\ncondition < 4\n"
       "split list\nnote 30 0 127\ncondition < 4",
       4, 7,
       "Str1: 60 60-62\nStr2: 60 60-61, 62 62-62\nStr3: 60 60-60, 61 61-61, 62 62-62\n"
       "Str4: 30 0-62\n"},
  };
  for (const layout_case& c : cases) expect_layout(c);
}

// "list" is accepted on its own; without notes the expansion has nothing
// to lay out and stops, naming the wave just made.
TEST(SplitStatement, ListWithoutNotesStopsTheExpansion) {
  run_result r = run_description("file bank\n" + voice_and_set + "split list\ncondition < 4\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.log, wave_error_log("Str1", "Notes = 'list' and no note list, nothing to generate."));
}

// ---------------------------------------------------------------- note

TEST(NoteStatement, RefusedLines) {
  const refused_statements cases[] = {
      {"split list\nnote", 5, "Incorrect number of arguments."},
      {"split list\nnote 60 60", 5, "Incorrect number of arguments."},
      {"split list\nnote 60 60 62 1", 5, "Incorrect number of arguments."},
      {"split list\nnote x 60 62 x", 5, "Incorrect number of arguments."},
      // All three numbers are converted before any is compared.
      {"split list\nnote x 60 62", 5, "Center bad number."},
      {"split list\nnote x 60 x", 5, "Center bad number."},
      {"split list\nnote 60 x 62", 5, "Low bad number."},
      {"split list\nnote 60 x x", 5, "Low bad number."},
      {"split list\nnote 60 60 x", 5, "High bad number."},
      {"split list\nnote 200 60 x", 5, "High bad number."},
      {"split list\nnote 60 -1 99999999999", 5, "High bad number."},
      {"split list\nnote 59 60 62", 5, "Must have 0 <= low <= center <= high <= 127."},
      {"split list\nnote 63 60 62", 5, "Must have 0 <= low <= center <= high <= 127."},
      {"split list\nnote 60 -1 62", 5, "Must have 0 <= low <= center <= high <= 127."},
      {"split list\nnote 127 127 128", 5, "Must have 0 <= low <= center <= high <= 127."},
      {"split list\nnote 60 62 61", 5, "Must have 0 <= low <= center <= high <= 127."},
      {"split list\nnote 128 128 128", 5, "Must have 0 <= low <= center <= high <= 127."},
      // Within one split the ranges follow each other without gap or overlap.
      {"split list\nnote 41 36 47\nnote 50 48 59\nnote 65 61 70", 7,
       "Must have current low = previous high + 1."},
      {"split list\nnote 41 36 47\nnote 47 47 50", 6, "Must have current low = previous high + 1."},
      {"split list\nnote 50 48 59\nnote 40 36 47", 6, "Must have current low = previous high + 1."},
      {"split 12\nnote 61 60 62\nnote 64 64 64", 6, "Must have current low = previous high + 1."},
      {"split list\nnote 41 36 47\nnote 49 50 59", 6,
       "Must have 0 <= low <= center <= high <= 127."},  // before the gap
      {"split list\nnote 60 60 62\ncondition < 4\nsplit list\nnote 61 61 61\nnote 63 63 63", 9,
       "Must have current low = previous high + 1."},
  };
  for (const refused_statements& c : cases) expect_refused(c, "");
}

// Notes need not lie within the voice's range (the top of a sample's key
// range is only held to the voice's high note, 62, in the bank), and a
// split's first note may start anywhere, whatever the split before it had.
TEST(NoteStatement, AcceptedLines) {
  const layout_case cases[] = {
      {"split list\nnote 41 36 47\nnote 50 48 59\ncondition < 4", 1, 2,
       "Str1: 41 36-47, 50 48-59\n"},
      {"split list\nnote 0 0 0\nnote 127 1 127\ncondition < 4", 1, 2, "Str1: 0 0-0, 127 1-62\n"},
      {"split list\nnote 36 36 36\nnote 37 37 37\nnote 38 38 38\ncondition < 4", 1, 3,
       "Str1: 36 36-36, 37 37-37, 38 38-38\n"},
      {"split list\nnote 61 60 62\ncondition < 4\nsplit list\nnote 60 60 62\ncondition < 4", 2, 2,
       "Str1: 61 60-62\nStr2: 60 60-62\n"},
      {"split list\nnote 70 70 70\ncondition < 4\nsplit list\nnote 10 0 10\nnote 20 11 20\n"
       "condition < 4",
       2, 3, "Str1: 70 70-62\nStr2: 10 0-10, 20 11-20\n"},
      {"split list\nnote 62 62 62\ncondition < 4\nset\nsplit list\nnote 30 30 30\ncondition < 4", 2,
       2, "Str1: 62 62-62\nStr2: 30 30-30\n"},
  };
  for (const layout_case& c : cases) expect_layout(c);
}

// ---------------------------------------------------------------- condition

TEST(ConditionStatement, RefusedLines) {
  const refused_statements cases[] = {
      {"split 12\ncondition", 5, "Too few arguments."},
      {"split 12\ncondition < 4 frequency x", 5, "Too many arguments."},
      {"split 12\ncondition bogus 1 2 3", 5, "Too many arguments."},  // counted first
      {"split 12\ncondition == 4", 5, "Operator must be one of =, <, <=, >, >=, %, not, and, or ."},
      {"split 12\ncondition ==", 5, "Operator must be one of =, <, <=, >, >=, %, not, and, or ."},
      {"split 12\ncondition =< 4", 5, "Operator must be one of =, <, <=, >, >=, %, not, and, or ."},
      {"split 12\ncondition AND", 5, "Operator must be one of =, <, <=, >, >=, %, not, and, or ."},
      {"split 12\ncondition mod 2 1", 5,
       "Operator must be one of =, <, <=, >, >=, %, not, and, or ."},
      {"split 12\ncondition 4 <", 5, "Operator must be one of =, <, <=, >, >=, %, not, and, or ."},
      // relations: a harmonic number, or a frequency followed by "frequency"
      {"split 12\ncondition <", 5, "Incorrect number of arguments."},
      {"split 12\ncondition >=", 5, "Incorrect number of arguments."},
      {"split 12\ncondition =", 5, "Incorrect number of arguments."},
      {"split 12\ncondition < x", 5, "Harmonic bad number."},
      {"split 12\ncondition < -1", 5, "Harmonic must be >= 0 ."},
      {"split 12\ncondition >= 440 hz", 5, "Expecting frequency."},
      {"split 12\ncondition >= x Frequency", 5, "Expecting frequency."},
      {"split 12\ncondition < 4 4", 5, "Expecting frequency."},
      {"split 12\ncondition >= x frequency", 5, "Frequency bad number."},
      {"split 12\ncondition >= 0.5 frequency", 5, "Frequency must be between 1.0 and 20000.0 ."},
      {"split 12\ncondition = 20000.5 frequency", 5, "Frequency must be between 1.0 and 20000.0 ."},
      {"split 12\ncondition < -440 frequency", 5, "Frequency must be between 1.0 and 20000.0 ."},
      // "%": divisor and remainder
      {"split 12\ncondition %", 5, "Incorrect number of arguments."},
      {"split 12\ncondition % 2", 5, "Incorrect number of arguments."},
      {"split 12\ncondition % x 0", 5, "Divisor bad number."},
      {"split 12\ncondition % 1 0", 5, "Divisor must be greater than 1."},
      {"split 12\ncondition % 1 x", 5, "Divisor must be greater than 1."},
      {"split 12\ncondition % 0 0", 5, "Divisor must be greater than 1."},
      {"split 12\ncondition % -2 0", 5, "Divisor must be greater than 1."},
      {"split 12\ncondition % 2 x", 5, "Remainder bad number."},
      {"split 12\ncondition % 2 frequency", 5, "Remainder bad number."},
      {"split 12\ncondition % 3 3", 5, "Remainder must be 0 to 1 less than divisor."},
      {"split 12\ncondition % 3 -1", 5, "Remainder must be 0 to 1 less than divisor."},
      // "not", "and", "or" stand alone
      {"split 12\ncondition not 1", 5, "Incorrect number of arguments."},
      {"split 12\ncondition and x", 5, "Incorrect number of arguments."},
      {"split 12\ncondition or 1 2", 5, "Incorrect number of arguments."},
      // later conditions, and conditions after notes
      {"split 12\ncondition < 4\ncondition % 2 2", 6,
       "Remainder must be 0 to 1 less than divisor."},
      {"split list\nnote 61 60 62\ncondition", 6, "Too few arguments."},
      {"split 12\ncondition < 4\nsplit 1\ncondition <= 0.99 frequency", 7,
       "Frequency must be between 1.0 and 20000.0 ."},
  };
  for (const refused_statements& c : cases) expect_refused(c, "");
}

// Each accepted condition list selects the same harmonics as another,
// differently written list: the banks agree. The sample is note 60
// (261.6 Hz); harmonics above 75 are never generated for keys up to 62.
TEST(ConditionStatement, AcceptedListsSelectTheirHarmonics) {
  struct {
    const char* conditions;
    const char* same_as;
  } const cases[] = {
      {"condition < 1000 frequency", "condition < 4"},
      {"condition <= 3", "condition < 4"},
      {"condition = 1\ncondition = 2\ncondition or\ncondition = 3\ncondition or", "condition < 4"},
      {"condition > 3\ncondition not", "condition < 4"},
      {"condition % 2 1\ncondition < 4", "condition = 1\ncondition = 3\ncondition or"},
      {"condition >= 2\ncondition < 4",
       "condition = 1\ncondition not\ncondition < 4\ncondition and"},
      {"condition % 3 2\ncondition < 6", "condition = 2\ncondition = 5\ncondition or"},
      {"condition > 300 frequency\ncondition < 800 frequency", "condition >= 2\ncondition <= 3"},
      {"condition >= 1 frequency\ncondition <= 20000 frequency", "condition >= 0"},
      {"condition % 2 0", "condition % 2 1\ncondition not"},
      {"condition >= 0", "condition > 0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.conditions);
    run_result r = run_with_debug("split 12\n" + std::string(c.conditions));
    run_result same = run_with_debug("split 12\n" + std::string(c.same_as));
    expect_complete(r, 1, 1);
    expect_complete(same, 1, 1);
    EXPECT_TRUE(r.bank == same.bank);
  }
  // The comparisons above are not vacuous: other selections differ.
  run_result three = run_with_debug("split 12\ncondition < 4");
  run_result odd = run_with_debug("split 12\ncondition % 2 1\ncondition < 4");
  run_result all = run_with_debug("split 12\ncondition >= 0");
  EXPECT_FALSE(three.bank == odd.bank);
  EXPECT_FALSE(three.bank == all.bank);
}

// Accepted by the statement, but the list selects nothing or does not
// balance: the expansion stops at the split's first sample.
TEST(ConditionStatement, AcceptedListsThatStopTheExpansion) {
  struct {
    const char* conditions;
    const char* message;
  } const cases[] = {
      {"condition < 0", "Sample with no harmonics."},
      {"condition = 0", "Sample with no harmonics."},
      {"condition < 1 frequency", "Sample with no harmonics."},
      {"condition > 20000 frequency", "Sample with no harmonics."},
      {"condition and", "Stack underflow."},
      {"condition < 5\ncondition > 10\ncondition not",
       "Condition list finished with more than 1 operand on stack."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.conditions);
    run_result r =
        run_description("file bank\n" + voice_and_set + "split 12\n" + c.conditions + "\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.log, wave_error_log("Str1", c.message));
  }
}

}  // namespace split_statements_test
