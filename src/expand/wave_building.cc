/*
 * Each add_ function allocates a record, appends it to its list, makes it current in m, and
 * numbers and names it from the counters. The check_ functions go to errex first if a limit would
 * be passed. A wave must be current before add_sample, and a sample before add_harmonic.
 * not_too_high judges a harmonic at the sample's top key with the voice's bend.
 */
#include "expand/wave_building.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/file_io.h"
#include "core/errex.h"
#include "core/pitch.h"
#include "core/record_lists.h"
#include "core/run_context.h"
#include "core/sampler_units.h"
#include "core/sample_geometry.h"

namespace {

const char hex_digits[] = "0123456789abcdef";

}  // namespace

void check_wave_limits(run_context& m, int flag) {
  if (m.v_waves + 1 > 4) errex(m, flag, "Too many waves in voice.");
  if (m.f_waves + 1 > 1024) errex(m, flag, "Too many waves in file.");
}

void add_wave(run_context& m, int flag) {
  wave* w = counted_new<wave>(m, flag, "Unable to allocate wave struct.");
  append_record(m.w_list, m.w_cur, w);
  m.v_waves += 1;
  m.f_waves += 1;
  w->number = m.f_waves;
  std::memcpy(w->cat, m.v_cat, sizeof w->cat);
  std::size_t n = std::strlen(m.v_name);
  if (n > 5) n = 5;
  std::memcpy(w->name, m.v_name, n);
  // At most five letters of the voice's name, then the wave's place in the voice: voice "strings",
  // second wave, gives "strin2".
  w->name[n] = static_cast<char>('0' + m.v_waves);
  w->name[n + 1] = '\0';
}

void check_sample_limits(run_context& m, int flag) {
  if (m.w_samples + 1 > 128) errex(m, flag, "Too many samples in wave.");
  if (m.f_samples + 1 > 1024) errex(m, flag, "Too many samples in file.");
}

void add_sample(run_context& m, int flag, int center, int low, int high, double freq) {
  sample* s = counted_new<sample>(m, flag, "Unable to allocate sample struct.");
  append_record(m.w_cur->samples, m.s_cur, s);
  m.w_samples += 1;
  m.f_samples += 1;
  // A new sample has no harmonics yet; add_harmonic records each harmonic's number here.
  m.s_lastharm = 0;
  s->number = m.f_samples;
  std::memcpy(s->cat, m.w_cur->cat, sizeof s->cat);
  std::size_t n = std::strlen(m.w_cur->name);
  std::memcpy(s->name, m.w_cur->name, n);
  // The centre note follows the wave's name as two hex digits: wave "strin2" with centre 60 gives
  // "strin23c", eight letters plus the terminator.
  s->name[n] = hex_digits[(center >> 4) & 15];
  s->name[n + 1] = hex_digits[center & 15];
  s->name[n + 2] = '\0';
  s->freq = freq;
  s->center = center;
  s->low = low;
  s->high = high;
  // This comes last because it works from freq.
  set_sample_geometry(*s);
}

void add_harmonic(run_context& m, int flag, int number, double level, double phase) {
  harmonic* h = counted_new<harmonic>(m, flag, "Unable to allocate harmonic struct.");
  append_record(m.s_cur->harmonics, m.h_cur, h);
  m.s_lastharm = number;
  h->number = number;
  h->level = level;
  h->phase = phase;
}

void allocate_wave(run_context& m) {
  check_wave_limits(m, 0);
  add_wave(m, 0);
  if (m.o_debug) io_printf(m.log_fp, "Allocated wave %s.\n", m.w_cur->name);
}

void allocate_sample(run_context& m, const split_note& note) {
  double freq = note_frequency(note.center);
  check_sample_limits(m, 0);
  // Only the top key is held to the voice's range; the low key is kept as given.
  int high = note.high > m.v_high ? m.v_high : note.high;
  add_sample(m, 0, note.center, note.low, high, freq);
  if (m.o_debug) io_printf(m.log_fp, "Allocated sample %s.\n", m.s_cur->name);
}

void allocate_harmonic(run_context& m, int number, double level, double phase) {
  add_harmonic(m, 0, number, level, phase);
}

double reach_ratio(const run_context& m) {
  const sample& s = *m.s_cur;
  return semitones(s.high - s.center + m.v_bend);
}

int not_too_high(const run_context& m, int n, double reach) {
  double f = (n * m.s_cur->freq) * reach;
  // With freq 440 and a reach of 1.5, harmonic 33 reaches 21780 Hz and passes a highest_hz of
  // 22050, while harmonic 34 reaches 22440 and fails.
  return f > highest_hz ? 0 : 1;
}

int not_too_high(const run_context& m, int n) { return not_too_high(m, n, reach_ratio(m)); }
