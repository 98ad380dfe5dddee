// The order of the statements of a wave set: set, offsets with their
// scales, filters with their scales or graph points, formants with their
// graph points, splits with their notes and conditions. What each position
// refuses and with which line; that every permitted order makes a bank;
// and that each list starts afresh where the statements leave its scope.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "support/bank_view.h"
#include "support/order_hints.h"
#include "support/run_kalvox.h"

using namespace kalvox_test;

namespace wave_set_order_test {

// A description that must be refused with message at line; unlike a misplaced_case, it does not
// check the note on standard error.
struct refused_case {
  const char* what;
  std::string description;
  int line;
  const char* message;
};

// The qualified call is required, because this overload hides kalvox_test's expect_refused within
// this namespace. An unqualified call with three arguments would find only this one-argument
// version and fail to compile.
void expect_refused(const refused_case& c) {
  SCOPED_TRACE(c.what);
  kalvox_test::expect_refused(c.description, c.line, c.message);
}

// A statement out of its place, and the first hint on the terminal: the
// statement missing before it, or the rule of order that it broke.
struct misplaced_case {
  const char* what;
  std::string description;
  int line;
  const char* message;
  std::string hint;
};

// The check from kalvox_test covers the status, the line and the message. The run it returns is
// then reused to compare the first note on standard error.
void expect_misplaced(const misplaced_case& c) {
  SCOPED_TRACE(c.what);
  run_result r = kalvox_test::expect_refused(c.description, c.line, c.message);
  EXPECT_EQ(first_note(r.stderr_text), c.hint);
}

// Lines 1 to 3. The voice spans notes 60 to 72 so that "split 12" makes
// two samples (centres 60 and 72) and "condition < 4" keeps harmonics 1-3.
const std::string set_ = "file bank\nvoice Str St 0 60 72\nset\n";

// A description reaching each position, and how many lines it has.
const std::string offset_ = set_ + "offset 1 -6\n";                           // 4 lines
// Each position extends the one before it, so a case's expected line is the base's line count plus
// the lines it appends.
const std::string offset_scale = offset_ + "scale level\n";                   // 5
const std::string offset_point = offset_scale + "point -3 1000\n";            // 6
const std::string filter_ = set_ + "filter lowpass 1 -6\n";                   // 4
const std::string filter_scale = filter_ + "scale p1\n";                      // 5
const std::string filter_point = filter_scale + "point 2 1000\n";             // 6
// A graph filter's points follow "filter graph" directly, without a scale, so this position builds
// on set_ rather than on filter_.
const std::string filter_gpoint = set_ + "filter graph\ngpoint 1 -6\n";       // 5
const std::string formant_ = set_ + "formant cos 1000 -6 1\n";                // 4
const std::string formant_gpoint = set_ + "formant graph\ngpoint 1000 -6\n";  // 5
const std::string split_ = set_ + "split 12\n";                               // 4
// note_ and condition_ both extend split_ alone, so condition_ has a split without notes, whose
// centres come from "split 12".
const std::string note_ = split_ + "note 60 60 72\n";                         // 5
const std::string condition_ = split_ + "condition < 4\n";                    // 5

// Each constant is the message for any statement that the position named does not accept. A note
// leaves the same choices as the split before it, so both positions share after_split_or_note.
const char* const after_set = "Expecting offset, filter, formant or split.";
const char* const after_offset = "Expecting offset, scale, filter, formant or split.";
const char* const after_scale = "Expecting point.";
const char* const after_offset_point = "Expecting point, scale, offset, filter, formant, or split.";
const char* const after_filter = "Expecting filter, scale, gpoint, formant or split.";
const char* const after_filter_point = "Expecting point, scale, filter, formant, or split.";
const char* const after_filter_gpoint = "Expecting gpoint, filter, formant, or split.";
// A formant may be followed only by another formant, graph points or a split: filters, offsets and
// scales are out of place after it.
const char* const after_formant = "Expecting formant, gpoint, or split.";
const char* const after_formant_gpoint = "Expecting gpoint, formant, or split.";
const char* const after_split_or_note = "Expecting note or condition.";
// After a condition a wave set may be continued by another condition, split or set, or be closed
// by wave, voice or the end.
const char* const after_condition = "Expecting condition, split, wave, set, voice, or end of file.";
// Explicit waves that follow wave sets give the same message as explicit waves in a plain voice,
// so set, offset and condition are refused there.
const char* const after_harmonic = "Expecting harmonic, sample, wave, voice, or end of file.";

// A statement out of its place is reported at its own line, counting the
// comment and blank lines before it.
TEST(WaveSetOrder, StatementOutOfPlace) {
  const misplaced_case cases[] = {
      // right after "set"
      {"voice right after set", set_ + "voice Other Wv\n", 4, after_set,
       too_soon("voice", split_needed)},
      {"harmonic right after set", set_ + "harmonic 1 0\n", 4, after_set,
       out_of_place("harmonic", harmonic_rule)},
      {"scale right after set", set_ + "scale level\n", 4, after_set,
       out_of_place("scale", scale_rule)},
      {"gpoint right after set", set_ + "gpoint 1 -6\n", 4, after_set,
       out_of_place("gpoint", gpoint_rule)},
      {"note right after set", set_ + "note 60 60 72\n", 4, after_set,
       too_soon("note", split_needed)},
      {"condition right after set", set_ + "condition < 4\n", 4, after_set,
       too_soon("condition", split_needed)},
      {"wave right after set", set_ + "# explicit now\nwave\n", 5, after_set,
       too_soon("wave", split_needed)},
      {"set right after set", set_ + "set\n", 4, after_set, too_soon("set", split_needed)},
      {"second set without a split", condition_ + "set\n\ncondition < 4\n", 8, after_set,
       too_soon("condition", split_needed)},
      // after an offset
      {"point without a scale", offset_ + "point -3 1000\n", 5, after_offset,
       out_of_place("point", point_rule)},
      {"gpoint after an offset", offset_ + "gpoint 1 -6\n", 5, after_offset,
       out_of_place("gpoint", gpoint_rule)},
      {"condition after an offset", offset_ + "condition < 4\n", 5, after_offset,
       too_soon("condition", split_needed)},
      {"set after an offset", offset_ + "set\n", 5, after_offset, too_soon("set", split_needed)},
      {"wave after an offset", offset_ + "wave\n", 5, after_offset, too_soon("wave", split_needed)},
      {"voice after an offset", offset_ + "\n\n# next\nvoice Other Wv\n", 8, after_offset,
       too_soon("voice", split_needed)},
      {"offset misspelt", offset_ + "Offset 2 -6\n", 5, after_offset,
       "`Offset` is not one of `offset`, `scale`, `filter`, `formant`, `split`"},
      // after the scale of an offset
      {"scale of an offset without points", offset_scale + "offset 2 -6\n", 6, after_scale,
       too_soon("offset", point_needed)},
      {"second scale of an offset without points", offset_scale + "scale phase\n", 6, after_scale,
       too_soon("scale", point_needed)},
      {"split after an unpointed scale", offset_scale + "split 12\n", 6, after_scale,
       too_soon("split", point_needed)},
      {"gpoint after the scale of an offset", offset_scale + "gpoint 1 -6\n", 6, after_scale,
       out_of_place("gpoint", gpoint_rule)},
      // after a point of an offset's scale
      {"gpoint after an offset's point", offset_point + "gpoint 1 -6\n", 7, after_offset_point,
       out_of_place("gpoint", gpoint_rule)},
      {"note after an offset's point", offset_point + "note 60 60 72\n", 7, after_offset_point,
       too_soon("note", split_needed)},
      {"condition after an offset's point", offset_point + "condition < 4\n", 7, after_offset_point,
       too_soon("condition", split_needed)},
      {"set after an offset's point", offset_point + "set\n", 7, after_offset_point,
       too_soon("set", split_needed)},
      {"voice after an offset's point", offset_point + "voice Other Wv\n", 7, after_offset_point,
       too_soon("voice", split_needed)},
      // after a filter
      {"offset after a filter", filter_ + "offset 1 -6\n", 5, after_filter,
       out_of_place("offset", sections_rule)},
      {"point after a filter", filter_ + "point 2 1000\n", 5, after_filter,
       out_of_place("point", point_rule)},
      {"condition after a filter", filter_ + "condition < 4\n", 5, after_filter,
       too_soon("condition", split_needed)},
      {"voice after a filter", filter_ + "voice Other Wv\n", 5, after_filter,
       too_soon("voice", split_needed)},
      {"offset after a filter reached from graph points",
       filter_gpoint + "filter lowpass 1 -6\n# back to the offsets\noffset 1 -6\n", 8, after_filter,
       out_of_place("offset", sections_rule)},
      // after the scale of a filter
      {"filter after an unpointed filter scale", filter_scale + "filter lowpass 2 -6\n", 6,
       after_scale, too_soon("filter", point_needed)},
      {"gpoint after the scale of a filter", filter_scale + "gpoint 1 -6\n", 6, after_scale,
       out_of_place("gpoint", gpoint_rule)},
      {"split after an unpointed filter scale", filter_scale + "split 12\n", 6, after_scale,
       too_soon("split", point_needed)},
      // after a point of a filter's scale
      {"offset after a filter's point", filter_point + "offset 1 -6\n", 7, after_filter_point,
       out_of_place("offset", sections_rule)},
      {"gpoint after a filter's point", filter_point + "gpoint 1 -6\n", 7, after_filter_point,
       out_of_place("gpoint", gpoint_rule)},
      {"condition after a filter's point", filter_point + "condition < 4\n", 7, after_filter_point,
       too_soon("condition", split_needed)},
      {"wave after a filter's point", filter_point + "wave\n", 7, after_filter_point,
       too_soon("wave", split_needed)},
      // after a graph point of a filter
      {"scale after graph points", filter_gpoint + "scale p1\n", 6, after_filter_gpoint,
       out_of_place("scale", scale_rule)},
      {"point after graph points", filter_gpoint + "point 2 1000\n", 6, after_filter_gpoint,
       out_of_place("point", point_rule)},
      {"offset after graph points", filter_gpoint + "offset 1 -6\n", 6, after_filter_gpoint,
       out_of_place("offset", sections_rule)},
      {"condition after graph points", filter_gpoint + "condition < 4\n", 6, after_filter_gpoint,
       too_soon("condition", split_needed)},
      // after a formant
      {"filter after a formant", formant_ + "filter lowpass 1 -6\n", 5, after_formant,
       out_of_place("filter", sections_rule)},
      {"scale after a formant", formant_ + "scale p1\n", 5, after_formant,
       out_of_place("scale", scale_rule)},
      {"offset after a formant", formant_ + "offset 1 -6\n", 5, after_formant,
       out_of_place("offset", sections_rule)},
      {"condition after a formant", formant_ + "condition < 4\n", 5, after_formant,
       too_soon("condition", split_needed)},
      {"note after a formant", formant_ + "note 60 60 72\n", 5, after_formant,
       too_soon("note", split_needed)},
      {"scale after a formant reached from graph points",
       formant_gpoint + "formant cos 1000 -6 1\nscale p1\n", 7, after_formant,
       out_of_place("scale", scale_rule)},
      // after a graph point of a formant
      {"filter after a formant's graph points", formant_gpoint + "filter graph\n", 6,
       after_formant_gpoint, out_of_place("filter", sections_rule)},
      {"scale after a formant's graph points", formant_gpoint + "scale p1\n", 6,
       after_formant_gpoint, out_of_place("scale", scale_rule)},
      {"point after a formant's graph points", formant_gpoint + "point 2 1000\n", 6,
       after_formant_gpoint, out_of_place("point", point_rule)},
      {"condition after a formant's graph points", formant_gpoint + "condition < 4\n", 6,
       after_formant_gpoint, too_soon("condition", split_needed)},
      // after a split
      {"split after a split", split_ + "split 6\n", 5, after_split_or_note,
       too_soon("split", condition_needed)},
      {"set after a split", split_ + "set\n", 5, after_split_or_note,
       too_soon("set", condition_needed)},
      {"wave after a split", split_ + "wave\n", 5, after_split_or_note,
       too_soon("wave", condition_needed)},
      {"voice after a split", split_ + "voice Other Wv\n", 5, after_split_or_note,
       too_soon("voice", condition_needed)},
      {"offset after a split", split_ + "# more\noffset 1 -6\n", 6, after_split_or_note,
       out_of_place("offset", sections_rule)},
      {"split after a second split", condition_ + "split 6\nsplit 6\n", 7, after_split_or_note,
       too_soon("split", condition_needed)},
      // after a note
      {"split after a note", note_ + "split 6\n", 6, after_split_or_note,
       too_soon("split", condition_needed)},
      {"set after a note", note_ + "set\n", 6, after_split_or_note,
       too_soon("set", condition_needed)},
      {"wave after a note", note_ + "wave\n", 6, after_split_or_note,
       too_soon("wave", condition_needed)},
      {"voice after a note", note_ + "voice Other Wv\n", 6, after_split_or_note,
       too_soon("voice", condition_needed)},
      // after a condition
      {"note after a condition", condition_ + "note 60 60 72\n", 6, after_condition,
       out_of_place("note", note_rule)},
      {"offset after a condition", condition_ + "offset 1 -6\n", 6, after_condition,
       out_of_place("offset", sections_rule)},
      {"filter after a condition", condition_ + "filter lowpass 1 -6\n", 6, after_condition,
       out_of_place("filter", sections_rule)},
      {"formant after a condition", condition_ + "formant cos 1000 -6 1\n", 6, after_condition,
       out_of_place("formant", sections_rule)},
      {"scale after a condition", condition_ + "scale level\n", 6, after_condition,
       out_of_place("scale", scale_rule)},
      {"point after a condition", condition_ + "point -3 1000\n", 6, after_condition,
       out_of_place("point", point_rule)},
      {"gpoint after a condition", condition_ + "gpoint 1 -6\n", 6, after_condition,
       out_of_place("gpoint", gpoint_rule)},
      {"sample after a condition", condition_ + "sample 69 69 69 441\n", 6, after_condition,
       out_of_place("sample", sample_rule)},
      {"harmonic after a condition", condition_ + "harmonic 1 0\n", 6, after_condition,
       out_of_place("harmonic", harmonic_rule)},
      {"option after a condition", condition_ + "\n# late\noption debug\n", 8, after_condition,
       out_of_place("option", option_rule)},
      {"file after a condition", condition_ + "file other\n", 6, after_condition,
       out_of_place("file", file_rule)},
      {"condition misspelt", condition_ + "Condition < 4\n", 6, after_condition,
       "`Condition` is not one of `condition`, `split`, `set`, `wave`, `voice`"},
      {"note after the condition of a second voice",
       condition_ + "voice Other Wv 0 60 72\nset\nsplit 12\ncondition < 4\nnote 60 60 72\n", 10,
       after_condition, out_of_place("note", note_rule)},
      // after the explicit waves that follow wave sets
      {"set after an explicit wave", condition_ + "wave\nsample 69 69 69 441\nharmonic 1 0\nset\n",
       9, after_harmonic, out_of_place("set", set_rule)},
      {"offset after an explicit wave",
       condition_ + "wave\nsample 69 69 69 441\nharmonic 1 0\n# more sets?\noffset 1 -6\n", 10,
       after_harmonic, out_of_place("offset", sections_rule)},
      {"condition after an explicit wave",
       condition_ + "wave\nsample 69 69 69 441\nharmonic 1 0\ncondition < 4\n", 9, after_harmonic,
       out_of_place("condition", condition_rule)},
      {"wave after the wave that follows wave sets", condition_ + "wave\nwave\n", 7,
       "Expecting sample.", too_soon("wave", sample_needed)},
  };
  // Each case carries its own trace through expect_misplaced. Lines count the appended comments
  // and blanks: in "voice after an offset", offset_'s four lines, two skipped lines and the voice
  // put the fault at 8.
  for (const misplaced_case& c : cases) expect_misplaced(c);
}

// A description that stops inside a wave set is reported at its last line,
// trailing comment and blank lines included.
TEST(WaveSetOrder, DescriptionEndingInsideAWaveSet) {
  // An early end is reported at the last line: offset_ + "offset 2 -6\n   \n" has six lines, the
  // blank one last, so it ends at 6. After a complete wave set, a further set or split reopens it,
  // and ending right after that is refused as well.
  const refused_case cases[] = {
      {"end after set", set_, 3,
       "End of file while looking for offset, filter, formant, or split."},
      {"end after set and skipped lines", set_ + "# offsets follow\n\n", 5,
       "End of file while looking for offset, filter, formant, or split."},
      {"end after a second set", condition_ + "set\n", 6,
       "End of file while looking for offset, filter, formant, or split."},
      {"end after an offset", offset_, 4,
       "End of file while looking for offset, scale, filter, formant, or split."},
      {"end after two offsets and a blank line", offset_ + "offset 2 -6\n   \n", 6,
       "End of file while looking for offset, scale, filter, formant, or split."},
      {"end after the scale of an offset", offset_scale, 5, "End of file while looking for point."},
      {"end after the scale of an offset and a comment", offset_scale + "# points?\n", 6,
       "End of file while looking for point."},
      {"end after a point of an offset", offset_point, 6,
       "End of file while looking for point, scale, offset,filter, formant, or split."},
      {"end after two points of an offset and skipped lines",
       offset_point + "point -1 2000\n\n# done\n", 9,
       "End of file while looking for point, scale, offset,filter, formant, or split."},
      {"end after a filter", filter_, 4,
       "End of file while looking for filter, scale, gpoint, formant, or split."},
      {"end after a filter and a comment", filter_ + "# one filter\n", 5,
       "End of file while looking for filter, scale, gpoint, formant, or split."},
      {"end after the scale of a filter", filter_scale, 5, "End of file while looking for point."},
      {"end after the scale of a filter and a blank line", filter_scale + "\n", 6,
       "End of file while looking for point."},
      {"end after a point of a filter", filter_point, 6,
       "End of file while looking for point, filter, formant, or split."},
      {"end after a point of a filter and a comment", filter_point + "# p1 done\n", 7,
       "End of file while looking for point, filter, formant, or split."},
      {"end after a graph point of a filter", filter_gpoint, 5,
       "End of file while looking for gpoint, filter,formant, or split."},
      {"end after graph points of a filter and skipped lines",
       filter_gpoint + "gpoint 2 -12\n#\n\n", 8,
       "End of file while looking for gpoint, filter,formant, or split."},
      {"end after a formant", formant_, 4,
       "End of file while looking for formant, gpoint, or split."},
      {"end after a graph formant and a comment", set_ + "formant graph\n# no points yet\n", 5,
       "End of file while looking for formant, gpoint, or split."},
      {"end after a graph point of a formant", formant_gpoint, 5,
       "End of file while looking for gpoint, formant, or split."},
      {"end after a graph point of a formant and a blank line", formant_gpoint + "\n", 6,
       "End of file while looking for gpoint, formant, or split."},
      {"end after a split", split_, 4, "End of file while looking for note or condition."},
      {"end after a split and skipped lines", split_ + "\n# conditions?\n", 6,
       "End of file while looking for note or condition."},
      {"end after a second split", condition_ + "split 6\n", 6,
       "End of file while looking for note or condition."},
      {"end after a note", note_, 5, "End of file while looking for note or condition."},
      {"end after two notes and a comment", split_ + "note 60 60 65\nnote 66 66 72\n# end\n", 7,
       "End of file while looking for note or condition."},
  };
  // These cases are refused without their standard-error note being compared.
  for (const refused_case& c : cases) expect_refused(c);
}

// A description that must make a bank: statements follows debug_head, and the three totals are
// what expect_complete checks against the run.
struct complete_case {
  const char* what;
  std::string statements;  // after the header and the voice statement
  int waves, samples;
  long bytes;
};

// Sample data sizes over the voice's 60..72: "split 12" makes centres 60
// and 72 (171 + 87 points, 516 bytes), "split 13" centre 60 alone (342),
// "split 6" centres 60, 66, 72 (760); "sample 69 69 69 441" is 204 bytes.
const std::string debug_head = "file bank\noption debug\nvoice Str St 0 60 72\n";

// Every order the grammar allows inside a wave set makes a bank.
TEST(WaveSetOrder, EveryPermittedOrderMakesABank) {
  // The totals depend only on the splits; offsets, filters and formants leave them alone, so every
  // one-split case is one wave of two samples and 516 bytes. In the notes case, set one's split 12
  // with notes 60-65 and 66-72 makes 586 bytes and its split 6 makes 760. Set two's split 12 makes
  // 516, and Other's explicit sample makes 204. That gives four waves and 2 + 3 + 2 + 1 = 8
  // samples.
  const complete_case cases[] = {
      {"offsets with level and phase scales",
       "set\n"
       "offset 1 -6\n"
       "scale level\n"
       "point -3 400\n"
       "point 0 1000\n"
       "scale phase\n"
       "point 0.25 1000\n"
       "offset 2 -3 0.5\n"
       "offset 3 -6\n"
       "split 12\n"
       "condition < 4\n",
       1, 2, 516},
      {"offset then filter", "set\noffset 1 -6\nfilter lowpass 1 -6\nsplit 12\ncondition < 4\n", 1,
       2, 516},
      {"offset then formant", "set\noffset 1 -6\nformant cos 1000 -6 1\nsplit 12\ncondition < 4\n",
       1, 2, 516},
      {"offset scale then a band filter with scales on p1 to p4, another filter, a formant",
       "set\n"
       "offset 1 -6\n"
       "scale level\n"
       "point -3 1000\n"
       "filter band 1 2 -6 12\n"
       "scale p1\n"
       "point 1.2 400\n"
       "point 1.5 1000\n"
       "scale p2\n"
       "point 3 1000\n"
       "scale p3\n"
       "point -3 1000\n"
       "scale p4\n"
       "point 6 1000\n"
       "filter lowpass 2 -6\n"
       "scale p2\n"
       "point -12 1000\n"
       "formant cos 1000 -6 1\n"
       "split 12\n"
       "condition < 4\n",
       1, 2, 516},
      {"offset scale then formant",
       "set\noffset 1 -6\nscale level\npoint -3 1000\nformant cos 1000 -6 1\nsplit 12\n"
       "condition < 4\n",
       1, 2, 516},
      {"offset scale then split",
       "set\noffset 1 -6\nscale phase\npoint 0.5 1000\nsplit 12\ncondition < 4\n", 1, 2, 516},
      {"filter scale then split",
       "set\nfilter lowpass 1 -6\nscale p1\npoint 2 1000\nsplit 12\ncondition < 4\n", 1, 2, 516},
      {"graph filters with graph points, then formants with graph points",
       "set\n"
       "filter graph\n"
       "gpoint 0 0\n"
       "gpoint 3 -12\n"
       "filter graph\n"
       "gpoint 1 -3\n"
       "formant graph\n"
       "gpoint 100 0\n"
       "gpoint 4000 -6\n"
       "formant cos 1000 -6 1\n"
       "formant lowpass 2000 -6\n"
       "formant graph\n"
       "gpoint 500 -3\n"
       "split 12\n"
       "condition < 4\n",
       1, 2, 516},
      {"graph filter points then split",
       "set\nfilter graph\ngpoint 0 0\ngpoint 2 -6\nsplit 12\ncondition < 4\n", 1, 2, 516},
      {"two filters then a formant",
       "set\nfilter lowpass 1 -6\nfilter highpass 0 -6\nformant cos 1000 -6 1\nsplit 12\n"
       "condition < 4\n",
       1, 2, 516},
      {"filter then split", "set\nfilter lowpass 1 -6\nsplit 12\ncondition < 4\n", 1, 2, 516},
      {"graph formant points then split",
       "set\nformant graph\ngpoint 100 0\ngpoint 2000 -12\nsplit 12\ncondition < 4\n", 1, 2, 516},
      {"formant then split", "set\nformant highshelf 500 6 3\nsplit 12\ncondition < 4\n", 1, 2,
       516},
      {"notes, conditions, several splits, a second set and a next voice",
       "set\n"
       "split 12\n"
       "note 60 60 65\n"
       "note 66 66 72\n"
       "condition < 4\n"
       "condition > 0\n"
       "split 6\n"
       "condition % 2 1\n"
       "set\n"
       "split 12\n"
       "condition < 4\n"
       "voice Other Wv\n"
       "wave\n"
       "sample 69 69 69 441\n"
       "harmonic 1 0\n",
       4, 8, 586 + 760 + 516 + 204},
      {"explicit wave after the wave sets",
       "set\nsplit 12\ncondition < 4\nwave\nsample 69 69 69 441\nharmonic 1 0\n", 2, 3, 720},
      {"a next voice of wave sets after a condition",
       "set\nsplit 12\ncondition < 4\nvoice Other Wv 0 60 72\nset\noffset 1 -6\nsplit 13\n"
       "condition < 4\n",
       2, 3, 516 + 342},
      {"end after a condition and skipped lines",
       "set\nsplit 13\ncondition >= 1\n# that is all\n\n", 1, 1, 342},
      {"end after a condition without a final line end", "set\nsplit 13\ncondition < 4", 1, 1, 342},
  };
  // debug_head's voice spans 60 to 72, like set_'s, so the split sizes noted above apply to every
  // case.
  for (const complete_case& c : cases) {
    SCOPED_TRACE(c.what);
    expect_complete(run_description(debug_head + c.statements), c.waves, c.samples, c.bytes);
  }
}

// All wave sets of a voice are expanded together, set by set and split by
// split: the waves are numbered and named in that order, each with the
// samples of its own split.
TEST(WaveSetOrder, TwoSetsOfTwoSplitsGiveFourWavesInStatementOrder) {
  // Splits 12, 13, 6 and 4 over 60..72 give centres {60, 72}, {60}, {60, 66, 72} and {60, 64, 68,
  // 72}. That is 2 + 1 + 3 + 4 = 10 samples and 516 + 342 + 760 + 1006 bytes.
  run_result r = run_description(debug_head +
                                 "set\n"
                                 "split 12\n"
                                 "condition < 4\n"
                                 "split 13\n"
                                 "condition < 4\n"
                                 "set\n"
                                 "split 6\n"
                                 "condition < 4\n"
                                 "split 4\n"
                                 "condition < 4\n");
  expect_complete(r, 4, 10, 516 + 342 + 760 + 1006);
  // A generated sample's name is its wave's name followed by the centre note in lower-case hex:
  // Str1 with 3c for 60 and 48 for 72. Each wave is announced before its own samples, in statement
  // order across both sets.
  const std::string allocated =
      "Output File:  bank.s1m\n"
      "Allocated wave Str1.\n"
      "Allocated sample Str13c.\n"
      "Allocated sample Str148.\n"
      "Allocated wave Str2.\n"
      "Allocated sample Str23c.\n"
      "Allocated wave Str3.\n"
      "Allocated sample Str33c.\n"
      "Allocated sample Str342.\n"
      "Allocated sample Str348.\n"
      "Allocated wave Str4.\n"
      "Allocated sample Str43c.\n"
      "Allocated sample Str440.\n"
      "Allocated sample Str444.\n"
      "Allocated sample Str448.\n";
  // Only the prefix is compared, since the log goes on after the allocations.
  EXPECT_EQ(r.log.substr(0, allocated.size()), allocated);
  // ASSERT rather than EXPECT: if the bank has nothing past header_size, the test stops here
  // instead of reading wave entries from it.
  ASSERT_GT(r.bank.size(), header_size);
  std::vector<wave_entry> waves = wave_entries(r.bank, 4);
  const char* const names[] = {"Str1    ", "Str2    ", "Str3    ", "Str4    "};
  // A sample covers from its centre up to just below the next centre, and the last centre covers
  // only itself. For example, split 12 gives 60-71 and 72-72, and split 4 gives 60-63, 64-67,
  // 68-71 and 72-72.
  const std::vector<std::pair<int, int>> keys[] = {
      {{60, 71}, {72, 72}},
      {{60, 72}},
      {{60, 65}, {66, 71}, {72, 72}},
      {{60, 63}, {64, 67}, {68, 71}, {72, 72}},
  };
  // Sample numbers start at 1 and run on across waves, so wave Str3's samples must be 4, 5 and 6.
  unsigned next_sample = 1;
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(names[i]);
    EXPECT_EQ(waves[i].name, names[i]);
    EXPECT_EQ(waves[i].layers, static_cast<int>(keys[i].size()));
    // Every wave inherits its voice's category, whatever its set or split.
    EXPECT_EQ(waves[i].category, 6);  // St
    EXPECT_EQ(waves[i].keys, keys[i]);
    for (unsigned s : waves[i].samples) EXPECT_EQ(s, next_sample++);
  }
  const char* const sample_names[] = {"Str13c  ", "Str148  ", "Str23c  ", "Str33c  ", "Str342  ",
                                      "Str348  ", "Str43c  ", "Str440  ", "Str444  ", "Str448  "};
  // The names follow the same hex rule as the log above, in bank order: 42 is 66, 40 is 64 and 44
  // is 68.
  for (unsigned n = 1; n <= 10; ++n) EXPECT_EQ(sample_name(r.bank, n), sample_names[n - 1]);
}

