// "filter" and "formant": one parameter matrix each, read by one routine.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/errex.h"
#include "core/record_lists.h"
#include "core/run_context.h"
#include "reader/line_reader.h"
#include "reader/number_words.h"
#include "statements/value_rules.h"
#include "statements/wave_set_statements.h"

namespace {

// What a parameter must also satisfy with respect to the ones before it.
enum class tie {
  none,
  same_sign_as_p2,  // a shelf's slope heads towards its gain
  // Compares only with p[0], which has been read by then, so it fits a p2; the formant band is the
  // row that uses it.
  not_below_p1,     // a band's upper edge
};

// One of p1 to p4 for one type: whether its word is expected, the range it must fall in, and any
// tie to the parameters before it, checked after the range.
struct parameter {
  bool taken;  // false: the type has no such word, and stores 0
  value_rule rule;
  tie also;
};

// One type keyword of a matrix, with the shape_type it stores and the four parameters read from
// words 3 to 6 in order.
struct shape_row {
  const char* keyword;
  shape_type type;
  parameter p[4];
};

// Everything read_shape needs for one statement. It holds the message for an unknown keyword and
// one bad-number message per parameter position. It also holds the rows, searched in order;
// row_count must match their array.
struct shape_matrix {
  const char* unknown_type;
  const char* bad_number[4];
  const shape_row* rows;
  int row_count;
};

// read_shape skips a parameter that is not taken, so this rule is never checked and the stored
// value stays 0.
constexpr parameter none = {false, {bound::any, 0, 0, nullptr}, tie::none};

// Filters give p1 in octaves, from 0 to 10, and formants give it in Hz, from 1 to 20000. Slopes
// refuse only zero and leave their sign free.
constexpr value_rule octave_p1 = {bound::closed, 0, 10, "P1 not between 0.0 and 10.0 ."};
constexpr value_rule hz_p1 = {bound::closed, 1, 20000, "P1 not between 1.0 and 20,000.0 ."};
constexpr value_rule gain_p2 = {bound::closed, -90, 90, "P2 not between -90.0 and 90.0 ."};
constexpr value_rule slope_p2 = {bound::nonzero, 0, 0, "P2 may not be 0.0 ."};
constexpr value_rule width_p3 = {bound::closed, 0, 10, "P3 not between 0.0 and 10.0 ."};
constexpr value_rule slope_p3 = {bound::nonzero, 0, 0, "P3 may not be 0.0 ."};
constexpr value_rule slope_p4 = {bound::nonzero, 0, 0, "P4 may not be 0.0 ."};

// Shared entries for the rows below; of these, p3_shelf is the only one also tied to p2's sign.
constexpr parameter p1_octaves = {true, octave_p1, tie::none};
constexpr parameter p1_hz = {true, hz_p1, tie::none};
constexpr parameter p2_gain = {true, gain_p2, tie::none};
constexpr parameter p2_slope = {true, slope_p2, tie::none};
constexpr parameter p3_width = {true, width_p3, tie::none};
constexpr parameter p3_shelf = {true, slope_p3, tie::same_sign_as_p2};
constexpr parameter p4_slope = {true, slope_p4, tie::none};

// Filters sit relative to each sample's fundamental: edges and centres in
// octaves above it.
const shape_row filter_rows[] = {
    {"cos", shape_cos, {p1_octaves, p2_gain, p3_width, none}},
    {"triangle", shape_triangle, {p1_octaves, p2_gain, p3_width, none}},
    {"highpass", shape_highpass, {p1_octaves, p2_slope, none, none}},
    {"lowpass", shape_lowpass, {p1_octaves, p2_slope, none, none}},
    {"lowpass_f", shape_lowpass_f, {p1_octaves, p2_slope, none, none}},
    {"highshelf", shape_highshelf, {p1_octaves, p2_gain, p3_shelf, none}},
    {"lowshelf", shape_lowshelf, {p1_octaves, p2_gain, p3_shelf, none}},
    {"band",
     shape_band,
     {p1_octaves,
      {true, {bound::closed, 0, 10, "P2 not between 0.0 and 10.0 ."}, tie::none},
      {true, {bound::closed, -90, 90, "P3 not between -90.0 and 90.0 ."}, tie::none},
      p4_slope}},
    {"graph", shape_graph, {none, none, none, none}},
};

// Formants stay put in Hz whatever the sample's pitch.
const shape_row formant_rows[] = {
    {"cos", shape_cos, {p1_hz, p2_gain, p3_width, none}},
    {"triangle", shape_triangle, {p1_hz, p2_gain, p3_width, none}},
    {"highpass", shape_highpass, {p1_hz, p2_slope, none, none}},
    {"lowpass", shape_lowpass, {p1_hz, p2_slope, none, none}},
    {"highshelf", shape_highshelf, {p1_hz, p2_gain, p3_shelf, none}},
    {"lowshelf", shape_lowshelf, {p1_hz, p2_gain, p3_shelf, none}},
    {"band",
     shape_band,
     {p1_hz,
      {true, {bound::closed, 1, 20000, "P2 not between 1.0 and 20,000.0 ."}, tie::not_below_p1},
      {true, {bound::closed, -90, 90, "P3 must be between -90.0 and 90.0 ."}, tie::none},
      p4_slope}},
    {"graph", shape_graph, {none, none, none, none}},
};

// The filter table has lowpass_f and the formant table does not, so that keyword is known to
// "filter" and refused by "formant".
const shape_matrix filter_matrix = {
    "Unknown filter type.",
    {"P1, bad number.", "P2 bad number.", "P3 bad number.", "P4 bad number."},
    filter_rows,
    sizeof filter_rows / sizeof filter_rows[0],
};

// Here the band's p2 must not lie below p1, both in Hz; the filter band's p2 has no such tie.
const shape_matrix formant_matrix = {
    "Unknown formant type.",
    {"P1 bad number.", "P2 bad number.", "P3 bad number.", "P4 bad number."},
    formant_rows,
    sizeof formant_rows / sizeof formant_rows[0],
};

// Hands the parsed statement from read_shape to filter_proc and formant_proc; parameters a type
// does not take stay 0.
struct shape {
  shape_type type;
  double p[4];
};

// Words 3 to 6 are p1 to p4. Each parameter is looked at in turn: a type
// that takes it needs its word, one that does not refuses it, so extra
// words are reported only once everything before them has passed.
shape read_shape(run_context& m, const shape_matrix& matrix) {
  if (argc < 2) errex(m, 1, "Incorrect number of arguments.");
  const shape_row* row = nullptr;
  // Stops at the first row whose keyword matches exactly, case included.
  for (int k = 0; k < matrix.row_count && row == nullptr; ++k)
    if (std::strcmp(arg2, matrix.rows[k].keyword) == 0) row = &matrix.rows[k];
  // The refusal offers every keyword of this matrix, in table order, as the choices for word 2.
  if (row == nullptr) {
    std::vector<std::string> types;
    for (int k = 0; k < matrix.row_count; ++k) types.push_back(matrix.rows[k].keyword);
    errex_refused(m, matrix.unknown_type, one_of(2, types));
  }
  shape s = {row->type, {0, 0, 0, 0}};
  for (int k = 0; k < 4; ++k) {
    const parameter& p = row->p[k];
    // Parameter k is word k + 3, so argc >= words means that word is present. For example, cos
    // takes p1 to p3, and with argc 6 its untaken p4 refuses the sixth word.
    const int words = k + 3;
    if (!p.taken) {
      if (argc >= words) errex(m, 1, "Too many arguments for this type.");
      continue;
    }
    if (argc < words) errex(m, 1, "Incorrect number of arguments.");
    s.p[k] = real_word(m, argsv[k + 2], matrix.bad_number[k]);
    check_value(m, argsv[k + 2], s.p[k], p.rule);
    // This runs after the range check, so p3 is not zero, and a p2 of 0 passes with either sign.
    // For example, a lowshelf with p2 -6 and p3 2 is refused, while p3 -2 passes.
    if (p.also == tie::same_sign_as_p2 &&
        ((s.p[1] < 0 && s.p[k] > 0) || (s.p[1] > 0 && s.p[k] < 0)))
      errex(m, 1, "p2 and p3 must have same sign.");
    // For example, a formant band of 500 then 300 is refused, while 300 then 500, or two equal
    // values, pass.
    if (p.also == tie::not_below_p1 && s.p[0] > s.p[k]) errex(m, 1, "P1 must be <= P2.");
  }
  return s;
}

// A cut given a positive slope boosts instead: legal, and almost never
// what the musician meant.
void warn_boosting_cut(run_context& m, const shape& s) {
  const bool lowpass = s.type == shape_lowpass || s.type == shape_lowpass_f;
  // Only highpass and the two lowpass kinds warn, and only with a slope above 0; zero was already
  // refused by the slope rule.
  if ((!lowpass && s.type != shape_highpass) || !(s.p[1] > 0)) return;
  char note[256];
  // arg4 is the slope as written, and the suggestion is its negation: for 6 the note proposes -6.
  std::snprintf(note, sizeof note, "`%s` dB are added per %s %s it; a slope that cuts is negative, such as `%g`",
                arg4, s.type == shape_lowpass_f ? "harmonic" : "octave", lowpass ? "above" : "below",
                -s.p[1]);
  // The warning is aimed at word 4, the slope; the shape is not changed here.
  warn(m, 4, 0,
       lowpass ? "rising slope on a lowpass: harmonics above the corner get louder"
               : "falling slope on a highpass: harmonics below the edge get louder",
       {note});
}

}  // namespace

// The whole statement is read and checked before anything is allocated, so a refused filter leaves
// no record.
void filter_proc(run_context& m) {
  shape s = read_shape(m, filter_matrix);
  warn_boosting_cut(m, s);
  filter* f = counted_new<filter>(m, 1, "Unable to allocate filter struct.");
  // ws_cur must already name a wave set; the new filter becomes fi_cur, which later scale and
  // gpoint statements use.
  append_record(m.ws_cur->filters, m.fi_cur, f);
  f->type = s.type;
  f->p1 = s.p[0];
  f->p2 = s.p[1];
  f->p3 = s.p[2];
  f->p4 = s.p[3];
}

// Follows filter_proc's path with the formant table and the same cut warning; the record goes to
// the wave set's formants and becomes fo_cur.
void formant_proc(run_context& m) {
  shape s = read_shape(m, formant_matrix);
  warn_boosting_cut(m, s);
  formant* f = counted_new<formant>(m, 1, "Unable to allocate formant struct.");
  append_record(m.ws_cur->formants, m.fo_cur, f);
  f->type = s.type;
  f->p1 = s.p[0];
  f->p2 = s.p[1];
  f->p3 = s.p[2];
  f->p4 = s.p[3];
}
