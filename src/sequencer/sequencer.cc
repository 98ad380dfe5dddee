/*
 * Reads one voice by dispatching each statement to the handler for the state it brought the
 * sequencer into, reading on with `advance` until a transition finishes the voice.
 */
#include "sequencer/sequencer.h"

#include "core/run_context.h"
#include "expand/explicit_waves.h"
#include "sequencer/transitions.h"
#include "statements/voice_statement.h"
#include "statements/wave_set_statements.h"

namespace {

using handler = void (*)(run_context&);

struct state_handler {
  grammar_state state;
  handler proc;
};

// The handler of the statement that each state holds.
const state_handler handlers[] = {
    {at_voice, voice_proc},          {at_set, set_proc},
    {at_offset, offset_proc},        {at_offset_scale, scale_proc},
    {at_offset_point, point_proc},   {at_filter, filter_proc},
    {at_filter_scale, scale_proc},   {at_filter_point, point_proc},
    {at_filter_gpoint, gpoint_proc}, {at_formant, formant_proc},
    {at_formant_gpoint, gpoint_proc}, {at_split, split_proc},
    {at_note, note_proc},            {at_condition, condition_proc},
    {at_wave, wave_proc},            {at_sample, sample_proc},
    {at_harmonic, harmonic_proc},
};

// A linear search for the state. A state with no row, such as `end_state`, gets no handler, so
// nothing is done for it.
void handle(run_context& m) {
  for (const state_handler& h : handlers)
    if (h.state == m.state) return h.proc(m);
}

}  // namespace

void get_voice(run_context& m) {
  // Handles before reading, because the statement that put the sequencer in its current state is
  // already in the word buffers.
  do handle(m);
  while (!advance(m));
}