// A "set" or "split" after a condition expands nothing: a fault after the
// second set leaves no trace of the first set's waves; the expansion runs
// when the explicit waves begin, and covers both sets.
TEST(WaveSetOrder, WaveSetsAreExpandedOnlyWhenTheyEnd) {
  const std::string two_sets = debug_head +
                               "set\n"
                               "split 13\n"
                               "condition < 4\n"
                               "split 13\n"
                               "condition < 4\n"
                               "set\n"
                               "split 13\n"
                               "condition < 4\n";  // line 11
  run_result before_end = run_description(two_sets + "harmonic 1 0\n");
  EXPECT_EQ(before_end.status, 1);
  // Nothing lies between the output file line and the error, so neither set had been allocated
  // when the fault was found.
  EXPECT_EQ(before_end.log, "Output File:  bank.s1m\n" + error_line(12, after_condition));

  run_result after_end = run_description(two_sets + "wave\nharmonic 1 0\n");
  EXPECT_EQ(after_end.status, 1);
  EXPECT_EQ(after_end.log,
            "Output File:  bank.s1m\n"
            "Allocated wave Str1.\n"
            "Allocated sample Str13c.\n"
            "Allocated wave Str2.\n"
            "Allocated sample Str23c.\n"
            "Allocated wave Str3.\n"
            "Allocated sample Str33c.\n" +
                error_line(13, "Expecting sample."));
}

