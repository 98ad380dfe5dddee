#include "expand/expansion.h"

#include <cmath>

#include "core/errex.h"
#include "core/record_lists.h"
#include "core/run_context.h"
#include "expand/conditions.h"
#include "expand/level_shaping.h"
#include "expand/shapes.h"
#include "expand/wave_building.h"

namespace {

void fill_sample(run_context& m, const wave_set& ws, const wave_split& sp) {
  // What every harmonic of the sample shares, worked out once.
  const double reach = reach_ratio(m);
  const bool shaped = ws.filters != nullptr || ws.formants != nullptr;
  harmonic_place at = place_of(m, 1);
  for (int n = 1; not_too_high(m, n, reach); ++n) {
    if (!chk_wp_conds(m, n, sp.cond_list)) continue;
    double level = 0;
    double phase = 0;
    apply_offsets(m, ws, n, level, phase);
    if (shaped) {
      at.n = n;
      at.x = octaves(n * m.s_cur->freq);
      shape_by_filters(m, ws, at, level);
      shape_by_formants(m, ws, at, level);
    }
    // Quieter than the threshold: left out without a trace. So is a level
    // that is no finite number (an infinite slope, say): no sample can
    // carry it, and it would silence the whole voice when normalised.
    if (level >= m.o_mindba && std::isfinite(level)) allocate_harmonic(m, n, level, phase);
  }
}

}  // namespace

void gen_waves(run_context& m) {
  for (const wave_set* ws = m.ws_list; ws != nullptr; ws = ws->next) {
    for (wave_split* sp = ws->splits; sp != nullptr; sp = sp->next) {
      allocate_wave(m);
      make_note_list(m, *ws, *sp);
      for (const split_note* nr = sp->note_list; nr != nullptr; nr = nr->next) {
        allocate_sample(m, *nr);
        fill_sample(m, *ws, *sp);
        if (m.h_cur == nullptr) errex(m, 0, "Sample with no harmonics.");
        m.h_cur = nullptr;
      }
      m.s_cur = nullptr;
      m.w_cur->layers = m.w_samples;
      m.w_samples = 0;
      m.note_cur = nullptr;
    }
  }
}

void make_note_list(run_context& m, const wave_set&, wave_split& split) {
  if (split.note_list != nullptr) return;
  if (split.notes == 0) errex(m, 0, "Notes = 'list' and no note list, nothing to generate.");
  // Each range starts at its centre: the sample sounds at its lowest note
  // and is pitched up across the rest.
  for (int a = m.v_low; a <= m.v_high; a += split.notes) {
    split_note* note = counted_new<split_note>(m, 0, "Unable to allocate note struct.");
    append_record(split.note_list, m.note_cur, note);
    note->center = a;
    note->low = a;
    note->high = a + split.notes - 1 > m.v_high ? m.v_high : a + split.notes - 1;
  }
}
