/*
 * Runs kalvox in a temporary folder and gathers what it printed, its status and the log, bank and
 * file list it left. run_in picks one of two ways to run it. Without shell setup, and with one of
 * the two known builds, kalvox_run is called in-process with the folder, descriptor 2 and the
 * working directory borrowed for the call. Otherwise a shell runs the binary and reads its output
 * through a pipe. Both ways end in collect_files. The remaining helpers build descriptions,
 * expected log text and checks on log counters and big-endian bank fields.
 */
#include "support/run_kalvox.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sstream>
#include <stdexcept>
#include <algorithm>

#include "driver/run.h"

namespace fs = std::filesystem;

namespace kalvox_test {

temp_dir::temp_dir() {
  std::string pattern = (fs::temp_directory_path() / "kalvox-test-XXXXXX").string();
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  // mkdtemp fills in the X's in place, so the pattern must be a writable, NUL-terminated buffer.
  if (mkdtemp(buf.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  // Holds the folder's path. The destructor removes everything under it.
  path_ = buf.data();
}

temp_dir::~temp_dir() {
  std::error_code ec;
  // Gives the owner full access to the folder again, in case a test removed it, so remove_all can
  // reach inside. Errors go to ec, so the destructor never throws.
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(path_, ec);
}

void temp_dir::write(const std::string& name, const std::string& bytes) const {
  // The file is opened in binary mode and truncated, so the bytes are written exactly as given and
  // replace any earlier content.
  std::ofstream out(file(name), std::ios::binary);
  out << bytes;
}

void temp_dir::write(const std::string& name, const std::vector<unsigned char>& bytes) const {
  std::ofstream out(file(name), std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// std::system returns 0 only when strace started, traced `true` and `true` exited with 0.
bool strace_works() { return std::system("strace -f -o /dev/null true >/dev/null 2>&1") == 0; }

std::string file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  // Streaming rdbuf reads until end of file without asking the size. An unopened file leaves the
  // result empty.
  if (in) bytes << in.rdbuf();
  return bytes.str();
}

std::string temp_dir::read_text(const std::string& name) const { return file_bytes(file(name)); }

std::vector<unsigned char> temp_dir::read_bytes(const std::string& name) const {
  const std::string bytes = file_bytes(file(name));
  return std::vector<unsigned char>(bytes.begin(), bytes.end());
}

bool temp_dir::exists(const std::string& name) const { return fs::exists(file(name)); }

std::vector<std::string> temp_dir::list() const {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(path_)) names.push_back(e.path().filename().string());
  // Sorted so that file lists compare equal regardless of directory order. Only the top level is
  // listed.
  std::sort(names.begin(), names.end());
  return names;
}

namespace {

std::string quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) {
    if (c == '\'')
      q += "'\\''";
    else
      q += c;
  }
  return q + "'";
}

// What a run left in dir, beside what it printed.
void collect_files(const temp_dir& dir, const std::string& bank_name, run_result& r) {
  // is_regular_file makes a folder or a missing file by that name count as absent.
  r.log_exists = fs::is_regular_file(dir.file(bank_name + ".log"));
  r.bank_exists = fs::is_regular_file(dir.file(bank_name + ".s1m"));
  if (r.log_exists) r.log = dir.read_text(bank_name + ".log");
  if (r.bank_exists) r.bank = dir.read_bytes(bank_name + ".s1m");
  r.files = dir.list();
}

std::string whole_file(int fd) {
  std::string text;
  // The descriptor was just written through, so its offset is at the end. Rewinding is needed, or
  // nothing would be read.
  lseek(fd, 0, SEEK_SET);
  char buf[4096];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) text.append(buf, static_cast<std::size_t>(n));
  return text;
}

// kalvox as a program: a shell in dir, standard error to a file outside
// the folder, whose files the tests compare.
run_result run_as_program(const temp_dir& dir, const std::vector<std::string>& args,
                          const std::string& shell_setup, const std::string& binary) {
  std::string cmd = "cd " + quote(dir.path()) + " && ";
  if (!shell_setup.empty()) cmd += shell_setup + " && ";
  cmd += quote(binary);
  for (const std::string& a : args) cmd += " " + quote(a);
  // Standard error goes to a file outside dir, so it never shows up in the folder's file list.
  char err_path[] = "/tmp/kalvox-stderr-XXXXXX";
  const int err = mkstemp(err_path);
  if (err < 0) throw std::runtime_error("mkstemp failed");
  // Standard input comes from /dev/null, so the program never waits for input.
  cmd += " </dev/null 2>" + quote(err_path);
  run_result r;
  std::FILE* p = popen(cmd.c_str(), "r");
  if (p == nullptr) throw std::runtime_error("popen failed");
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.stdout_text.append(buf, n);
  int status = pclose(p);
  // A run ended by a signal reports -1 instead of an exit status.
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.stderr_text = whole_file(err);
  close(err);
  // The file is removed only after its contents have been read back through the descriptor.
  unlink(err_path);
  return r;
}

}  // namespace