// Explicit waves after wave sets come after the generated waves in the
// bank, and their numbering continues from them.
TEST(WaveSetOrder, ExplicitWaveIsNumberedAfterTheGeneratedOnes) {
  // Two generated waves, from split 12 (two samples) and split 13 (one), are followed by an
  // explicit wave with two samples at 441 Hz.
  run_result r = run_description(debug_head +
                                 "set\n"
                                 "split 12\n"
                                 "condition < 4\n"
                                 "set\n"
                                 "split 13\n"
                                 "condition < 4\n"
                                 "wave\n"
                                 "sample 69 69 69 441\n"
                                 "harmonic 1 0\n"
                                 "sample 70 70 72 441\n"
                                 "harmonic 1 0\n");
  // 516 + 342 bytes for the generated samples plus 2 × 204 for the explicit ones: three waves,
  // five samples.
  expect_complete(r, 3, 5, 516 + 342 + 2 * 204);
  ASSERT_GT(r.bank.size(), header_size);
  std::vector<wave_entry> waves = wave_entries(r.bank, 3);
  EXPECT_EQ(waves[0].name, "Str1    ");
  EXPECT_EQ(waves[0].layers, 2);
  EXPECT_EQ(waves[1].name, "Str2    ");
  EXPECT_EQ(waves[1].layers, 1);
  EXPECT_EQ(waves[2].name, "Str3    ");
  EXPECT_EQ(waves[2].layers, 2);
  // The explicit wave's samples continue the bank's numbering after the three generated ones.
  EXPECT_EQ(waves[2].samples, (std::vector<unsigned>{4, 5}));
  // Explicit key ranges come straight from each sample statement's low and high notes, not from
  // the centres.
  EXPECT_EQ(waves[2].keys, (std::vector<std::pair<int, int>>{{69, 69}, {70, 72}}));
  // Explicit samples are named like generated ones: Str3 then the centre in hex, 45 for 69 and 46
  // for 70.
  EXPECT_EQ(sample_name(r.bank, 4), "Str345  ");
  EXPECT_EQ(sample_name(r.bank, 5), "Str346  ");
  // The explicit wave is not announced as an allocated one.
  EXPECT_EQ(r.log.find("Allocated wave Str3."), std::string::npos);
}

