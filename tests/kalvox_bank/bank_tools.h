// What the kalvox-bank tests share: running the command, what the bank
// holds according to the run's debug dump, and SoundFont and WAV files read
// by their own bytes.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/leftovers.h"
#include "support/run_kalvox.h"

namespace kalvox_test {

struct tool_run {
  int status = -1;  // the exit status; -1 when a signal ended it
  int signal = 0;   // the signal that ended it, otherwise
  std::string out, err;
  std::string trace;  // under strace: what it saw
};

std::string quoted(const std::string& s);

// kalvox-bank with args, inside dir; shell_setup runs first in the same
// shell (a limit on the file size, say).
tool_run run_tool(const temp_dir& dir, const std::string& args, const std::string& shell_setup = "");

// kalvox-bank with args under strace -f -y, inside dir, with these
// injections ("renameat:signal=SIGKILL:when=1", say); trace_calls: the
// calls strace shows ("" for all).
tool_run run_tool_traced(const temp_dir& dir, const std::string& args,
                         const std::vector<std::string>& injections,
                         const std::string& trace_calls = "", const std::string& shell_setup = "");

// kalvox-bank in this process, its output and messages kept.
struct in_process {
  int status = -1;
  std::string out, err;
};
in_process run_here(const std::vector<std::string>& words);

// Two voices, explicit and generated: a bank of a few waves.
extern const char* const two_waves;

// bank.s1m in dir, as kalvox makes it of the description (kept as
// desc.txt beside a blank template).
void make_bank(const temp_dir& dir, const std::string& description = two_waves);

// Whether any file in dir (or its folder sub) is some process's temporary.
bool temporaries_in(const temp_dir& dir, const std::string& sub = "");

// The mark of a process that has ended and been reaped: its temporaries
// are anyone's to clear, even once its id is given to another process.
process_mark ended_process();

// "<pid>-<start>", as leftovers name their maker.
std::string mark_of(const process_mark& p);

// Each sample as the debug dump of the run that made it tells it.
struct held_sample {
  int wave = 0;  // from 0, in bank order
  int center = 0;
  double freq = 0;
  std::vector<std::pair<int, double>> harmonics;  // number, level in dB
};
std::vector<held_sample> held_samples(const std::string& log);

// The description with "option debug" after its file line, run in dir with
// a blank template; the run's result.
run_result run_with_dump(temp_dir& dir, const std::string& description,
                         const std::string& bank_name = "bank");

// The table of loops every export is held to: cosines on every part of
// the keyboard, a saw over all of it normalised as one voice, odd
// harmonics, a cycle of a whole number of points, a 0.5 Hz cycle and a
// 20 kHz sample.
struct loop_case {
  const char* what;
  std::string description;
  bool together;  // the voice is normalised as a whole
};
const std::vector<loop_case>& loop_table();

// A SoundFont's sample headers and points.
struct sf2_sample {
  std::string name;
  std::uint32_t start = 0, end = 0, loop_start = 0, loop_end = 0, rate = 0;
  int root = 0, correction = 0, type = 0;
};
struct sf2_file {
  std::vector<sf2_sample> samples;  // without the terminal record
  std::vector<std::int16_t> points;
  std::vector<std::string> presets;
  bool whole = false;  // every chunk within the file and its RIFF size right
};
sf2_file read_sf2(const std::vector<unsigned char>& bytes);

// The points of a sample's loop, [loop_start, loop_end).
std::vector<double> loop_points(const sf2_file& f, const sf2_sample& s);

// A WAV file's format, data and sampler chunk.
struct wav_file {
  std::uint32_t rate = 0, channels = 0, bits = 0;
  std::vector<std::int16_t> points;  // the first channel
  std::uint32_t unity = 0, fraction = 0, loops = 0, loop_type = 9, loop_start = 0, loop_end = 0;
};
wav_file read_wav(const std::vector<unsigned char>& bytes);

// Amplitude of every bin of a loop of L points: bin j of the real DFT,
// scaled so that a cosine of amplitude A gives A.
std::vector<double> loop_spectrum(const std::vector<double>& loop);

double db(double ratio);

// The names of the files in a folder, in no order.
std::vector<std::string> files_in(const std::string& folder);

}  // namespace kalvox_test