// The same run inside this process, through the entry point main() calls:
// a run spends most of its time starting a process otherwise, the more so
// under the sanitizers. The folder, standard output and standard error
// are the run's only while it lasts.
run_result run_inside(const temp_dir& dir, const std::vector<std::string>& args,
                      const run_watch* watch, synthesis_path path) {
  std::vector<std::string> words{"kalvox"};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // argv points into the strings in words, so words must stay alive and unchanged until kalvox_run
  // returns.
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  if (out == nullptr || err == nullptr) throw std::runtime_error("tmpfile failed");
  // The current directory is kept as a descriptor and restored with fchdir, because kalvox
  // resolves the names in args relative to the working directory.
  const int here = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (here < 0 || chdir(dir.path().c_str()) != 0) throw std::runtime_error("chdir failed");
  // Flushing first keeps text buffered before the run out of the run's stderr file. Flushing again
  // after the run sends everything the run wrote into the file before descriptor 2 is restored.
  std::fflush(stderr);
  const int standard_error = dup(2);
  // The redirect works at the descriptor level, so writes to fd 2 and to the stderr stream both
  // land in err.
  dup2(fileno(err), 2);
  run_result r;
  // Standard output is passed in as the stream out, not through descriptor 1.
  r.status = kalvox_run(static_cast<int>(words.size()), argv.data(), out, path, watch);
  std::fflush(stderr);
  dup2(standard_error, 2);
  close(standard_error);
  if (fchdir(here) != 0) throw std::runtime_error("fchdir failed");
  close(here);
  r.stdout_text = whole_file(fileno(out));
  r.stderr_text = whole_file(fileno(err));
  std::fclose(out);
  std::fclose(err);
  return r;
}

run_result run_in(const temp_dir& dir, const std::vector<std::string>& args,
                  const std::string& bank_name, const std::string& shell_setup,
                  const std::string& binary) {
  run_result r;
  // Only these two builds run in-process, with the fast or the exact synthesis path. A shell setup
  // or any other binary needs a separate program.
  if (shell_setup.empty() && binary == KALVOX_BIN)
    r = run_inside(dir, args, nullptr, synthesis_path::fast);
  else if (shell_setup.empty() && binary == KALVOX_EXACT_BIN)
    r = run_inside(dir, args, nullptr, synthesis_path::exact);
  else
    r = run_as_program(dir, args, shell_setup, binary);
  // Both ways of running are collected identically, with the bank name choosing which .log and
  // .s1m are read.
  collect_files(dir, bank_name, r);
  return r;
}

run_result run_program_in(const temp_dir& dir, const std::vector<std::string>& args,
                          const std::string& bank_name, const std::string& binary) {
  run_result r = run_as_program(dir, args, "", binary);
  collect_files(dir, bank_name, r);
  return r;
}

const char* const minimal_bank_description =
    "file bank\n"
    "voice Tone Wv\n"
    "wave\n"
    "sample 69 69 69 441\n"
    "harmonic 1 0\n";

const char* const every_call_description =
    "file bank\n"
    "option debug\n"
    "option logws\n"
    "option mkplot\n"
    "voice Tone Wv\n"
    "wave\n"
    "sample 69 69 69 441\n"
    "harmonic 1 0\n"
    "harmonic 3 -6 0.25\n"
    "voice Str St 0 60 72\n"
    "set\n"
    "filter lowpass 0 -6\n"
    "split 12\n"
    "condition < 5\n";

const std::string earlier_run::bank = "the earlier bank, whole";
const std::string earlier_run::log = "the earlier log, whole";
const std::string earlier_run::script = "the earlier script, whole";

void write_earlier_run(const temp_dir& dir) {
  dir.write("bank.s1m", earlier_run::bank);
  dir.write("bank.log", earlier_run::log);
  dir.write("Tone1.plt", earlier_run::script);
}

std::vector<std::string> unfinished(const std::vector<std::string>& files) {
  std::vector<std::string> found;
  for (const std::string& f : files)
    if (f.find(".tmp") != std::string::npos || f.find(".lock") != std::string::npos)
      found.push_back(f);
  return found;
}

