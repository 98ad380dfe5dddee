// Runs the built kalvox in a fresh temporary folder and collects what a
// user would see: standard output, exit status, the log and the bank.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/run_watch.h"
#include "s1m/s1m_layout.h"
#include "synth/voice_synthesis.h"

namespace kalvox_test {

struct run_result {
  std::string stdout_text;
  std::string stderr_text;
  int status = -1;
  std::string log;                 // <name>.log, empty when absent
  std::vector<unsigned char> bank;  // <name>.s1m, empty when absent
  bool bank_exists = false;
  bool log_exists = false;
  std::vector<std::string> files;  // every file left in the folder, sorted
};

// A file's bytes, read to their end in one piece (a file of /proc, which
// gives no size, comes whole too); empty when it cannot be read.
std::string file_bytes(const std::string& path);

// Whether strace is there and may trace here.
bool strace_works();

// A fresh folder that removes itself with everything in it.
class temp_dir {
 public:
  temp_dir();
  ~temp_dir();
  temp_dir(const temp_dir&) = delete;
  temp_dir& operator=(const temp_dir&) = delete;
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  void write(const std::string& name, const std::string& bytes) const;
  void write(const std::string& name, const std::vector<unsigned char>& bytes) const;
  std::string read_text(const std::string& name) const;
  std::vector<unsigned char> read_bytes(const std::string& name) const;
  bool exists(const std::string& name) const;
  std::vector<std::string> list() const;

 private:
  std::string path_;
};

// Runs kalvox with args inside dir; collects <bank_name>.log and .s1m.
// shell_setup runs first in the same shell (a resource limit, say).
// binary: another build of kalvox, such as the straightforward one.
// Without a shell_setup, kalvox and kalvox-exact run inside this process,
// through the entry point their main() calls, as they would run alone.
run_result run_in(const temp_dir& dir, const std::vector<std::string>& args,
                  const std::string& bank_name = "bank", const std::string& shell_setup = "",
                  const std::string& binary = KALVOX_BIN);
// kalvox alone inside this process, in dir, with what watch asks of the
// run; the log and the bank are left for the caller to read.
run_result run_inside(const temp_dir& dir, const std::vector<std::string>& args,
                      const run_watch* watch = nullptr,
                      synthesis_path path = synthesis_path::fast);
// The same, always as a process of its own: for what only a program does
// as it starts, such as clearing what killed programs left behind.
run_result run_program_in(const temp_dir& dir, const std::vector<std::string>& args,
                          const std::string& bank_name = "bank",
                          const std::string& binary = KALVOX_BIN);

// The smallest complete description: one wave of one 441 Hz sample.
extern const char* const minimal_bank_description;

// Two voices, explicit and generated, with every diagnostic and a plot
// script per wave: a run that makes every kind of I/O call there is.
extern const char* const every_call_description;

// What an earlier run left: a bank, a log and Tone1's plot script, each
// saying what it is, for a failed run to leave byte for byte.
struct earlier_run {
  static const std::string bank, log, script;
};
void write_earlier_run(const temp_dir& dir);

// The names among these that a run leaves only when it went wrong: a
// temporary file or a lock.
std::vector<std::string> unfinished(const std::vector<std::string>& files);

// Writes the description as desc.txt and a blank template as init.s1m.
void write_description_and_template(const temp_dir& dir, const std::string& description);

// The common case: the description is written to desc.txt beside a blank
// template named init.s1m, and kalvox runs on desc.txt alone.
run_result run_description(const std::string& description, const std::string& bank_name = "bank");

// Log lines as the run writes them.
std::string error_line(int line, const std::string& message);

// The whole log of a run that stopped while one of its waves was expanded.
std::string wave_error_log(const std::string& wave, const std::string& message);
std::string summary(int waves, int samples, long bytes);

// A description refused at one of its statements once the log is open:
// nothing printed, the log names the bank and then the error at line.
// Returns the run, for what the terminal showed.
run_result expect_refused(const std::string& description, int line, const std::string& message);

// The first hint of standard error: the text after "note: " on the first
// note line, without its line end; empty when there is none.
std::string first_note(const std::string& stderr_text);

// Both counter lines of a run with "option debug", or "missing".
std::string malloc_count(const std::string& log);
std::string free_count(const std::string& log);

// Every counted allocation of the run has been released again.
void expect_released(const run_result& r);

// A complete run with "option debug": nothing printed, no error, every
// allocation released, and the summary with these totals closes the log.
void expect_complete(const run_result& r, int waves, int samples, long bytes);

// Big-endian readers for checking the bank.
unsigned be16(const std::vector<unsigned char>& b, std::size_t at);
unsigned be24(const std::vector<unsigned char>& b, std::size_t at);
std::uint32_t be32(const std::vector<unsigned char>& b, std::size_t at);
int16_t sample_point(const std::vector<unsigned char>& b, std::size_t at);

constexpr std::size_t header_size = s1m_header_size;

}  // namespace kalvox_test
