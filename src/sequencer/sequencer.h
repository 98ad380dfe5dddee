#pragma once

struct run_context;

// Reads one voice, from its "voice" statement (state 3, in the word
// buffers) to the statement after its last one. Returns with state 3 and
// the next voice's statement in the buffers, or with state 20 at the end.
void get_voice(run_context& m);