void write_description_and_template(const temp_dir& dir, const std::string& description) {
  dir.write("desc.txt", description);
  // The blank template is header_size zero bytes, with no sample data.
  dir.write("init.s1m", std::vector<unsigned char>(header_size, 0));
}

run_result run_description(const std::string& description, const std::string& bank_name) {
  temp_dir dir;
  write_description_and_template(dir, description);
  return run_in(dir, {"desc.txt"}, bank_name);
}

std::string error_line(int line, const std::string& message) {
  return "Error (line " + std::to_string(line) + "):  " + message + "\n";
}

std::string wave_error_log(const std::string& wave, const std::string& message) {
  return "Output File:  bank.s1m\nError (wave " + wave + "):  " + message + "\n";
}

std::string summary(int waves, int samples, long bytes) {
  char buf[160];
  std::snprintf(buf, sizeof buf,
                "Waves:             %4d .\nSamples:           %4d .\nSample Bytes:  %8ld .\n",
                waves, samples, bytes);
  return buf;
}

run_result expect_refused(const std::string& description, int line, const std::string& message) {
  run_result r = run_description(description);
  EXPECT_EQ(r.status, 1);
  // A refusal after the log opens prints nothing and puts the error after the log's first line.
  EXPECT_EQ(r.stdout_text, "");
  EXPECT_EQ(r.log, "Output File:  bank.s1m\n" + error_line(line, message));
  return r;
}

std::string first_note(const std::string& stderr_text) {
  const std::string tag = ": note: ";
  const std::size_t at = stderr_text.find(tag);
  if (at == std::string::npos) return "";
  const std::size_t from = at + tag.size();
  // If the note is on the last line with no newline, find returns npos. The length then runs past
  // the end, and substr stops at the text's end.
  return stderr_text.substr(from, stderr_text.find('\n', from) - from);
}

namespace {

std::string counter(const std::string& log, const std::string& label) {
  std::size_t at = log.find(label);
  // Takes the 9 characters after the label. A shorter tail is clamped by substr, and a missing
  // label gives "missing".
  return at == std::string::npos ? "missing" : log.substr(at + label.size(), 9);
}

}  // namespace

std::string malloc_count(const std::string& log) { return counter(log, "Calls to malloc:  "); }
std::string free_count(const std::string& log) { return counter(log, "Calls to free  :  "); }

void expect_released(const run_result& r) {
  EXPECT_NE(malloc_count(r.log), "missing") << r.log;
  // Nine zeros would mean the run counted no allocation at all.
  EXPECT_NE(malloc_count(r.log), "000000000");
  EXPECT_EQ(malloc_count(r.log), free_count(r.log)) << "allocations and releases differ";
}

void expect_complete(const run_result& r, int waves, int samples, long bytes) {
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.stdout_text, "");
  // rfind with position 0 tests whether the log starts with this line.
  EXPECT_EQ(r.log.rfind("Output File:  bank.s1m\n", 0), 0u) << r.log;
  EXPECT_EQ(r.log.find("Error"), std::string::npos) << r.log;
  expect_released(r);
  const std::string tail = summary(waves, samples, bytes);
  // ASSERT stops the test here, so substr below never receives a start beyond the log's length.
  ASSERT_GE(r.log.size(), tail.size());
  // The summary must be the very last text in the log.
  EXPECT_EQ(r.log.substr(r.log.size() - tail.size()), tail);
}

unsigned be16(const std::vector<unsigned char>& b, std::size_t at) {
  // at() throws out_of_range when the bank is too short, instead of reading past its end.
  return (unsigned(b.at(at)) << 8) | b.at(at + 1);
}

unsigned be24(const std::vector<unsigned char>& b, std::size_t at) {
  return (unsigned(b.at(at)) << 16) | (unsigned(b.at(at + 1)) << 8) | b.at(at + 2);
}

std::uint32_t be32(const std::vector<unsigned char>& b, std::size_t at) {
  return (std::uint32_t(b.at(at)) << 24) | (std::uint32_t(b.at(at + 1)) << 16) |
         (std::uint32_t(b.at(at + 2)) << 8) | b.at(at + 3);
}

int16_t sample_point(const std::vector<unsigned char>& b, std::size_t at) {
  // Reads the two bytes as a signed value, so 0xFFFE gives -2.
  return static_cast<int16_t>(be16(b, at));
}

}  // namespace kalvox_test
