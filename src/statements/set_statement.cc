#include "core/errex.h"
#include "core/normalisation.h"
#include "core/record_lists.h"
#include "core/run_context.h"
#include "reader/line_reader.h"
#include "reader/number_words.h"
#include "statements/value_rules.h"
#include "statements/wave_set_statements.h"

namespace {

const value_rule offset_level = {bound::closed, -90, 90, "Level must be between -90 and 90."};
const value_rule offset_phase = {bound::upper_open, 0, 1, "Phase must be >= 0.0 and < 1.0 ."};

}  // namespace

void set_proc(run_context& m) {
  // A recipe spreads samples over the voice's keyboard range: without one
  // there is nothing to lay them on.
  if (m.v_low == -1) errex(m, 1, "Voice high/low notes needed for defining wave sets.");
  if (argc != 1) errex(m, 1, "Incorrect number of arguments.");
  wave_set* ws = counted_new<wave_set>(m, 1, "Unable to allocate wave set struct.");
  append_record(m.ws_list, m.ws_cur, ws);
  // Generated samples keep their levels relative to each other unless the
  // voice asks for every sample at full scale.
  if (m.v_norm == norm_unset) m.v_norm = norm_per_voice;
}

void offset_proc(run_context& m) {
  if (argc < 3 || argc > 4) errex(m, 1, "Incorrect number of arguments.");
  int number = int_word(m, arg2, "Harmonic bad number.");
  if (number < 1) refuse_range(m, arg2, "Harmonic must be >= 1.", "harmonics are numbered from 1");
  double level = real_word(m, arg3, "Level bad number.");
  check_value(m, arg3, level, offset_level);
  double phase = 0;
  if (argc == 4) {
    phase = real_word(m, arg4, "Phase bad number.");
    check_value(m, arg4, phase, offset_phase);
  }
  offset* o = counted_new<offset>(m, 1, "Unable to allocate offset struct.");
  append_record(m.ws_cur->offsets, m.o_cur, o);
  o->harmonic = number;
  o->level = level;
  o->phase = phase;
}
