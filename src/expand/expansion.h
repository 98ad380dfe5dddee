// A voice's wave sets turned into waves: one per split, one sample per
// note range, every harmonic up to the aliasing limit that passes the
// split's conditions and whose shaped level reaches the threshold.
#pragma once

struct run_context;
struct wave_set;
struct wave_split;

void gen_waves(run_context& m);

// Lays a split's note ranges over the voice's range when it has no "note"
// statements. The wave set is not looked at.
void make_note_list(run_context& m, const wave_set& ws, wave_split& split);
