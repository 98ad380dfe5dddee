// All state of one run: options, totals, counters, the current voice and
// the current record of every list. The driver owns the only instance.
#pragma once

#include <cstdint>
#include <cstdio>

#include "core/diagnostics.h"
#include "core/file_io.h"
#include "core/grammar_state.h"
#include "core/run_watch.h"
#include "core/wave_records.h"
#include "core/wave_set_records.h"

struct run_context {
  std::FILE* in_fp = nullptr;
  out_file* s1m_fp = nullptr;
  out_file* log_fp = nullptr;
  grammar_state state = at_start;
  std::int64_t linecnt = 0;  // 64 bits: a description of any length counts right
  int f_waves = 0;
  int f_samples = 0;
  std::int64_t f_size = 0;  // bytes of sample data: 64 bits, never wraps
  char v_cat[3] = {};
  char v_name[13] = {};
  int v_bend = 0;
  int v_low = -1;
  int v_high = -1;
  int v_norm = 0;  // norm_unset, norm_per_sample or norm_per_voice (normalisation.h)
  double o_lowfreq = 1.0;
  double o_mindba = -60.0;
  int o_debug = 0;
  int o_logws = 0;
  int o_mkplot = 0;
  int o_plotfreq = 0;
  int o_plotpause = 0;
  int d_malloc = 0;
  int d_free = 0;
  wave_set* ws_list = nullptr;
  wave* w_list = nullptr;
  int v_waves = 0;
  int w_samples = 0;
  int s_lastharm = 0;
  int s_type = 0;  // what the open scale applies to; 0 none
  wave_set* ws_cur = nullptr;
  offset* o_cur = nullptr;
  filter* fi_cur = nullptr;
  scale_point* sc_cur = nullptr;
  graph_point* gp_cur = nullptr;
  formant* fo_cur = nullptr;
  wave_split* wp_cur = nullptr;
  split_note* note_cur = nullptr;
  split_condition* wpc_cur = nullptr;
  wave* w_cur = nullptr;
  sample* s_cur = nullptr;
  harmonic* h_cur = nullptr;

  // Where the run's own text goes before the log exists: standard output.
  out_file* out_fp = nullptr;
  const char* template_path = nullptr;
  // The bank and the log are written under temporary names beside their
  // final ones and renamed only when complete, so a failed run never costs
  // an earlier bank or log. Names of at most 8 characters and an ending: no
  // allocation needed.
  char log_name[48] = {};
  char s1m_name[48] = {};
  // The log has its name already and holds the summary: a failure after
  // that takes the summary back out of it.
  bool log_in_place = false;
  // Where the statement being read lies, what the statement refused in it,
  // and who takes the diagnostics.
  statement_place place;
  // Where the current voice's statement lies: its line, and the columns of
  // its name and of its normalisation word (its first word when it has
  // none), for what is found about the voice once its waves are made.
  std::int64_t v_line = 0;
  int v_name_column = 0;
  int v_norm_column = 0;
  refusal refused;
  diagnostic_listener listener;
  run_watch watch;
  out_file stdout_file;
  out_file s1m_file;
  out_file log_file;
};
