/*
 * Helpers for the kalvox-bank tests. They run the program as a child through the shell, optionally
 * under strace with injected faults, or call its command function in this process, and capture the
 * status, output and errors. Other helpers build banks from descriptions, turn the debug log into
 * the samples and harmonics it lists, and walk the RIFF chunks of SoundFont and WAV output so that
 * a loop's points can go through an FFT. ended_process makes a pid and start-time pair for a
 * process that has already ended.
 */
#include "kalvox_bank/bank_tools.h"

#include <gtest/gtest.h>

#include <fftw3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "kalvox_bank/kalvox_bank_command.h"

namespace kalvox_test {

// Single quotes keep spaces and other shell characters in a path literal.
std::string quoted(const std::string& s) { return "'" + s + "'"; }

namespace {

// What the shell ran, as the process ended: the program is exec'd, so a
// signal that ended it ends the shell's command the same way.
tool_run ended(const temp_dir& dir, int status) {
  // status is -1 unless the process exited on its own, and signal is 0 unless a signal ended it.
  // The outputs are the files that the command redirected into the folder.
  tool_run r;
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  r.out = dir.read_text("tool.out");
  r.err = dir.read_text("tool.err");
  return r;
}

}  // namespace

// Running in the folder lets arguments name its files relatively. The setup is joined with && so
// that the program never runs if the setup fails, and exec lets the status come from the program
// itself.
tool_run run_tool(const temp_dir& dir, const std::string& args, const std::string& shell_setup) {
  const std::string cmd = "cd " + quoted(dir.path()) + " && " +
                          (shell_setup.empty() ? "" : shell_setup + " && ") + "exec " +
                          quoted(KALVOX_BANK_BIN) + " " + args + " >tool.out 2>tool.err";
  return ended(dir, std::system(cmd.c_str()));
}

tool_run run_tool_traced(const temp_dir& dir, const std::string& args,
                         const std::vector<std::string>& injections,
                         const std::string& trace_calls, const std::string& shell_setup) {
  // Beside the folder, not in it: the folder's files are what is looked at.
  const std::string trace = dir.path() + ".trace";
  // The sanitizers' leak check cannot run under a tracer. The C library's
  // malloc reads /proc/sys/vm/overcommit_memory the first time it gives a
  // thread's heap back to the system, on whichever thread frees first: a
  // call more or fewer on the main thread from one run to the next, which
  // would shift the numbers the walks put their faults at. A trim threshold
  // no heap reaches keeps every heap, and every run's calls the same.
  std::string cmd = "cd " + quoted(dir.path()) + " && " +
                    (shell_setup.empty() ? "" : shell_setup + " && ") +
                    "ASAN_OPTIONS=detect_leaks=0 "
                    "GLIBC_TUNABLES=glibc.malloc.trim_threshold=1099511627776 "
                    "exec strace -f -qq -y -o " + quoted(trace);
  // Without trace_calls every system call is traced.
  if (!trace_calls.empty()) cmd += " -e trace=" + trace_calls;
  // Each injection becomes its own strace -e inject= option, in the given order.
  for (const std::string& i : injections) cmd += " -e inject=" + i;
  cmd += " " + quoted(KALVOX_BANK_BIN) + " " + args + " </dev/null >tool.out 2>tool.err";
  // The trace file is read into the result and then deleted, so repeated runs on one folder each
  // start without one.
  tool_run r = ended(dir, std::system(cmd.c_str()));
  r.trace = file_bytes(trace);
  std::remove(trace.c_str());
  return r;
}

// words comes without a program name, so "kalvox-bank" is put first as argv[0]. argv points into
// copy's strings, which live until this function returns.
in_process run_here(const std::vector<std::string>& words) {
  std::vector<std::string> copy = words;
  copy.insert(copy.begin(), "kalvox-bank");
  std::vector<char*> argv;
  for (std::string& w : copy) argv.push_back(&w[0]);
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  in_process r;
  r.status = kalvox_bank_command(static_cast<int>(argv.size()), argv.data(), out, err);
  // Each temporary file is rewound and read to its end into its string, then closed.
  for (auto [f, text] : {std::make_pair(out, &r.out), std::make_pair(err, &r.err)}) {
    std::rewind(f);
    for (int ch; (ch = std::fgetc(f)) != EOF;) *text += static_cast<char>(ch);
    std::fclose(f);
  }
  return r;
}

const char* const two_waves =
    "file bank\n"
    "voice Low Or 0 24 36\nwave\n"
    "sample 24 24 30\nharmonic 1 0\nharmonic 2 -6\n"
    "sample 36 31 36\nharmonic 1 0\nharmonic 3 -4 0.5\n"
    "voice Gen St 0 48 72\nset\nfilter lowpass 0 -6\nsplit 12\ncondition < 5\n";

// ASSERT_EQ in a void helper only returns from the helper; the calling test carries on and must
// check for the failure itself.
void make_bank(const temp_dir& dir, const std::string& description) {
  write_description_and_template(dir, description);
  run_result r = run_in(dir, {"desc.txt"});
  ASSERT_EQ(r.status, 0) << r.log;
}

// Any name containing ".tmp" counts. An empty sub means the folder itself.
bool temporaries_in(const temp_dir& dir, const std::string& sub) {
  const std::string folder = sub.empty() ? dir.path() : dir.file(sub);
  for (const std::string& f : files_in(folder))
    if (f.find(".tmp") != std::string::npos) return true;
  return false;
}

// The child stays alive, blocked on the pipe, while its /proc stat is read. Closing the write end
// then gives it end of file, and waitpid reaps it, so the mark returned belongs to a process that
// no longer exists. If pipe fails, the mark stays at its defaults.
process_mark ended_process() {
  // The child waits on a pipe until its start time is read, then ends.
  int ends[2];
  process_mark p;
  if (pipe(ends) != 0) return p;
  const pid_t child = fork();
  if (child == 0) {
    char c;
    close(ends[1]);
    _exit(read(ends[0], &c, 1) < 0 ? 1 : 0);
  }
  close(ends[0]);
  // Field 22 of its stat, counted after the command's closing parenthesis.
  const std::string text = file_bytes("/proc/" + std::to_string(child) + "/stat");
  // The command name can contain spaces and parentheses, so fields are counted from just after the
  // last ')'. The first field read there is field 3.
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string field;
  // p.start is overwritten on every field, so it holds field 22, the start time, once the loop
  // ends.
  for (int k = 3; k <= 22 && fields >> field; ++k) p.start = std::strtoull(field.c_str(), nullptr, 10);
  p.pid = child;
  close(ends[1]);
  int status = 0;
  waitpid(child, &status, 0);
  return p;
}

std::string mark_of(const process_mark& p) {
  return std::to_string(p.pid) + "-" + std::to_string(p.start);
}

// The wave counter starts at -1 and goes up at each "Wave Number " line, so the first wave is 0. A
// sample line starts a new entry, and a harmonic line is added to the latest one.
std::vector<held_sample> held_samples(const std::string& log) {
  std::vector<held_sample> out;
  std::istringstream in(log);
  int wave = -1;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("Wave Number ", 0) == 0) ++wave;
    int number = 0, center = 0;
    double freq = 0, level = 0;
    char name[16];
    if (std::sscanf(line.c_str(), "  Sample No %d Cat %*s Name %15s Freq %lf Ctr %d", &number, name,
                    &freq, &center) == 4)
      out.push_back({wave, center, freq, {}});
    else if (std::sscanf(line.c_str(), "    Harmonic Number %d Level %lf", &number, &level) == 2)
      out.back().harmonics.push_back({number, level});
  }
  return out;
}

