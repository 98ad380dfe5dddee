// "scale" and "point": a quantity that follows the sample's pitch; "gpoint":
// the curve of a graph filter or formant.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/errex.h"
#include "core/pitch.h"
#include "core/record_lists.h"
#include "core/run_context.h"
#include "reader/line_reader.h"
#include "reader/number_words.h"
#include "statements/value_rules.h"
#include "statements/wave_set_statements.h"

namespace {

constexpr unsigned all_types = 0x1ffu;
constexpr unsigned type_bit(shape_type t) { return 1u << t; }
constexpr unsigned peaks = type_bit(shape_cos) | type_bit(shape_triangle);
constexpr unsigned slopes =
    type_bit(shape_highpass) | type_bit(shape_lowpass) | type_bit(shape_lowpass_f);
constexpr unsigned shelves = type_bit(shape_highshelf) | type_bit(shape_lowshelf);
constexpr unsigned bands = type_bit(shape_band);

// What a scale can follow, by s_type 1..6: the offset's level and phase,
// the filter's p1 to p4.
struct scale_target {
  grammar_state state;  // what the scale follows
  const char* word;
  int s_type;
  unsigned types;       // filter types that have the parameter
  const char* missing;  // when the current filter's type has it not
  const char* already;  // when its scale already has points
};

const scale_target scale_targets[] = {
    {at_offset_scale, "level", 1, all_types, nullptr, "Level for this offset already scaled."},
    {at_offset_scale, "phase", 2, all_types, nullptr, "Phase for this offset already scaled."},
    {at_filter_scale, "p1", 3, all_types, nullptr, "P1 for this filter already scaled."},
    {at_filter_scale, "p2", 4, all_types, nullptr, "P2 for this filter already scaled."},
    {at_filter_scale, "p3", 5, all_types & ~slopes, "No p3 for this filter type.",
     "P3 for this filter already scaled."},
    {at_filter_scale, "p4", 6, bands, "No p4 for this filter type",
     "P4 for this filter already scaled."},
};

// The values a point may give, by what it scales; for p2 to p4 also by the
// filter's type. A point's rules are its own: a cos width must stay above 0.
struct point_rule {
  int s_type;
  unsigned types;
  value_rule rule;
};

const point_rule point_rules[] = {
    {1, all_types, {bound::closed, -90, 90, "Level must be between -90 and 90."}},
    {2, all_types, {bound::upper_open, 0, 1, "Phase must be >= than 0.0 and < 1.0 ."}},
    {3, all_types, {bound::closed, 0, 10, "P1 must be between 0 and 10."}},
    {4, peaks | shelves, {bound::closed, -90, 90, "P2 must be between -90 and 90."}},
    {4, slopes, {bound::nonzero, 0, 0, "P2 may not be 0.0 ."}},
    {4, bands, {bound::closed, 0, 10, "P2 not between 0.0 and 10.0 ."}},
    {5, peaks, {bound::lower_open, 0, 10, "P3 must be > 0 and <= 10."}},
    {5, shelves, {bound::nonzero, 0, 0, "P3 may not be 0.0 ."}},
    {5, bands, {bound::closed, -90, 90, "P3 must be between -90.0 and 90.0 ."}},
    {6, bands, {bound::nonzero, 0, 0, "P4 may not be 0.0 ."}},
};

// The list that the points of s_type go to; null for no known s_type.
scale_point** scale_list(run_context& m, int s_type) {
  switch (s_type) {
    case 1: return &m.o_cur->level_sc;
    case 2: return &m.o_cur->phase_sc;
    case 3: return &m.fi_cur->p1_sc;
    case 4: return &m.fi_cur->p2_sc;
    case 5: return &m.fi_cur->p3_sc;
    case 6: return &m.fi_cur->p4_sc;
    default: return nullptr;
  }
}

// The frequency word is not above the point before (or the voice's low
// note). A value word that would have been a good frequency there says
// the two were written the other way round, as gpoint takes them.
[[noreturn]] void refuse_point(run_context& m, double previous) {
  refusal why;
  why.word = 3;
  char said[120];
  std::snprintf(said, sizeof said, "is not above %g Hz, %s", previous,
                m.sc_cur != nullptr ? "the frequency of the point before"
                                    : "the voice's low note, where the scale begins");
  why.said = said;
  double value = 0;
  if (aconvd(arg2, &value) == 0 && value > previous)
    why.advice = "the words look swapped: `point` takes the value first, then the frequency";
  errex_refused(m, "Frequency must be increasing.", why);
}

}  // namespace

