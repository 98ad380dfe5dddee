#include "sequencer/sequencer.h"

#include "core/run_context.h"
#include "generate/explicit_waves.h"
#include "sequencer/transitions.h"
#include "statements/voice_statement.h"
#include "statements/wave_set_statements.h"

namespace {

using handler = void (*)(run_context&);

struct state_handler {
  int state;
  handler proc;
};

// The handler of the statement that each state holds.
const state_handler handlers[] = {
    {3, voice_proc},   {4, set_proc},        {5, offset_proc},    {6, scale_proc},
    {7, point_proc},   {8, filter_proc},     {9, scale_proc},     {10, point_proc},
    {11, gpoint_proc}, {12, formant_proc},   {13, gpoint_proc},   {14, split_proc},
    {15, note_proc},   {16, condition_proc}, {17, wave_proc},     {18, sample_proc},
    {19, harmonic_proc},
};

void handle(run_context& m) {
  for (const state_handler& h : handlers)
    if (h.state == m.state) return h.proc(m);
}

}  // namespace

void get_voice(run_context& m) {
  do handle(m);
  while (!advance(m));
}
