/*
 * Works out how one harmonic's level and phase change under its wave set. Offsets match a harmonic
 * number, filters sit in octaves above the current sample's fundamental, and formants sit at fixed
 * frequencies. Any parameter may follow the pitch through scale, which reads m.s_cur, so the
 * current sample must be set before any call. apply_filters and apply_formants work out the
 * harmonic's place themselves, while the shape_by_ functions take one from place_of.
 */
#include "expand/level_shaping.h"

#include "core/pitch.h"
#include "core/run_context.h"
#include "expand/shapes.h"

namespace {

// A null list leaves the value as written; any other list goes through scale.
double scaled(const run_context& m, const scale_point* points, double value) {
  return points != nullptr ? scale(m, points, value) : value;
}

}  // namespace

void apply_offsets(run_context& m, const wave_set& ws, int n, double& level, double& phase) {
  // Every offset naming harmonic n adds to the level and phase, so two offsets for the same
  // harmonic add up.
  for (const offset* o = ws.offsets; o != nullptr; o = o->next) {
    if (o->harmonic != n) continue;
    level += scaled(m, o->level_sc, o->level);
    phase += scaled(m, o->phase_sc, o->phase);
  }
}

// For f0 = 220 Hz and n = 4, x is octaves(880) and fundamental is octaves(220), two less.
harmonic_place place_of(const run_context& m, int n) {
  const double f0 = m.s_cur->freq;
  return {n, octaves(n * f0), octaves(f0)};
}

void apply_filters(run_context& m, const wave_set& ws, int n, double& level) {
  if (ws.filters == nullptr) return;
  shape_by_filters(m, ws, place_of(m, n), level);
}

void apply_formants(run_context& m, const wave_set& ws, int n, double& level) {
  if (ws.formants == nullptr) return;
  shape_by_formants(m, ws, place_of(m, n), level);
}

void shape_by_filters(run_context& m, const wave_set& ws, const harmonic_place& at, double& level) {
  const double x = at.x;
  for (const filter* f = ws.filters; f != nullptr; f = f->next) {
    double q1 = scaled(m, f->p1_sc, f->p1);
    double q2 = scaled(m, f->p2_sc, f->p2);
    double q3 = scaled(m, f->p3_sc, f->p3);
    double q4 = scaled(m, f->p4_sc, f->p4);
    // Edges and centres are given in octaves above the fundamental; only
    // lowpass_f counts in harmonic numbers.
    if (f->type != shape_lowpass_f && f->type != shape_graph) q1 = q1 + at.fundamental;
    // A band has two edges, so its second edge is moved onto the fundamental as well: on 220 Hz,
    // edges 1 and 2 become octaves(440) and octaves(880).
    if (f->type == shape_band) q2 = q2 + at.fundamental;
    switch (f->type) {
      case shape_cos: level += f_cos(x, q1, q2, q3); break;
      case shape_triangle: level += f_tri(x, q1, q2, q3); break;
      case shape_highpass: level += f_hpf(x, q1, q2); break;
      case shape_lowpass: level += f_lpf(x, q1, q2); break;
      // lowpass_f measures in harmonic numbers: with edge 10 and slope -3, harmonic 12 gets -6 dB.
      case shape_lowpass_f: level += f_lpf(at.n, q1, q2); break;
      case shape_highshelf: level += f_hs(m, x, q1, q2, q3); break;
      case shape_lowshelf: level += f_ls(m, x, q1, q2, q3); break;
      case shape_band: level += f_band(m, x, q1, q2, q3, q4); break;
      // f_graph places the points on the fundamental itself (relative 1), so q1 is not used.
      case shape_graph: level += f_graph(m, x, f->gpoints, 1); break;
    }
  }
}

void shape_by_formants(run_context& m, const wave_set& ws, const harmonic_place& at,
                       double& level) {
  const double x = at.x;
  for (const formant* f = ws.formants; f != nullptr; f = f->next) {
    if (f->type == shape_graph) {
      level += f_graph(m, x, f->gpoints, 0);
      continue;
    }
    // Formant centres are in Hz, so a formant at 880 Hz stays there whatever the sample's pitch. A
    // lowpass_f formant matches no case and adds nothing.
    const double c = octaves(f->p1);
    switch (f->type) {
      case shape_cos: level += f_cos(x, c, f->p2, f->p3); break;
      case shape_triangle: level += f_tri(x, c, f->p2, f->p3); break;
      case shape_highpass: level += f_hpf(x, c, f->p2); break;
      case shape_lowpass: level += f_lpf(x, c, f->p2); break;
      case shape_highshelf: level += f_hs(m, x, c, f->p2, f->p3); break;
      case shape_lowshelf: level += f_ls(m, x, c, f->p2, f->p3); break;
      case shape_band: level += f_band(m, x, c, octaves(f->p2), f->p3, f->p4); break;
    }
  }
}

double scale(const run_context& m, const scale_point* points, double value) {
  const sample& s = *m.s_cur;
  // The sample that starts at the voice's low note takes the value as
  // written, whatever its frequency.
  if (s.low == m.v_low) return value;
  // The line starts at the voice's low note with the unscaled value, so a first point above the
  // sample's frequency is reached from there.
  double lower_freq = note_frequency(m.v_low);
  double lower_value = value;
  const double f = s.freq;
  const scale_point* last = nullptr;
  const scale_point* above = nullptr;
  for (const scale_point* p = points; p != nullptr && above == nullptr; p = p->next) {
    if (p->freq <= f) {
      lower_freq = p->freq;
      lower_value = p->value;
      last = p;
    } else {
      above = p;
    }
  }
  // At or past the last point, that point's value holds.
  if (above == nullptr) return last->value;
  // With points 220 Hz = 0 and 880 Hz = 12 and a sample at 440 Hz, the sample is one of the two
  // octaves along, which gives 6.
  return lower_value + (octaves(f) - octaves(lower_freq)) /
                           (octaves(above->freq) - octaves(lower_freq)) *
                           (above->value - lower_value);
}