void scale_proc(run_context& m) {
  if (m.state == at_filter_scale && m.fi_cur->type == shape_graph)
    errex(m, 1, "Cannot scale filter type graph.");
  if (argc != 2) errex(m, 1, "Incorrect number of arguments.");
  if (m.state != at_offset_scale && m.state != at_filter_scale)
    errex(m, 1, "Bug! scale_proc called with unknown state.");
  for (const scale_target& t : scale_targets) {
    if (t.state != m.state || std::strcmp(arg2, t.word) != 0) continue;
    if (t.missing != nullptr && (t.types & type_bit(shape_type(m.fi_cur->type))) == 0)
      errex(m, 1, t.missing);
    if (*scale_list(m, t.s_type) != nullptr) errex(m, 1, t.already);
    m.s_type = t.s_type;
    return;
  }
  std::vector<std::string> targets;
  for (const scale_target& t : scale_targets)
    if (t.state == m.state) targets.push_back(t.word);
  errex_refused(m,
                m.state == at_offset_scale ? "Can only scale level or phase for an offset."
                                              : "Can only scale p1, p2, p3, p4 for a filter.",
                one_of(2, targets));
}

void point_proc(run_context& m) {
  if (argc != 3) errex(m, 1, "Must have point value frequency.");
  double freq = real_word(m, arg3, "Frequency bad number.");
  // The statement's own value holds at the voice's low note; every point
  // lies above the one before.
  double previous = m.sc_cur != nullptr ? m.sc_cur->freq : note_frequency(m.v_low);
  if (!(freq > previous)) refuse_point(m, previous);
  double value = real_word(m, arg2, "Value bad number.");
  unsigned type = m.s_type >= 3 ? type_bit(shape_type(m.fi_cur->type)) : all_types;
  for (const point_rule& r : point_rules)
    if (r.s_type == m.s_type && (r.types & type) != 0) check_value(m, arg2, value, r.rule);
  scale_point* p = counted_new<scale_point>(m, 1, "Unable to allocate scale struct.");
  scale_point** head = scale_list(m, m.s_type);
  if (head == nullptr) errex(m, 1, "Bug! m->s_type unknown when allocating point.");
  append_record(*head, m.sc_cur, p);
  p->value = value;
  p->freq = freq;
}

void gpoint_proc(run_context& m) {
  const bool under_filter = m.state == at_filter_gpoint;
  int owner_type = under_filter ? m.fi_cur->type : m.fo_cur->type;
  if (owner_type != shape_graph) errex(m, 1, "gpoint only allowed for graph filter/formant.");
  if (argc != 3) errex(m, 1, "Incorrect number of arguments.");
  double freq = real_word(m, arg2, "Frequency bad number.");
  if (under_filter && (freq < 0 || freq > 11))
    refuse_range(m, arg2, "Frequency (octave) not between 0 and 11.", "the range is 0 to 11");
  if (freq < 0 || freq > 40000)
    refuse_range(m, arg2, "Frequency not between 0 and 40000.", "the range is 0 to 40000");
  double gain = real_word(m, arg3, "Gain bad number.");
  if (gain < -90 || gain > 90) refuse_range(m, arg3, "Gain not between -90 and 90.", "the range is -90 to 90");
  if (m.gp_cur != nullptr && !(freq > m.gp_cur->freq)) {
    char said[80];
    std::snprintf(said, sizeof said, "is not above %g, the frequency of the gpoint before", m.gp_cur->freq);
    errex_refused(m, "Frequencies must be increasing.", saying(2, said));
  }
  graph_point* g = counted_new<graph_point>(m, 1, "Unable to allocate graph point struct.");
  append_record(under_filter ? m.fi_cur->gpoints : m.fo_cur->gpoints, m.gp_cur, g);
  g->freq = freq;
  g->gain = gain;
}