// The debug option goes right after the first line. If the description has no newline, find gives
// npos, npos + 1 wraps to 0, and the option goes first.
run_result run_with_dump(temp_dir& dir, const std::string& description,
                         const std::string& bank_name) {
  const std::size_t after = description.find('\n') + 1;
  write_description_and_template(
      dir, description.substr(0, after) + "option debug\n" + description.substr(after));
  return run_in(dir, {"desc.txt"}, bank_name);
}

namespace {

// Each note gives one sample whose centre, low and high keys all equal that note, with the same
// harmonics each time. normalise is appended to the voice line.
std::string explicit_wave(const std::string& voice, const std::vector<int>& notes,
                          const std::string& harmonics, const std::string& normalise = "") {
  std::string d = "voice " + voice + " Wv 0 0 127" + normalise + "\nwave\n";
  for (int note : notes)
    d += "sample " + std::to_string(note) + " " + std::to_string(note) + " " +
         std::to_string(note) + "\n" + harmonics;
  return d;
}

}  // namespace

const std::vector<loop_case>& loop_table() {
  static const std::vector<loop_case> cases = {
      {"cosines", "file bank\n" + explicit_wave("Cos", {24, 40, 48, 60, 64, 66}, "harmonic 1 0 0.25\n"),
       false},
      {"saw over the keyboard, normalised together",
       "file bank\nvoice Saw Wv 0 0 127 voice\nset\nfilter lowpass 0 -6.020599913279624\n"
       "split 1\ncondition >= 1\n",
       true},
      {"odd harmonics",
       "file bank\nvoice Odd Wv 0 24 100\nset\nfilter lowpass 0 -6\nsplit 12\ncondition % 2 1\n",
       false},
      {"a cycle of a whole number of points",
       "file bank\nvoice Whole Wv 0 60 80\nwave\nsample 69 60 80 441\nharmonic 1 0\n"
       "harmonic 2 -6 0.1\nharmonic 5 -12 0.3\nharmonic 49 -20 0.7\nharmonic 50 -20 0.25\n",
       false},
      {"a 0.5 Hz cycle",
       "file bank\noption lowfreq 0.5\nvoice Slow Wv 0 60 60\nwave\nsample 60 60 60 0.5\n"
       "harmonic 1 0\nharmonic 2 -6 0.25\nharmonic 7 -20 0.5\n",
       false},
      {"a 20 kHz sample",
       "file bank\nvoice High Wv 0 100 127\nwave\nsample 127 100 127 20000\nharmonic 1 0 0.1\n",
       false},
  };
  return cases;
}


