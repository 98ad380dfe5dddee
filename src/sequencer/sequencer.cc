#include "sequencer/sequencer.h"

#include "core/errex.h"
#include "core/run_context.h"
#include "generate/explicit_waves.h"
#include "sequencer/transitions.h"
#include "statements/voice_statement.h"

namespace {

using handler = void (*)(run_context&);

struct state_handler {
  int state;
  handler proc;
};

const state_handler handlers[] = {
    {3, voice_proc},
    {17, wave_proc},
    {18, sample_proc},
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
