#include "driver/run.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "core/errex.h"
#include "core/file_io.h"
#include "core/record_lists.h"
#include "core/run_context.h"
#include "diag/debug_dumps.h"
#include "diag/generated_waves.h"
#include "diag/plot_scripts.h"
#include "driver/bank_file.h"
#include "driver/free_lists.h"
#include "driver/interrupts.h"
#include "output/s1m_writer.h"
#include "output/voice_synthesis.h"
#include "sequencer/header_reader.h"
#include "sequencer/sequencer.h"
#include "sequencer/transitions.h"
#include "statements/header_statements.h"

namespace {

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

void write_summary(run_context& m) {
  if (m.o_debug) {
    io_printf(m.log_fp, "Calls to malloc:  %-9.9d .\n", m.d_malloc);
    io_printf(m.log_fp, "Calls to free  :  %-9.9d .\n", m.d_free);
  }
  io_printf(m.log_fp, "Waves:             %4d .\n", m.f_waves);
  io_printf(m.log_fp, "Samples:           %4d .\n", m.f_samples);
  io_printf(m.log_fp, "Sample Bytes:  %8lld .\n", static_cast<long long>(m.f_size));
}

// Cuts the log back to where the summary began; false when it cannot.
bool take_back_summary(const run_context& m, long summary_at) {
  return summary_at >= 0 && truncate(m.log_name, summary_at) == 0;
}

// A log that lost lines cannot tell of the failure either: standard output
// does, and the log keeps no summary that would call the run a success.
[[noreturn]] void log_lost(run_context& m, long summary_at) {
  if (m.log_fp != nullptr) std::fclose(m.log_fp);
  m.log_fp = nullptr;
  take_back_summary(m, summary_at);
  discard_bank(m);
  std::fprintf(m.out_fp, "Error:  Failed to write log file.\n");
  throw run_failure{};
}

// The bank could not take its name after the summary was logged: the
// summary is taken back and the failure logged in its place.
[[noreturn]] void bank_lost(run_context& m, long summary_at) {
  if (!take_back_summary(m, summary_at)) log_lost(m, summary_at);
  m.log_fp = std::fopen(m.log_name, "a");
  if (m.log_fp == nullptr) log_lost(m, summary_at);
  errex(m, 0, "Cannot open outputfile (s1m).");
}

const char* const help =
    "Usage:  kalvox file-name <init.s1m path>\n"
    "\n"
    "Builds one .s1m bank of single-cycle waves, and its log, in the current\n"
    "folder from a description of voices. The template header is init.s1m in\n"
    "the current folder unless a path is given.\n"
    "\n"
    "Statements:\n"
    "  file name                      names the bank and the log\n"
    "  option lowfreq|mindba value    option debug|logws|mkplot|plotfreq|plotpause\n"
    "  voice name category [bend [low high [sample|voice]]]\n"
    "  set, offset, filter, scale, point, gpoint, formant, split, note, condition\n"
    "                                 wave sets: spectral recipes\n"
    "  wave, sample, harmonic         explicit waves\n"
    "\n"
    "The manual: man kalvox\n";

int run(run_context& m, int argc, char** argv, synthesis_path path, run_signals& signals) {
  m.template_path = "init.s1m";
  // Asked for help or the version, and nothing else: a description of that
  // name would need a path ("./--help").
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    std::fputs(help, m.out_fp);
    return 0;
  }
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::fprintf(m.out_fp, "kalvox %s\n", KALVOX_VERSION);
    return 0;
  }
  if (argc < 2) {
    std::fprintf(m.out_fp, "Usage:  kalvox file-name <init.s1m path>\n");
    return 0;
  }
  if (argc > 2) m.template_path = argv[2];

  m.log_fp = nullptr;
  m.w_cur = nullptr;
  // A folder opens as a stream too, and then fails to read.
  struct stat kind;
  if (stat(argv[1], &kind) == 0 && S_ISDIR(kind.st_mode)) errex(m, 0, "Cannot open input file.");
  m.in_fp = std::fopen(argv[1], "r");
  if (m.in_fp == nullptr) errex(m, 0, "Cannot open input file.");
  m.o_lowfreq = 1.0;
  m.o_mindba = -60.0;
  m.linecnt = 0;
  m.state = 0;

  char name[file_name_size] = {};
  get_opts_fname(m, name);
  char s1m_name[sizeof m.s1m_name];
  std::snprintf(s1m_name, sizeof s1m_name, "%s.s1m", name);
  io_printf(m.log_fp, "Output File:  %s\n", s1m_name);
  open_bank(m, name);
  signals.arm(m.s1m_tmp_name);

  // Room for the longest cycle that the lowest allowed frequency can give.
  std::size_t words = static_cast<std::size_t>(std::ceil(44100 / m.o_lowfreq)) + 2;
  std::unique_ptr<unsigned char[]> scratch(new_array<unsigned char>(2 * words));
  if (!scratch) errex(m, 0, "Unable to allocate sample memory.");

  m.f_size = 0;
  m.f_waves = 0;
  m.f_samples = 0;
  m.w_list = nullptr;
  m.ws_list = nullptr;
  m.d_malloc = 0;
  m.d_free = 0;
  init_s1m_header(m, m.template_path);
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
  rewind_s1m(m);
  write_s1m_header(m);
  finish_bank(m);

  // The summary says the bank is complete: it goes to the log, and the log
  // to the disk, before the bank takes its name; status 0 means both whole.
  if (io_failed(m.log_fp)) log_lost(m, -1);
  long summary_at = std::ftell(m.log_fp);
  write_summary(m);
  bool logged = summary_at >= 0 && !io_failed(m.log_fp) && io_sync(m.log_fp);
  std::FILE* log = m.log_fp;
  m.log_fp = nullptr;
  if (!io_close(log) || !logged) log_lost(m, summary_at);
  if (!commit_bank(m)) bank_lost(m, summary_at);
  signals.disarm();

  std::fclose(m.in_fp);
  m.in_fp = nullptr;
  return 0;
}

// What a failed run leaves open or allocated; the files it wrote are the
// error exit's.
void release(run_context& m) {
  if (m.in_fp != nullptr) std::fclose(m.in_fp);
  m.in_fp = nullptr;
  free_lists(m);
}

}  // namespace

int kalvox_run(int argc, char** argv, std::FILE* out, synthesis_path path) {
  run_context m;
  m.out_fp = out;
  io_start_run();
  run_signals signals;
  try {
    return run(m, argc, argv, path, signals);
  } catch (const run_failure&) {
    release(m);
    return 1;
  }
}
