#include "sequencer/transitions.h"

#include <cstring>
#include <string>

#include "core/errex.h"
#include "core/run_context.h"
#include "generate/expansion.h"
#include "reader/line_reader.h"

namespace {

// Current pointers set back to null when statements leave their list's scope.
enum clears : unsigned {
  c_ws = 1u << 0,
  c_o = 1u << 1,
  c_fi = 1u << 2,
  c_sc = 1u << 3,  // with s_type
  c_gp = 1u << 4,
  c_fo = 1u << 5,
  c_wp = 1u << 6,
  c_note = 1u << 7,
  c_wpc = 1u << 8,
  c_s = 1u << 9,
  c_h = 1u << 10,
};

// Further actions, carried out in this order after the clearings.
enum actions : unsigned {
  expand = 1u << 0,         // the voice's wave sets become its first waves
  close_wave = 1u << 1,     // the explicit wave at w_cur gets its layers
  reset_samples = 1u << 2,  // w_samples back to 0
  clear_wave = 1u << 3,     // w_cur back to null
  finish = 1u << 4,         // return to the caller
};

struct transition {
  int from;
  const char* word;  // null: the end of the description
  unsigned clears;
  unsigned then;
  int to;
};

const transition transitions[] = {
    {0, "file", 0, 0, 1},
    {1, "option", 0, 0, 2},
    {1, "voice", 0, finish, 3},
    {2, "option", 0, 0, 2},
    {2, "voice", 0, finish, 3},
    {3, "set", 0, 0, 4},
    {3, "wave", 0, 0, 17},
    // A wave set: offsets, filters, formants, splits, in this order; only
    // the splits are required. Each list's current record is let go as
    // its section ends, so the next set starts lists of its own.
    {4, "offset", 0, 0, 5},
    {4, "filter", 0, 0, 8},
    {4, "formant", 0, 0, 12},
    {4, "split", 0, 0, 14},
    {5, "offset", 0, 0, 5},
    {5, "scale", 0, 0, 6},
    {5, "filter", c_o, 0, 8},
    {5, "formant", c_o, 0, 12},
    {5, "split", c_o, 0, 14},
    {6, "point", 0, 0, 7},
    {7, "point", 0, 0, 7},
    {7, "scale", c_sc, 0, 6},
    {7, "offset", c_sc, 0, 5},
    {7, "filter", c_sc | c_o, 0, 8},
    {7, "formant", c_sc | c_o, 0, 12},
    {7, "split", c_sc | c_o, 0, 14},
    {8, "filter", 0, 0, 8},
    {8, "scale", 0, 0, 9},
    {8, "gpoint", 0, 0, 11},
    {8, "formant", c_fi, 0, 12},
    {8, "split", c_fi, 0, 14},
    {9, "point", 0, 0, 10},
    {10, "point", 0, 0, 10},
    {10, "scale", c_sc, 0, 9},
    {10, "filter", c_sc, 0, 8},
    {10, "formant", c_sc | c_fi, 0, 12},
    {10, "split", c_sc | c_fi, 0, 14},
    {11, "gpoint", 0, 0, 11},
    {11, "filter", c_gp, 0, 8},
    {11, "formant", c_gp | c_fi, 0, 12},
    {11, "split", c_gp | c_fi, 0, 14},
    {12, "formant", 0, 0, 12},
    {12, "gpoint", 0, 0, 13},
    {12, "split", c_fo, 0, 14},
    {13, "gpoint", 0, 0, 13},
    {13, "formant", c_gp, 0, 12},
    {13, "split", c_gp | c_fo, 0, 14},
    {14, "note", 0, 0, 15},
    {14, "condition", 0, 0, 16},
    {15, "note", 0, 0, 15},
    {15, "condition", c_note, 0, 16},
    // After a condition: more of them, the next split or set, or the end
    // of the wave sets, which are then expanded all together.
    {16, "condition", 0, 0, 16},
    {16, "split", c_wpc, 0, 14},
    {16, "set", c_wpc | c_wp, 0, 4},
    {16, "wave", c_wpc | c_wp | c_ws, expand, 17},
    {16, "voice", c_wpc | c_wp | c_ws, expand | clear_wave | finish, 3},
    {16, nullptr, 0, expand | finish, end_state},
    {17, "sample", 0, 0, 18},
    {18, "harmonic", 0, 0, 19},
    {19, "harmonic", 0, 0, 19},
    {19, "sample", c_h, 0, 18},
    {19, "wave", c_h | c_s, close_wave | reset_samples, 17},
    {19, "voice", c_h | c_s, close_wave | reset_samples | clear_wave | finish, 3},
    {19, nullptr, 0, close_wave | finish, end_state},
};

struct state_messages {
  const char* at_end;
  const char* otherwise;
};

const state_messages messages[end_state] = {
    {"End of file while looking for file.", "Expecting file."},
    {"End of file while looking for option or voice.", "Expecting option or voice."},
    {"End of file while looking for option or voice.", "Expecting option or voice."},
    {"End of file while looking for set or wave.", "Expecting set or wave."},
    {"End of file while looking for offset, filter, formant, or split.",
     "Expecting offset, filter, formant or split."},
    {"End of file while looking for offset, scale, filter, formant, or split.",
     "Expecting offset, scale, filter, formant or split."},
    {"End of file while looking for point.", "Expecting point."},
    {"End of file while looking for point, scale, offset,filter, formant, or split.",
     "Expecting point, scale, offset, filter, formant, or split."},
    {"End of file while looking for filter, scale, gpoint, formant, or split.",
     "Expecting filter, scale, gpoint, formant or split."},
    {"End of file while looking for point.", "Expecting point."},
    {"End of file while looking for point, filter, formant, or split.",
     "Expecting point, scale, filter, formant, or split."},
    {"End of file while looking for gpoint, filter,formant, or split.",
     "Expecting gpoint, filter, formant, or split."},
    {"End of file while looking for formant, gpoint, or split.",
     "Expecting formant, gpoint, or split."},
    {"End of file while looking for gpoint, formant, or split.",
     "Expecting gpoint, formant, or split."},
    {"End of file while looking for note or condition.", "Expecting note or condition."},
    {"End of file while looking for note or condition.", "Expecting note or condition."},
    {nullptr, "Expecting condition, split, wave, set, voice, or end of file."},
    {"End of file while looking for sample.", "Expecting sample."},
    {"End of file while looking for harmonic.", "Expecting harmonic."},
    {nullptr, "Expecting harmonic, sample, wave, voice, or end of file."},
};

// Why a statement word that kalvox knows cannot stand where it is: the
// order of a description, one sentence per statement.
struct order_rule {
  const char* word;
  const char* rule;
};

const order_rule order_rules[] = {
    {"file", "the `file` statement comes first, and only once"},
    {"option", "options come before the first voice"},
    {"voice", "every voice has a wave set or a wave before the next voice begins"},
    {"set", "a wave set follows its voice, or the last condition of the set before it"},
    {"offset", "a wave set's sections come in the order offsets, filters, formants, splits"},
    {"filter", "a wave set's sections come in the order offsets, filters, formants, splits"},
    {"formant", "a wave set's sections come in the order offsets, filters, formants, splits"},
    {"split", "a wave set's sections come in the order offsets, filters, formants, splits"},
    {"scale", "a `scale` follows the offset or filter it scales"},
    {"point", "points follow the `scale` they belong to"},
    {"gpoint", "gpoints follow a `graph` filter or formant"},
    {"note", "notes follow their `split`, before its conditions"},
    {"condition", "conditions follow their `split` and its notes"},
    {"wave", "a wave follows its voice, the last condition of its wave sets, or another wave"},
    {"sample", "a `sample` follows its `wave` or the harmonics of the sample before it"},
    {"harmonic", "harmonics follow their `sample`"},
};

// What the statement word at the current line could have been, and, for a
// word that belongs elsewhere, the rule it broke.
refusal unexpected(int state, const char* word) {
  refusal why;
  for (const transition& t : transitions)
    if (t.from == state && t.word != nullptr) why.choices.push_back(t.word);
  if (word != nullptr)
    for (const order_rule& r : order_rules)
      if (std::strcmp(r.word, word) == 0) why.said = std::string("is out of place: ") + r.rule;
  return why;
}

const transition* find(int from, const char* word) {
  for (const transition& t : transitions) {
    if (t.from != from) continue;
    if (word == nullptr ? t.word == nullptr : t.word != nullptr && std::strcmp(t.word, word) == 0)
      return &t;
  }
  return nullptr;
}

void apply_clears(run_context& m, unsigned c) {
  if (c & c_ws) m.ws_cur = nullptr;
  if (c & c_o) m.o_cur = nullptr;
  if (c & c_fi) m.fi_cur = nullptr;
  if (c & c_sc) {
    m.sc_cur = nullptr;
    m.s_type = 0;
  }
  if (c & c_gp) m.gp_cur = nullptr;
  if (c & c_fo) m.fo_cur = nullptr;
  if (c & c_wp) m.wp_cur = nullptr;
  if (c & c_note) m.note_cur = nullptr;
  if (c & c_wpc) m.wpc_cur = nullptr;
  if (c & c_s) m.s_cur = nullptr;
  if (c & c_h) m.h_cur = nullptr;
}

}  // namespace

bool advance(run_context& m) {
  bool more = get_input(m) != 0;
  const transition* t = find(m.state, more ? arg1 : nullptr);
  if (t == nullptr)
    errex_refused(m, more ? messages[m.state].otherwise : messages[m.state].at_end,
                  unexpected(m.state, more ? arg1 : nullptr));
  apply_clears(m, t->clears);
  if (t->then & expand) gen_waves(m);
  if (t->then & close_wave) m.w_cur->layers = m.w_samples;
  if (t->then & reset_samples) m.w_samples = 0;
  if (t->then & clear_wave) m.w_cur = nullptr;
  m.state = t->to;
  return (t->then & finish) != 0;
}
