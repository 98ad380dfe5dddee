#include "sequencer/transitions.h"

#include <cstring>
#include <string>

#include "core/errex.h"
#include "core/run_context.h"
#include "expand/expansion.h"
#include "reader/line_reader.h"

namespace {

// Further actions, carried out in this order after the clearings.
enum actions : unsigned {
  expand = 1u << 0,         // the voice's wave sets become its first waves
  close_wave = 1u << 1,     // the explicit wave at w_cur gets its layers
  reset_samples = 1u << 2,  // w_samples back to 0
  clear_wave = 1u << 3,     // w_cur back to null
  finish = 1u << 4,         // return to the caller
};

struct transition {
  grammar_state from;
  const char* word;  // null: the end of the description
  unsigned clears;   // current_record bits
  unsigned then;
  grammar_state to;
};

const transition transitions[] = {
    {at_start, "file", 0, 0, at_file},
    {at_file, "option", 0, 0, at_option},
    {at_file, "voice", 0, finish, at_voice},
    {at_option, "option", 0, 0, at_option},
    {at_option, "voice", 0, finish, at_voice},
    {at_voice, "set", 0, 0, at_set},
    {at_voice, "wave", 0, 0, at_wave},
    // A wave set: offsets, filters, formants, splits, in this order; only
    // the splits are required. Each list's current record is let go as
    // its section ends, so the next set starts lists of its own.
    {at_set, "offset", 0, 0, at_offset},
    {at_set, "filter", 0, 0, at_filter},
    {at_set, "formant", 0, 0, at_formant},
    {at_set, "split", 0, 0, at_split},
    {at_offset, "offset", 0, 0, at_offset},
    {at_offset, "scale", 0, 0, at_offset_scale},
    {at_offset, "filter", c_o, 0, at_filter},
    {at_offset, "formant", c_o, 0, at_formant},
    {at_offset, "split", c_o, 0, at_split},
    {at_offset_scale, "point", 0, 0, at_offset_point},
    {at_offset_point, "point", 0, 0, at_offset_point},
    {at_offset_point, "scale", c_sc, 0, at_offset_scale},
    {at_offset_point, "offset", c_sc, 0, at_offset},
    {at_offset_point, "filter", c_sc | c_o, 0, at_filter},
    {at_offset_point, "formant", c_sc | c_o, 0, at_formant},
    {at_offset_point, "split", c_sc | c_o, 0, at_split},
    {at_filter, "filter", 0, 0, at_filter},
    {at_filter, "scale", 0, 0, at_filter_scale},
    {at_filter, "gpoint", 0, 0, at_filter_gpoint},
    {at_filter, "formant", c_fi, 0, at_formant},
    {at_filter, "split", c_fi, 0, at_split},
    {at_filter_scale, "point", 0, 0, at_filter_point},
    {at_filter_point, "point", 0, 0, at_filter_point},
    {at_filter_point, "scale", c_sc, 0, at_filter_scale},
    {at_filter_point, "filter", c_sc, 0, at_filter},
    {at_filter_point, "formant", c_sc | c_fi, 0, at_formant},
    {at_filter_point, "split", c_sc | c_fi, 0, at_split},
    {at_filter_gpoint, "gpoint", 0, 0, at_filter_gpoint},
    {at_filter_gpoint, "filter", c_gp, 0, at_filter},
    {at_filter_gpoint, "formant", c_gp | c_fi, 0, at_formant},
    {at_filter_gpoint, "split", c_gp | c_fi, 0, at_split},
    {at_formant, "formant", 0, 0, at_formant},
    {at_formant, "gpoint", 0, 0, at_formant_gpoint},
    {at_formant, "split", c_fo, 0, at_split},
    {at_formant_gpoint, "gpoint", 0, 0, at_formant_gpoint},
    {at_formant_gpoint, "formant", c_gp, 0, at_formant},
    {at_formant_gpoint, "split", c_gp | c_fo, 0, at_split},
    {at_split, "note", 0, 0, at_note},
    {at_split, "condition", 0, 0, at_condition},
    {at_note, "note", 0, 0, at_note},
    {at_note, "condition", c_note, 0, at_condition},
    // After a condition: more of them, the next split or set, or the end
    // of the wave sets, which are then expanded all together.
    {at_condition, "condition", 0, 0, at_condition},
    {at_condition, "split", c_wpc, 0, at_split},
    {at_condition, "set", c_wpc | c_wp, 0, at_set},
    {at_condition, "wave", c_wpc | c_wp | c_ws, expand, at_wave},
    {at_condition, "voice", c_wpc | c_wp | c_ws, expand | clear_wave | finish, at_voice},
    {at_condition, nullptr, 0, expand | finish, end_state},
    {at_wave, "sample", 0, 0, at_sample},
    {at_sample, "harmonic", 0, 0, at_harmonic},
    {at_harmonic, "harmonic", 0, 0, at_harmonic},
    {at_harmonic, "sample", c_h, 0, at_sample},
    {at_harmonic, "wave", c_h | c_s, close_wave | reset_samples, at_wave},
    {at_harmonic, "voice", c_h | c_s, close_wave | reset_samples | clear_wave | finish, at_voice},
    {at_harmonic, nullptr, 0, close_wave | finish, end_state},
};

const transition* find(grammar_state from, const char* word) {
  for (const transition& t : transitions) {
    if (t.from != from) continue;
    if (word == nullptr ? t.word == nullptr : t.word != nullptr && std::strcmp(t.word, word) == 0)
      return &t;
  }
  return nullptr;
}

struct state_messages {
  const char* at_end;
  const char* otherwise;
};

// By state, from at_start to at_harmonic.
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
// order of a description, one sentence per statement. `voice` and `wave`
// have none: every state that refuses them still needs a statement, and
// the needs below name it.
struct order_rule {
  const char* word;
  const char* rule;
};

const char* const sections =
    "a wave set's sections follow its `set` in the order offsets, filters, formants, splits, "
    "and come before the voice's explicit waves";

const order_rule order_rules[] = {
    {"file", "the `file` statement comes first, and only once"},
    {"option", "options come before the first voice"},
    {"set", "a wave set follows its voice, or the last condition of the set before it"},
    {"offset", sections},
    {"filter", sections},
    {"formant", sections},
    {"split", sections},
    {"scale",
     "a `scale` follows the offset or filter it scales, or another scale's points; a filter "
     "has scales or gpoints, not both"},
    {"point", "points follow the `scale` they belong to"},
    {"gpoint", "gpoints follow a `graph` filter or formant"},
    {"note", "notes follow their `split`, before its conditions"},
    {"condition", "conditions follow their `split` and its notes"},
    {"sample", "a `sample` follows its `wave` or the harmonics of the sample before it"},
    {"harmonic", "harmonics follow their `sample`"},
};

// The statements a state cannot do without: where the description stands,
// nothing may end it or go on past it until one of them comes. A state
// that needs either of two statements has a row for each.
struct need {
  grammar_state state;
  const char* word;
  const char* rule;
};

const char* const split_needed = "a wave set needs at least one `split`, with its conditions";
const char* const point_needed = "a `scale` needs at least one `point`";
const char* const condition_needed = "a `split` needs at least one `condition`";
const char* const voice_needed = "the `file` statement and the options are followed by a `voice`";
const char* const set_or_wave_needed =
    "a `voice` statement is followed by a wave set (`set`) or a `wave`";

const need needs[] = {
    {at_start, "file", "a description starts with `file NAME`"},
    {at_file, "voice", voice_needed},
    {at_option, "voice", voice_needed},
    {at_voice, "set", set_or_wave_needed},
    {at_voice, "wave", set_or_wave_needed},
    {at_set, "split", split_needed},
    {at_offset, "split", split_needed},
    {at_offset_scale, "point", point_needed},
    {at_offset_point, "split", split_needed},
    {at_filter, "split", split_needed},
    {at_filter_scale, "point", point_needed},
    {at_filter_point, "split", split_needed},
    {at_filter_gpoint, "split", split_needed},
    {at_formant, "split", split_needed},
    {at_formant_gpoint, "split", split_needed},
    {at_split, "condition", condition_needed},
    {at_note, "condition", condition_needed},
    {at_wave, "sample", "a `wave` needs at least one `sample`"},
    {at_sample, "harmonic", "a `sample` needs at least one `harmonic`"},
};

const char* need_of(grammar_state state) {
  for (const need& n : needs)
    if (n.state == state) return n.rule;
  return nullptr;
}

// The need that the word shows missing: the word would be taken once the
// statements this state needs were given, each with what it needs in
// turn. Null when the word is refused for a reason of its own: a `filter`
// after a formant is no sign of a missing split, for no split and its
// conditions lead back to the filters of their wave set.
const char* missing_before(grammar_state state, const char* word) {
  bool reached[end_state + 1] = {};
  grammar_state ahead[end_state + 1];
  int count = 0;
  ahead[count++] = state;
  reached[state] = true;
  for (int k = 0; k < count; ++k)
    for (const need& n : needs) {
      if (n.state != ahead[k]) continue;
      const grammar_state to = find(n.state, n.word)->to;
      if (!reached[to]) {
        reached[to] = true;
        ahead[count++] = to;
      }
    }
  for (int k = 1; k < count; ++k)
    if (find(ahead[k], word) != nullptr) return need_of(state);
  return nullptr;
}

// What the statement word at the current line could have been, and, for a
// word that belongs elsewhere, the statement missing before it or the rule
// it broke.
refusal unexpected(grammar_state state, const char* word) {
  refusal why;
  for (const transition& t : transitions)
    if (t.from == state && t.word != nullptr) why.choices.push_back(t.word);
  if (word == nullptr) return why;
  if (const char* rule = missing_before(state, word)) {
    why.said = std::string("comes too soon: ") + rule;
    return why;
  }
  for (const order_rule& r : order_rules)
    if (std::strcmp(r.word, word) == 0) why.said = std::string("is out of place: ") + r.rule;
  return why;
}

}  // namespace

void clear_current(run_context& m, unsigned c) {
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

bool advance(run_context& m) {
  bool more = get_input(m) != 0;
  const transition* t = find(m.state, more ? arg1 : nullptr);
  if (t == nullptr)
    errex_refused(m, more ? messages[m.state].otherwise : messages[m.state].at_end,
                  unexpected(m.state, more ? arg1 : nullptr));
  clear_current(m, t->clears);
  if (t->then & expand) gen_waves(m);
  if (t->then & close_wave) m.w_cur->layers = m.w_samples;
  if (t->then & reset_samples) m.w_samples = 0;
  if (t->then & clear_wave) m.w_cur = nullptr;
  m.state = t->to;
  return (t->then & finish) != 0;
}
