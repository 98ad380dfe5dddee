#include "listings/generated_waves.h"

#include <cstdio>

#include "core/file_io.h"
#include "core/run_context.h"
#include "listings/normalisation_level.h"

void logws(const run_context& m, double voice_max) {
  // One wave per split, and the expansion runs before any explicit wave of
  // the voice: the generated waves are the first ones of the list.
  int generated = 0;
  for (const wave_set* ws = m.ws_list; ws != nullptr; ws = ws->next)
    for (const wave_split* sp = ws->splits; sp != nullptr; sp = sp->next) ++generated;

  io_printf(m.log_fp, "\n\n*** generated waves for voice %s ***\n\n", m.v_name);
  const wave* w = m.w_list;
  for (int k = 0; k < generated && w != nullptr; ++k, w = w->next) {
    io_printf(m.log_fp, "wave\n");
    for (const sample* s = w->samples; s != nullptr; s = s->next) {
      io_printf(m.log_fp, "sample %d %d %d\n", s->center, s->low, s->high);
      double shift = normalisation_level(m, *s, voice_max);
      // A comment and an empty line: read back, the listing skips both.
      io_printf(m.log_fp, "# Normalized by %g .\n\n", shift);
      for (const harmonic* h = s->harmonics; h != nullptr; h = h->next)
        io_printf(m.log_fp, "harmonic %d %g %g\n", h->number, h->level - shift, h->phase);
    }
  }
  io_printf(m.log_fp, "\n\n*** end generated waves for voice %s ***\n\n", m.v_name);
}
