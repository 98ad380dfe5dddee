// The grammar of a description as a table of transitions between states.
#pragma once

struct run_context;

// The records that are "current" while their statements are read: each is
// let go when the description leaves its list's scope.
enum current_record : unsigned {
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
  every_current = (1u << 11) - 1,
};

// Sets the chosen current pointers back to null.
void clear_current(run_context& m, unsigned records);

// Reads the statement after the one just handled and takes the transition
// that its first word (or the end of the description) selects in the
// current state, with the clearings and actions of that row. Returns true
// when the row ends a part: the header, or a voice. An unexpected word or
// end ends the run with the state's message.
bool advance(run_context& m);