namespace {

std::uint32_t le32(const std::vector<unsigned char>& b, std::size_t at) {
  return std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 | std::uint32_t(b[at + 2]) << 16 |
         std::uint32_t(b[at + 3]) << 24;
}
std::uint32_t le16(const std::vector<unsigned char>& b, std::size_t at) {
  return std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8;
}
std::string id_at(const std::vector<unsigned char>& b, std::size_t at) {
  return std::string(b.begin() + static_cast<long>(at), b.begin() + static_cast<long>(at) + 4);
}

// Walks the chunks of [from, to), lists opened.
void walk(const std::vector<unsigned char>& b, std::size_t from, std::size_t to, sf2_file& f,
          bool& whole) {
  for (std::size_t at = from; at < to;) {
    if (at + 8 > to) {
      whole = false;
      return;
    }
    const std::string id = id_at(b, at);
    const std::size_t size = le32(b, at + 4), body = at + 8;
    if (body + size > to) {
      whole = false;
      return;
    }
    if (id == "LIST") {
      walk(b, body + 4, body + size, f, whole);
    } else if (id == "smpl") {
      for (std::size_t i = 0; i + 1 < size; i += 2)
        f.points.push_back(static_cast<std::int16_t>(le16(b, body + i)));
    } else if (id == "phdr") {
      for (std::size_t r = 0; r + 38 <= size; r += 38)
        f.presets.push_back(std::string(reinterpret_cast<const char*>(&b[body + r])).substr(0, 20));
    } else if (id == "shdr") {
      for (std::size_t r = 0; r + 46 <= size; r += 46) {
        const std::size_t e = body + r;
        sf2_sample s;
        s.name = std::string(reinterpret_cast<const char*>(&b[e])).substr(0, 20);
        s.start = le32(b, e + 20);
        s.end = le32(b, e + 24);
        s.loop_start = le32(b, e + 28);
        s.loop_end = le32(b, e + 32);
        s.rate = le32(b, e + 36);
        s.root = b[e + 40];
        s.correction = static_cast<signed char>(b[e + 41]);
        s.type = static_cast<int>(le16(b, e + 44));
        f.samples.push_back(s);
      }
      // The last shdr record is dropped, since it ends the sample table.
      if (!f.samples.empty()) f.samples.pop_back();
    }
    // A chunk of odd size is followed by one pad byte: a 5-byte body moves on 14 bytes.
    at = body + size + (size & 1);
  }
}

}  // namespace

