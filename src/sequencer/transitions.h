// The grammar of a description as a table of transitions between states.
#pragma once

struct run_context;

// The state that ends a description.
constexpr int end_state = 20;

// Reads the statement after the one just handled and takes the transition
// that its first word (or the end of the description) selects in the
// current state, with the clearings and actions of that row. Returns true
// when the row ends a part: the header, or a voice. An unexpected word or
// end ends the run with the state's message.
bool advance(run_context& m);
