// kalvox description [template]: builds one .s1m bank of single-cycle
// waves from a text description of voices.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>

#include "core/errex.h"
#include "core/run_context.h"
#include "diag/debug_dumps.h"
#include "diag/generated_waves.h"
#include "diag/plot_scripts.h"
#include "driver/bank_file.h"
#include "driver/free_lists.h"
#include "output/s1m_writer.h"
#include "output/voice_synthesis.h"
#include "sequencer/header_reader.h"
#include "sequencer/sequencer.h"
#include "sequencer/transitions.h"
#include "statements/header_statements.h"

namespace {

// The straightforward loop alone, for builds that check the fast path
// against it.
#ifdef KALVOX_EXACT_SYNTHESIS
constexpr synthesis_path path = synthesis_path::exact;
#else
constexpr synthesis_path path = synthesis_path::fast;
#endif

void write_voice(run_context& m, double voice_max, unsigned char* scratch) {
  for (wave* w = m.w_list; w != nullptr; w = w->next) {
    add_s1m_wave(m, *w);
    // The chart reads the levels and maxima, not the data being normalised.
    if (m.o_mkplot) plotwave(m, *w, voice_max);
    for (sample* s = w->samples; s != nullptr; s = s->next) {
      // A silent sample divides 0 by 0 here; the writer stores that as 0.
      double divisor = m.v_norm == 2 ? voice_max : s->maxabs;
      for (int i = 0; i < s->length; ++i) s->data[i] = s->data[i] / divisor;
      add_s1m_sample(m, *s);
      write_s1m_sample(m, *s, s->data, scratch);
      add_s1m_layer(m, *s);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  const char* template_path = "init.s1m";
  if (argc < 2) {
    std::printf("Usage:  kalvox file-name <init.s1m path>\n");
    return 0;
  }
  if (argc > 2) template_path = argv[2];

  static run_context m;
  m.log_fp = nullptr;
  m.w_cur = nullptr;
  m.in_fp = std::fopen(argv[1], "r");
  if (m.in_fp == nullptr) errex(m, 0, "Cannot open input file.");
  m.o_lowfreq = 1.0;
  m.o_mindba = -60.0;
  m.linecnt = 0;
  m.state = 0;

  char name[file_name_size] = {};
  get_opts_fname(m, name);
  std::string s1m_name = std::string(name) + ".s1m";
  std::fprintf(m.log_fp, "Output File:  %s\n", s1m_name.c_str());
  open_bank(m, s1m_name);

  // Room for the longest cycle that the lowest allowed frequency can give.
  std::size_t words = static_cast<std::size_t>(std::ceil(44100 / m.o_lowfreq)) + 2;
  std::unique_ptr<unsigned char[]> scratch(new (std::nothrow) unsigned char[2 * words]);
  if (!scratch) errex(m, 0, "Unable to allocate sample memory.");

  m.f_size = 0;
  m.f_waves = 0;
  m.f_samples = 0;
  m.w_list = nullptr;
  m.ws_list = nullptr;
  m.d_malloc = 0;
  m.d_free = 0;
  init_s1m_header(m, template_path);
  write_s1m_header(m);

  while (m.state != end_state) {
    get_voice(m);
    // Every sample of the voice is computed before any is written: with
    // per-voice normalisation each one needs the loudest of them all.
    synthesis_options options;
    options.path = path;
    double voice_max = synthesise_voice(m, options);
    write_voice(m, voice_max, scratch.get());
    if (m.o_debug) {
      dump_m(m);
      wave_set_list_dump(m);
      wave_list_dump(m);
    }
    if (m.o_logws) logws(m, voice_max);
    free_lists(m);
  }

  write_s1m_end(m);
  std::rewind(m.s1m_fp);
  write_s1m_header(m);

  if (m.o_debug) {
    std::fprintf(m.log_fp, "Calls to malloc:  %-9.9d .\n", m.d_malloc);
    std::fprintf(m.log_fp, "Calls to free  :  %-9.9d .\n", m.d_free);
  }
  std::fprintf(m.log_fp, "Waves:             %4d .\n", m.f_waves);
  std::fprintf(m.log_fp, "Samples:           %4d .\n", m.f_samples);
  std::fprintf(m.log_fp, "Sample Bytes:  %8lld .\n", static_cast<long long>(m.f_size));

  commit_bank(m);
  std::fclose(m.in_fp);
  std::fclose(m.log_fp);
  return 0;
}
