#include "core/sampler_units.h"
#include "driver/run.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "core/command_line.h"
#include "core/errex.h"
#include "core/file_io.h"
#include "core/normalisation.h"
#include "core/interrupts.h"
#include "core/record_lists.h"
#include "core/run_context.h"
#include "core/temporaries.h"
#include "listings/debug_dumps.h"
#include "listings/generated_waves.h"
#include "listings/plot_scripts.h"
#include "driver/bank_file.h"
#include "driver/free_lists.h"
#include "driver/terminal.h"
#include "driver/voice_warnings.h"
#include "s1m/s1m_writer.h"
#include "synth/synthesis_machine.h"
#include "synth/voice_synthesis.h"
#include "sequencer/header_reader.h"
#include "sequencer/sequencer.h"
#include "sequencer/transitions.h"
#include "statements/header_statements.h"

namespace {

void write_voice(run_context& m, voice_synthesis& voice, unsigned char* scratch) {
  const double voice_max = voice.maximum();
  wave* last_read = m.w_cur;
  for (wave* w = m.w_list; w != nullptr; w = w->next) {
    // A failure while a wave is written names that wave.
    m.w_cur = w;
    add_s1m_wave(m, *w);
    // The chart reads the levels and maxima, not the data being normalised.
    if (m.o_mkplot) plotwave(m, *w, voice_max);
    if (m.watch.wave_made != nullptr) m.watch.wave_made(m.watch.to, m, *w, voice_max);
    for (sample* s = w->samples; s != nullptr; s = s->next) {
      const double divisor = normalisation_divisor(m.v_norm, s->maxabs, voice_max);
      double* data = voice.points(*s);
      for (int i = 0; i < s->length; ++i) data[i] = data[i] / divisor;
      add_s1m_sample(m, *s);
      write_s1m_sample(m, *s, data, scratch);
      add_s1m_layer(m, *s);
      voice.written(*s);
    }
  }
  m.w_cur = last_read;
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

// A log that lost lines cannot tell of the failure either: standard output
// does, and the earlier log stays.
[[noreturn]] void log_lost(run_context& m) {
  abandon(m.log_fp);
  errex_wave(m, nullptr, "Failed to write log file.");
}

// The log already holds the summary when a file fails to take its name: the
// summary is taken back, and the failure is logged in its place.
void take_back_summary(run_context& m, long summary_at) {
  if (io_truncate(m.log_fp, summary_at)) return;
  // A log that cannot be cut back would go on calling the run a success.
  abandon(m.log_fp);
  if (m.log_in_place) withdraw_file(m.log_name);
  log_lost(m);
}

// The end of a run whose bank is complete and closed under its temporary
// name. The summary says the bank is in place: it is written and synced
// with the log before anything takes its name, then the plot scripts, the
// log and last the bank are renamed. Should a rename fail, the log, still
// open, is cut back to before the summary; until the bank's rename, the
// earlier bank is where it was. A signal waits for all of it.
void put_files_in_place(run_context& m, run_signals& signals) {
  signals.hold();
  if (io_failed(m.log_fp)) log_lost(m);
  long summary_at = io_position(m.log_fp);
  if (summary_at < 0) log_lost(m);
  write_summary(m);
  if (io_failed(m.log_fp) || !io_sync(m.log_fp)) log_lost(m);
  if (const char* wave = commit_plot_scripts()) {
    take_back_summary(m, summary_at);
    errex_wave(m, wave, "Cannot open plot file.");
  }
  if (!commit_temporary(m.log_name, m.log_fp)) log_lost(m);
  m.log_in_place = true;
  if (!commit_temporary(m.s1m_name)) {
    discard_bank(m);
    take_back_summary(m, summary_at);
    errex(m, 0, "Cannot open outputfile (s1m).");
  }
  {
    // Synced already and in place: what close might report has reached
    // the disk.
    io_context in_place("in place ");
    io_close(m.log_fp);
    m.log_fp = nullptr;
  }
  // The plot scripts lie in the current folder, the bank perhaps below it.
  sync_run_folders();
  remove_temporaries();
  signals.disarm();
}

const char* const usage = "Usage:  kalvox file-name <init.s1m path>\n";

const std::string help =
    std::string(usage) +
    "\n"
    "Builds one .s1m bank of single-cycle waves, and its log, in the current\n"
    "folder from a description of voices. The template header is init.s1m in\n"
    "the current folder unless a path is given.\n"
    "\n"
    "Options:\n" +
    self_questions_help +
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

// Help, the version or the bare usage: what is answered without a
// description, or -1 when a run is asked for. Asked for help or the
// version, and nothing else: a description of that name would need a path
// ("./--help").
int answered_without_description(run_context& m, int argc, char** argv) {
  switch (asked_of_itself(argc, argv)) {
    case self_question::help: io_printf(m.out_fp, "%s", help.c_str()); return 0;
    case self_question::version:
      io_printf(m.out_fp, "%s", version_line("kalvox").c_str());
      return 0;
    case self_question::none: break;
  }
  if (argc < 2) {
    io_printf(m.out_fp, "%s", usage);
    return 0;
  }
  // The command line stays as documented: what follows the template is
  // read as nothing.
  if (argc > 3)
    warn(m, 0, 0,
         std::string("the words after the template are ignored, from `") + argv[3] + "` on",
         {"kalvox takes a description and, if given, a template: kalvox DESCRIPTION [TEMPLATE]"});
  return -1;
}

// A description that cannot be opened, named like an option: most likely
// an option kalvox does not have.
void name_like_an_option(run_context& m, const char* path) {
  if (path[0] != '-' || path[1] == '\0') return;
  const std::string word = std::string("`") + path + "`";
  if (std::strcmp(path, "--version") == 0)
    m.refused.advice = word + " asks for the version only as the one argument";
  else if (asks_of_itself(path))
    m.refused.advice = word + " asks for the help only as the one argument";
  else
    m.refused.advice = word + " is no option of kalvox: -h, --help and --version are, each alone";
  m.refused.advice +=
      std::string("; a description of that name is given with its folder: ./") + path;
}

void open_description(run_context& m, const char* path) {
  int description = io_open_read(path);
  if (description < 0) {
    name_like_an_option(m, path);
    errex(m, 0, "Cannot open input file.");
  }
  // A folder opens as a stream too, and then fails to read.
  struct stat kind;
  if (!io_fstat(description, &kind) || S_ISDIR(kind.st_mode)) {
    io_close_read(description);
    errex(m, 0, "Cannot open input file.");
  }
  m.in_fp = fdopen(description, "r");
  if (m.in_fp == nullptr) {
    io_close_read(description);
    errex(m, 0, "Cannot open input file.");
  }
}

// The voice just read, made and written, its listings given, and let go.
void make_voice(run_context& m, const synthesis_options& options, unsigned char* scratch) {
  // Every sample's largest point is known before any sample is written:
  // with per-voice normalisation each one needs the loudest of them all.
  // The debug dump counts the allocations of a voice made anew.
  const bool recalled = m.watch.recall != nullptr && m.watch.remember != nullptr && !m.o_debug;
  const std::string key = recalled ? synthesis_key(m, options) : std::string();
  std::function<bool(voice_points&)> recall;
  if (recalled)
    recall = [&m, &key](voice_points& v) { return m.watch.recall(m.watch.voices, key, v); };
  voice_synthesis voice(m, options, recall);
  if (recalled && !voice.recalled() && voice.kept())
    m.watch.remember(m.watch.voices, key, voice.held());
  const double voice_max = voice.maximum();
  warn_of_quiet_waves(m, voice_max);
  write_voice(m, voice, scratch);
  if (m.o_debug) {
    dump_m(m);
    wave_set_list_dump(m);
    wave_list_dump(m);
  }
  if (m.o_logws) logws(m, voice_max);
  free_lists(m);
}

// m is fresh: its counts, lists and options are their defaults.
int run(run_context& m, int argc, char** argv, synthesis_path path, run_signals& signals) {
  const int answered = answered_without_description(m, argc, argv);
  if (answered >= 0) return answered;
  m.template_path = argc > 2 ? argv[2] : "init.s1m";
  // Before the lock and the first temporary file: a signal at any moment
  // finds them.
  signals.arm();
  const synthesis_machine machine = machine_from_environment();
  if (machine.refusal != nullptr) errex(m, 0, machine.refusal);
  open_description(m, argv[1]);

  char name[file_name_size] = {};
  get_opts_fname(m, name);
  if (m.watch.listing) m.o_logws = 1;
  char s1m_name[sizeof m.s1m_name];
  std::snprintf(s1m_name, sizeof s1m_name, "%s.s1m", name);
  io_printf(m.log_fp, "Output File:  %s\n", s1m_name);
  open_bank(m, name);

  // Room for the longest cycle that the lowest allowed frequency can give.
  std::size_t words = static_cast<std::size_t>(std::ceil(point_rate / m.o_lowfreq)) + 2;
  std::unique_ptr<unsigned char[]> scratch(new_array<unsigned char>(2 * words));
  if (!scratch) errex(m, 0, "Unable to allocate sample memory.");

  init_s1m_header(m, m.template_path);
  write_s1m_header(m);
  synthesis_options options;
  options.path = path;
  options.threads = machine.threads;
  options.kernel = machine.kernel;
  bank_names names;
  while (m.state != end_state) {
    get_voice(m);
    warn_of_taken_names(m, names);
    make_voice(m, options, scratch.get());
  }

  write_s1m_end(m);
  rewind_s1m(m);
  write_s1m_header(m);
  finish_bank(m);
  put_files_in_place(m, signals);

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

int kalvox_run(int argc, char** argv, std::FILE* out, synthesis_path path,
               const run_watch* watch) {
  run_context m;
  // What the run prints goes out through the file seam, after whatever the
  // caller had printed.
  std::fflush(out);
  io_attach(m.stdout_file, fileno(out));
  m.out_fp = &m.stdout_file;
  // Every diagnostic of the run goes to standard error as well, where the
  // musician is looking.
  terminal term;
  io_attach(term.err, 2);
  if (argc >= 2) term.description = argv[1];
  m.listener = {show_on_terminal, &term};
  if (watch != nullptr) {
    m.watch = *watch;
    if (watch->listener.take != nullptr) m.listener = watch->listener;
  }
  temporaries_start();
  int status;
  {
    run_signals signals;
    try {
      status = run(m, argc, argv, path, signals);
    } catch (const run_failure&) {
      release(m);
      status = 1;
    }
  }
  // Help that standard output could not take (a full disk, say) was not
  // given.
  if (m.stdout_file.used > 0 && !io_flush(m.out_fp)) status = 1;
  return status;
}