// Each scale, graph-point list, note list and condition list begins
// afresh once the statements have left the previous one: its first entry
// is not compared with the previous list's last, also in a later wave set.
TEST(WaveSetOrder, ListsStartAfreshWhereTheirScopeEnds) {
  // Each case would be refused if a new list's first entry were checked against the previous
  // list's last. Examples: a second scale's point at 500 after one at 1000, gpoint 1 after gpoint
  // 5, note 60 after note 72. "next split's notes" gives one sample centred 66 (244 bytes) and one
  // centred 60 (342). "split list" with two notes gives 586, and its following split 12 gives 516.
  const complete_case cases[] = {
      {"second offset's scale",
       "set\noffset 1 -6\nscale level\npoint -3 1000\noffset 2 -6\nscale level\npoint -3 500\n"
       "split 12\ncondition < 4\n",
       1, 2, 516},
      {"second scale of the same offset",
       "set\noffset 1 -6\nscale level\npoint -3 1000\nscale phase\npoint 0.5 500\n"
       "split 12\ncondition < 4\n",
       1, 2, 516},
      {"filter scale after an offset scale",
       "set\noffset 1 -6\nscale level\npoint -3 1000\nfilter lowpass 1 -6\nscale p1\npoint 2 500\n"
       "split 12\ncondition < 4\n",
       1, 2, 516},
      {"second scale of the same filter",
       "set\nfilter lowpass 1 -6\nscale p1\npoint 2 1000\nscale p2\npoint -12 500\n"
       "split 12\ncondition < 4\n",
       1, 2, 516},
      {"next filter's scale",
       "set\nfilter lowpass 1 -6\nscale p1\npoint 2 1000\nfilter lowpass 2 -6\nscale p1\n"
       "point 2 500\nsplit 12\ncondition < 4\n",
       1, 2, 516},
      {"offset scale of the next wave set",
       "set\noffset 1 -6\nscale level\npoint -3 1000\nsplit 12\ncondition < 4\n"
       "set\noffset 1 -6\nscale level\npoint -3 500\nsplit 12\ncondition < 4\n",
       2, 4, 1032},
      {"next graph filter's points",
       "set\nfilter graph\ngpoint 5 0\nfilter graph\ngpoint 1 -6\nsplit 12\ncondition < 4\n", 1, 2,
       516},
      {"graph formant's points after a graph filter's",
       "set\nfilter graph\ngpoint 5 0\nformant graph\ngpoint 1 0\nsplit 12\ncondition < 4\n", 1, 2,
       516},
      {"next graph formant's points",
       "set\nformant graph\ngpoint 4000 0\nformant graph\ngpoint 100 -6\nsplit 12\n"
       "condition < 4\n",
       1, 2, 516},
      {"graph formant's points in the next wave set",
       "set\nformant graph\ngpoint 4000 0\nsplit 12\ncondition < 4\n"
       "set\nformant graph\ngpoint 100 -6\nsplit 12\ncondition < 4\n",
       2, 4, 1032},
      {"next split's notes",
       "set\nsplit 12\nnote 66 66 72\ncondition < 4\nsplit 12\nnote 60 60 65\ncondition < 4\n", 2,
       2, 244 + 342},
      {"next split's generated notes after notes of its own",
       "set\nsplit list\nnote 60 60 65\nnote 66 66 72\ncondition < 4\nsplit 12\ncondition < 4\n", 2,
       4, 586 + 516},
      // A condition list appended to the previous split's would ask its
      // harmonics to be 1 and 2 at once, leaving a sample without any.
      {"next split's conditions", "set\nsplit 12\ncondition = 1\nsplit 12\ncondition = 2\n", 2, 4,
       1032},
      {"next wave set's conditions", "set\nsplit 12\ncondition = 1\nset\nsplit 12\ncondition = 2\n",
       2, 4, 1032},
  };
  for (const complete_case& c : cases) {
    SCOPED_TRACE(c.what);
    // The same prefix is used here, so each voice spans 60 to 72.
    run_result r = run_description(debug_head + c.statements);
    expect_complete(r, c.waves, c.samples, c.bytes);
  }

  // Within one list the order is still enforced, and a fresh scale's first
  // point is measured against the voice's low note (60, 261.63 Hz).
  const refused_case refused[] = {
      {"falling points in one scale",
       set_ + "offset 1 -6\nscale level\npoint -3 1000\npoint -3 500\n", 7,
       "Frequency must be increasing."},
      {"second offset's first point below the low note's frequency",
       set_ + "offset 1 -6\nscale level\npoint -3 1000\noffset 2 -6\nscale level\npoint -3 261\n",
       9, "Frequency must be increasing."},
      {"falling graph points of one filter", set_ + "filter graph\ngpoint 5 0\ngpoint 1 -6\n", 6,
       "Frequencies must be increasing."},
      {"a gap between the notes of one split", set_ + "split 12\nnote 66 66 72\nnote 60 60 65\n", 6,
       "Must have current low = previous high + 1."},
  };
  for (const refused_case& c : refused) expect_refused(c);
}