sf2_file read_sf2(const std::vector<unsigned char>& bytes) {
  sf2_file f;
  // The RIFF size field must count all but the first 8 bytes exactly. Otherwise nothing is walked
  // and whole stays false.
  bool whole = bytes.size() >= 12 && id_at(bytes, 0) == "RIFF" && id_at(bytes, 8) == "sfbk" &&
               le32(bytes, 4) + 8 == bytes.size();
  if (whole) walk(bytes, 12, bytes.size(), f, whole);
  f.whole = whole;
  return f;
}

std::vector<double> loop_points(const sf2_file& f, const sf2_sample& s) {
  std::vector<double> out;
  // This yields the points in [loop_start, loop_end), cut off at the end of the points that were
  // read.
  for (std::uint32_t j = s.loop_start; j < s.loop_end && j < f.points.size(); ++j)
    out.push_back(f.points[j]);
  return out;
}

wav_file read_wav(const std::vector<unsigned char>& b) {
  wav_file f;
  if (b.size() < 12 || id_at(b, 0) != "RIFF" || id_at(b, 8) != "WAVE") return f;
  for (std::size_t at = 12; at + 8 <= b.size();) {
    const std::string id = id_at(b, at);
    const std::uint32_t size = le32(b, at + 4);
    const std::size_t body = at + 8;
    if (body + size > b.size()) break;
    if (id == "fmt ") {
      f.channels = le16(b, body + 2);
      f.rate = le32(b, body + 4);
      f.bits = le16(b, body + 14);
    } else if (id == "data") {
      // step is one frame of 16-bit points, so only the first channel is kept. A data chunk met
      // before any fmt chunk is read as one channel.
      const std::size_t step = 2 * (f.channels == 0 ? 1 : f.channels);
      for (std::size_t i = 0; i + step <= size; i += step)
        f.points.push_back(static_cast<std::int16_t>(le16(b, body + i)));
    } else if (id == "smpl") {
      // Only the first loop record is read; it starts 36 bytes into the chunk.
      f.unity = le32(b, body + 12);
      f.fraction = le32(b, body + 16);
      f.loops = le32(b, body + 28);
      f.loop_type = le32(b, body + 36 + 4);
      f.loop_start = le32(b, body + 36 + 8);
      f.loop_end = le32(b, body + 36 + 12);
    }
    at = body + size + (size & 1);
  }
  return f;
}

// Gives the one-sided amplitude of each bin. Bins are scaled by 2/n, except bin 0 and, when n is
// even, bin n/2, which take 1/n. For example, {1, 0, -1, 0} has |X1| = 2, and 2 × 2/4 gives
// amplitude 1.
std::vector<double> loop_spectrum(const std::vector<double>& loop) {
  const int n = static_cast<int>(loop.size());
  std::vector<double> in(loop);
  std::vector<fftw_complex> out(static_cast<std::size_t>(n / 2 + 1));
  fftw_plan p = fftw_plan_dft_r2c_1d(n, in.data(), out.data(), FFTW_ESTIMATE);
  fftw_execute(p);
  fftw_destroy_plan(p);
  std::vector<double> a(out.size());
  for (std::size_t j = 0; j < a.size(); ++j) {
    const double scale = j == 0 || 2 * j == static_cast<std::size_t>(n) ? 1.0 / n : 2.0 / n;
    a[j] = std::hypot(out[j][0], out[j][1]) * scale;
  }
  return a;
}

// A ratio of 2 gives about 6.02 dB, and 0.5 gives about -6.02 dB.
double db(double ratio) { return 20 * std::log10(ratio); }

std::vector<std::string> files_in(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code error;
  // The error_code overload makes a missing folder give an empty list instead of throwing.
  for (const auto& e : std::filesystem::directory_iterator(folder, error))
    names.push_back(e.path().filename().string());
  return names;
}

}  // namespace kalvox_test