// The offsets, filters, formants and splits of each wave set shape only
// the waves of that set: the generated samples sound exactly like
// explicit samples with the harmonics each set should give.
TEST(WaveSetOrder, EachWaveSetShapesOnlyItsOwnWaves) {
  // Both voices span note 60 alone, so each split 12 makes a single sample centred at 60, and the
  // four waves hold one sample each. Waves Str1 and Str2 are generated by the two sets. Ref's two
  // waves give, as explicit levels for harmonics 1 to 3, what each set must produce.
  run_result r = run_description(
      "file bank\n"
      "option debug\n"
      "voice Str St 0 60 60 sample\n"
      "set\n"
      "offset 1 -20\n"
      "filter graph\n"
      "formant graph\n"
      "split 12\n"
      "condition < 4\n"
      "set\n"
      "offset 3 -20\n"
      "filter graph\n"
      "gpoint 0 0\n"
      "gpoint 0.5 -20\n"
      "formant graph\n"
      "gpoint 300 0\n"
      "gpoint 500 -10\n"
      "split 12\n"
      "condition < 4\n"
      // What each set should make, spelt out.
      "voice Ref St 0 60 60 sample\n"
      "wave\n"
      "sample 60 60 60\n"
      "harmonic 1 -20\n"
      "harmonic 2 0\n"
      "harmonic 3 0\n"
      "wave\n"
      "sample 60 60 60\n"
      "harmonic 1 0\n"
      "harmonic 2 -30\n"
      "harmonic 3 -50\n");
  // Four one-sample waves at centre 60 make 4 × 342 bytes.
  expect_complete(r, 4, 4, 4 * 342);
  ASSERT_GT(r.bank.size(), header_size);
  // Samples 1 and 2 are the generated ones, one per set, so the explicit samples are 3 and 4.
  EXPECT_EQ(sample_name(r.bank, 1), "Str13c  ");
  EXPECT_EQ(sample_name(r.bank, 2), "Str23c  ");
  // The two references must differ, or the equalities below could pass with both sets making the
  // same wave.
  EXPECT_NE(sample_data(r.bank, 3), sample_data(r.bank, 4));
  // Generated and explicit samples must match point for point, not merely be close.
  EXPECT_EQ(sample_data(r.bank, 1), sample_data(r.bank, 3)) << "first set's wave";
  EXPECT_EQ(sample_data(r.bank, 2), sample_data(r.bank, 4)) << "second set's wave";
}

}  // namespace wave_set_order_test
