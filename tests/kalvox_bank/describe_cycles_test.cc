// Single-cycle sound files made into a description, and the description
// made into a bank by kalvox: each cycle's harmonics come back in the bank's
// samples at their levels and phases up to each sample's band limit, and
// nothing above it, whatever the cycle's length, its sample format, its
// rate and its channels; the options lay the voices out; bad files are
// refused with their message, and nothing is written.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "core/pitch.h"
#include "kalvox_bank/bank_reader.h"
#include "kalvox_bank/bank_tools.h"
#include "kalvox_bank/cycle_harmonics.h"
#include "kalvox_bank/cycle_loop.h"
#include "kalvox_bank/sound_files.h"
#include "support/case_names.h"
#include "support/run_kalvox.h"

namespace describe_cycles_test {

using namespace kalvox_test;

constexpr double pi = 3.141592653589793;

// A cycle by its harmonics: amplitude and phase (the sine's start, a
// fraction of a cycle) of harmonics 1, 2, ...; 0 for one it lacks.
struct harmonics {
  std::vector<double> amplitude, phase;
};

harmonics saw(int n) {
  harmonics h;
  for (int k = 1; k <= n; ++k) {
    h.amplitude.push_back(1.0 / k);
    h.phase.push_back(0);
  }
  return h;
}

harmonics square(int n) {
  harmonics h;
  for (int k = 1; k <= n; ++k) {
    h.amplitude.push_back(k % 2 == 1 ? 1.0 / k : 0);
    h.phase.push_back(0);
  }
  return h;
}

// Every harmonic at the same level, each starting where a fixed seed puts it.
harmonics random_phases(int n) {
  std::mt19937 seed(24);
  std::uniform_real_distribution<double> turn(0, 1);
  harmonics h;
  for (int k = 1; k <= n; ++k) {
    h.amplitude.push_back(1);
    h.phase.push_back(turn(seed));
  }
  return h;
}

// Twenty harmonics falling 3 dB an octave, phases a quarter turn apart,
// and none above.
harmonics twenty(int) {
  harmonics h;
  for (int k = 1; k <= 20; ++k) {
    h.amplitude.push_back(std::pow(10.0, -3 * std::log2(k) / 20));
    h.phase.push_back(0.25 * (k % 4));
  }
  return h;
}

// cycles cycles of the harmonics in length points, the loudest point at
// 0.9 of full scale.
std::vector<double> points_of(const harmonics& h, int length, int cycles) {
  std::vector<double> x(static_cast<std::size_t>(length));
  double peak = 0;
  for (int i = 0; i < length; ++i) {
    double v = 0;
    for (std::size_t k = 0; k < h.amplitude.size(); ++k)
      v += h.amplitude[k] * std::sin(2 * pi * ((k + 1.0) * cycles * i / length + h.phase[k]));
    x[static_cast<std::size_t>(i)] = v;
    peak = std::max(peak, std::fabs(v));
  }
  for (double& v : x) v *= 0.9 / peak;
  return x;
}

// Harmonic n of the stored cycle, from the loop analysis's own fit.
struct measured {
  std::vector<std::complex<double>> c;
  double period = 0;
  int top_key_limit = 0;  // the highest harmonic its top key leaves below 22050 Hz
};

measured centre_sample(const std::string& bank_path) {
  const bank b = read_bank(bank_path);
  const bank_sample& s = b.samples[b.waves[0].samples[b.waves[0].samples.size() / 2]];
  measured m;
  m.period = analysis_period(s);
  m.c = cycle_harmonics(read_points(b, s), m.period);
  const double top = 44100 / m.period * semitones(s.high - s.center);
  m.top_key_limit = static_cast<int>(22050 / top);
  while ((m.top_key_limit + 1) * top <= 22050) ++m.top_key_limit;
  return m;
}

double phase_apart(double a, double b) {
  double d = std::fmod(a - b + 10.5, 1.0) - 0.5;
  return std::fabs(d);
}

struct cycle_row {
  const char* what;
  std::function<harmonics(int)> shape;
  int length, cycles;
  int format;
};

std::vector<cycle_row> cycle_rows() {
  struct shape {
    const char* name;
    std::function<harmonics(int)> make;
  };
  const shape shapes[] = {
      {"saw", saw}, {"square", square}, {"random phases", random_phases}, {"twenty", twenty}};
  struct cut {
    const char* name;
    int length, cycles;
  };
  const cut cuts[] = {{"600", 600, 1}, {"2048", 2048, 1}, {"1000.5 as 2 in 2001", 2001, 2}};
  struct format {
    const char* name;
    int code;
  };
  const format formats[] = {{"16-bit", SF_FORMAT_WAV | SF_FORMAT_PCM_16},
                            {"24-bit", SF_FORMAT_WAV | SF_FORMAT_PCM_24},
                            {"float", SF_FORMAT_WAV | SF_FORMAT_FLOAT}};
  static std::vector<std::string> names;
  names.reserve(64);
  std::vector<cycle_row> rows;
  for (const shape& s : shapes)
    for (const cut& c : cuts)
      for (const format& f : formats) {
        names.push_back(std::string(s.name) + ", " + c.name + ", " + f.name);
        rows.push_back({names.back().c_str(), s.make, c.length, c.cycles, f.code});
      }
  return rows;
}

class CycleFiles : public ::testing::TestWithParam<cycle_row> {};

// Up to the centre sample's band limit each harmonic the cycle has, at its
// level (against the loudest) within 0.05 dB and its phase within a
// thousandth of a cycle, and every other harmonic of the stored points,
// below the limit or above it, under a step: 90 dB below full scale.
TEST_P(CycleFiles, ComeBackBandLimitedInTheMadeBank) {
  const cycle_row& row = GetParam();
  const double period = static_cast<double>(row.length) / row.cycles;
  // Below half the file's own rate: the sine of a harmonic right on it
  // would leave no point.
  const harmonics h = row.shape(static_cast<int>(std::ceil(period / 2)) - 1);
  temp_dir dir;
  write_sound(dir.file("cycle.wav"), points_of(h, row.length, row.cycles), 1, row.format);
  const std::string cycles = row.cycles > 1 ? " --cycles " + std::to_string(row.cycles) : "";
  tool_run r = run_tool(dir, "describe cycle.wav -o desc.txt" + cycles);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  dir.write("init.s1m", std::vector<unsigned char>(header_size, 0));
  const run_result made = run_in(dir, {"desc.txt"}, "desc");
  ASSERT_EQ(made.status, 0) << made.log;

  const measured m = centre_sample(dir.file("desc.s1m"));
  std::size_t loudest = 0;
  for (std::size_t k = 0; k < h.amplitude.size(); ++k)
    if (h.amplitude[k] > h.amplitude[loudest]) loudest = k;
  const double reference = std::abs(m.c[loudest + 1]);
  ASSERT_GT(m.top_key_limit, 5);
  for (std::size_t n = 1; n < m.c.size(); ++n) {
    const bool has = n <= h.amplitude.size() && h.amplitude[n - 1] > 0;
    if (has && static_cast<int>(n) <= m.top_key_limit) {
      const double level = 20 * std::log10(std::abs(m.c[n]) / reference);
      EXPECT_NEAR(level, 20 * std::log10(h.amplitude[n - 1] / h.amplitude[loudest]), 0.05)
          << "harmonic " << n;
      const double phase = std::arg(m.c[n]) / (2 * pi) + 0.25;
      EXPECT_LT(phase_apart(phase, h.phase[n - 1]), 0.001) << "harmonic " << n;
    } else {
      // Below a step of the stored points: their 16-bit rounding, no
      // harmonic.
      EXPECT_LT(2 * std::abs(m.c[n]), 1)
          << "harmonic " << n << (has ? ", above the band limit" : ", not in the cycle");
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Shapes, CycleFiles, ::testing::ValuesIn(cycle_rows()), named_by_what());

// Bad files: each refused with its message and status 1, the description
// not begun, standard output empty.
struct bad_row {
  const char* what;
  std::function<void(const temp_dir&)> write;  // writes the file named in args
  std::string args;
  std::string err;
};

std::vector<double> one_saw(int length) { return points_of(saw(length / 2 - 1), length, 1); }

std::vector<bad_row> bad_rows() {
  return {
      {"an empty file", [](const temp_dir& d) { d.write("x.wav", std::string()); }, "x.wav",
       "kalvox-bank: x.wav: an empty file\n"},
      {"text", [](const temp_dir& d) { d.write("x.wav", std::string("a cycle, honestly\n")); },
       "x.wav", "kalvox-bank: x.wav: not a bank, nor a sound file that libsndfile reads\n"},
      {"a truncated WAV",
       [](const temp_dir& d) {
         write_sound(d.file("whole.wav"), one_saw(600), 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
         const std::vector<unsigned char> b = d.read_bytes("whole.wav");
         d.write("x.wav", std::vector<unsigned char>(b.begin(), b.begin() + 1000));
       },
       "x.wav",
       "kalvox-bank: x.wav: truncated: its data chunk needs 1244 bytes, the file has 1000\n"},
      {"a truncated bank",
       [](const temp_dir& d) {
         make_bank(d);
         const std::vector<unsigned char> b = d.read_bytes("bank.s1m");
         d.write("x.s1m", std::vector<unsigned char>(b.begin(), b.begin() + 70000));
       },
       "x.s1m",
       "kalvox-bank: x.s1m: truncated: its samples need 75018 bytes, the file has 70000\n"},
      {"floats that are not numbers",
       [](const temp_dir& d) {
         std::vector<double> x = one_saw(600);
         x[3] = std::nan("");
         write_sound(d.file("x.wav"), x, 1, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
       },
       "x.wav", "kalvox-bank: x.wav: point 3 is not a number\n"},
      {"an infinite float",
       [](const temp_dir& d) {
         std::vector<double> x = one_saw(600);
         x[5] = -HUGE_VAL;
         write_sound(d.file("x.wav"), x, 1, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
       },
       "x.wav", "kalvox-bank: x.wav: point 5 is infinite\n"},
      {"silence",
       [](const temp_dir& d) {
         write_sound(d.file("x.wav"), std::vector<double>(600, 0.0), 1,
                     SF_FORMAT_WAV | SF_FORMAT_PCM_16);
       },
       "x.wav", "kalvox-bank: x.wav: silent: it holds no harmonic\n"},
      {"a constant",
       [](const temp_dir& d) {
         write_sound(d.file("x.wav"), std::vector<double>(600, 0.5), 1,
                     SF_FORMAT_WAV | SF_FORMAT_FLOAT);
       },
       "x.wav", "kalvox-bank: x.wav: silent: it holds no harmonic\n"},
      {"no points",
       [](const temp_dir& d) {
         write_sound(d.file("x.wav"), {}, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
       },
       "x.wav", "kalvox-bank: x.wav: holds no points\n"},
      {"too long to be one cycle",
       [](const temp_dir& d) {
         write_sound(d.file("x.wav"), points_of(saw(1), 100001, 1), 1,
                     SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1000);
       },
       "x.wav",
       "kalvox-bank: x.wav: too long to be one cycle: 100001 points at 1000 Hz make 0.0099999 Hz, "
       "below the "
       "0.01 Hz of the longest cycle a bank holds\n"},
      {"more cycles than points for them",
       [](const temp_dir& d) {
         write_sound(d.file("x.wav"), one_saw(600), 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
       },
       "x.wav --cycles 301",
       "kalvox-bank: x.wav: 600 points cannot hold 301 cycles of at least 2 points\n"},
      {"a channel it lacks",
       [](const temp_dir& d) {
         std::vector<double> stereo;
         for (double v : one_saw(600)) stereo.insert(stereo.end(), {v, -v});
         write_sound(d.file("x.wav"), stereo, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
       },
       "x.wav --channel 3", "kalvox-bank: x.wav: has 2 channels: there is no channel 3\n"},
      {"more files than one bank holds",
       [](const temp_dir& d) {
         write_sound(d.file("x.wav"), one_saw(600), 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
       },
       [] {
         std::string files;
         for (int k = 0; k < 94; ++k) files += " x.wav";
         return files;
       }(),
       "kalvox-bank: describe: 94 files make 94 waves of 11 samples, 1034 samples: more than the "
       "1024 a bank "
       "holds\n"},
      {"a bad file among good ones",
       [](const temp_dir& d) {
         write_sound(d.file("x.wav"), one_saw(600), 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
         d.write("y.wav", std::string());
       },
       "x.wav y.wav x.wav", "kalvox-bank: y.wav: an empty file\n"},
      {"a missing file", [](const temp_dir&) {}, "x.wav", "kalvox-bank: x.wav: cannot open it\n"},
  };
}

class BadCycleFiles : public ::testing::TestWithParam<bad_row> {};

TEST_P(BadCycleFiles, AreRefusedAndNothingIsWritten) {
  const bad_row& row = GetParam();
  temp_dir dir;
  row.write(dir);
  const std::vector<std::string> before = dir.list();
  for (const char* out : {"", " -o desc.txt"}) {
    SCOPED_TRACE(out);
    tool_run r = run_tool(dir, "describe " + row.args + out);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, row.err);
    EXPECT_EQ(r.out, "");
    std::vector<std::string> after = dir.list();
    after.erase(
        std::remove_if(after.begin(), after.end(),
                       [](const std::string& f) { return f == "tool.out" || f == "tool.err"; }),
        after.end());
    std::vector<std::string> expected = before;
    std::sort(after.begin(), after.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(after, expected);
  }
}

INSTANTIATE_TEST_SUITE_P(Files, BadCycleFiles, ::testing::ValuesIn(bad_rows()), named_by_what());

std::string file_name_in(const std::string& text) {
  const std::size_t at = text.find("\nfile ") + 6;
  return text.substr(at, text.find('\n', at) - at);
}

std::string lines_starting(const std::string& text, const std::string& start) {
  std::string out;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find('\n', at);
    const std::string line = text.substr(at, end - at);
    if (line.rfind(start, 0) == 0) out += line + "\n";
    at = end == std::string::npos ? text.size() : end + 1;
  }
  return out;
}

// Four waves to a voice, named after its first file; a voice's range from
// --note up, a sample every --split notes; the condition keeping what the
// cycle has; one channel by --channel, or all mixed; a sampler loop as the
// cycle; and a harmonic more than 90 dB down left out, and said so.
TEST(CycleFileOptions, LayTheVoicesOut) {
  temp_dir dir;
  const std::vector<double> a = one_saw(600);
  const std::vector<double> b = points_of(square(299), 600, 1);
  for (const char* name : {"saw.wav", "one.wav", "two.wav", "three.wav", "four.wav"})
    write_sound(dir.file(name), a, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  std::vector<double> stereo;
  for (std::size_t i = 0; i < a.size(); ++i) stereo.insert(stereo.end(), {a[i], b[i]});
  write_sound(dir.file("stereo.wav"), stereo, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_24);
  // A loop of one square cycle after 100 points that are not part of it.
  std::vector<double> looped(100, 0.3);
  looped.insert(looped.end(), b.begin(), b.end());
  SF_INSTRUMENT loop;
  std::memset(&loop, 0, sizeof loop);
  loop.basenote = 60;
  loop.loop_count = 1;
  loop.loops[0].mode = SF_LOOP_FORWARD;
  loop.loops[0].start = 100;
  loop.loops[0].end = 700;
  write_sound(dir.file("looped.wav"), looped, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, &loop);
  // Harmonic 3 at -100 dB.
  harmonics quiet;
  quiet.amplitude = {1, 0.5, 1e-5};
  quiet.phase = {0, 0, 0};
  write_sound(dir.file("quiet.wav"), points_of(quiet, 600, 1), 1, SF_FORMAT_WAV | SF_FORMAT_FLOAT,
              96000);

  tool_run five =
      run_tool(dir, "describe saw.wav one.wav two.wav three.wav four.wav --note 36 --split 6");
  ASSERT_EQ(five.status, 0) << five.err;
  EXPECT_EQ(lines_starting(five.out, "voice "), "voice saw Wv 0 36 127\nvoice four Wv 0 36 127\n");
  EXPECT_EQ(lines_starting(five.out, "split "),
            std::string("split 6\n") + "split 6\nsplit 6\nsplit 6\nsplit 6\n");
  EXPECT_EQ(lines_starting(five.out, "file "), "file saw\n");
  EXPECT_NE(five.out.find("# saw.wav: 600 points, 16-bit at 44100 Hz: harmonics 1 to 299.\nset\n"),
            std::string::npos);

  struct {
    const char* args;
    std::string conditions;
    std::string comment;
  } const cases[] = {
      {"stereo.wav", "condition <= 299\n",
       "# stereo.wav: 600 points, 24-bit at 44100 Hz, 2 channels"},
      {"stereo.wav --channel 2", "condition % 2 1\ncondition <= 299\n",
       "# stereo.wav: 600 points, 24-bit"},
      {"looped.wav", "condition % 2 1\ncondition <= 299\n",
       "# looped.wav: 600 points, the loop from point 100, 16-bit at 44100 Hz: every 2nd harmonic "
       "from 1 to\n"
       "# 299.\n"},
      {"quiet.wav", "condition <= 2\n",
       "# quiet.wav: 600 points, 32-bit float at 96000 Hz: harmonics 1 to 2.\n"
       "# 1 harmonic lies more than 90 dB below the loudest, and is left out.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    tool_run r = run_tool(dir, std::string("describe ") + c.args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(lines_starting(r.out, "condition "), c.conditions);
    EXPECT_NE(r.out.find(c.comment), std::string::npos) << r.out;
    temp_dir made;
    made.write("desc.txt", r.out);
    made.write("init.s1m", std::vector<unsigned char>(header_size, 0));
    const run_result bank = run_in(made, {"desc.txt"}, file_name_in(r.out));
    EXPECT_EQ(bank.status, 0) << bank.log;
  }
}

// The description never goes over a file it describes, through any link.
TEST(CycleFileOptions, NeverWriteOverAFileDescribed) {
  temp_dir dir;
  write_sound(dir.file("saw.wav"), one_saw(600), 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  const std::vector<unsigned char> wav = dir.read_bytes("saw.wav");
  ASSERT_EQ(symlink("saw.wav", dir.file("link.txt").c_str()), 0);
  for (const char* out : {"saw.wav", "link.txt"}) {
    tool_run r = run_tool(dir, std::string("describe saw.wav -o ") + out);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, std::string("kalvox-bank: saw.wav: ") + out + " is the file saw.wav itself\n");
  }
  EXPECT_EQ(dir.read_bytes("saw.wav"), wav);
  EXPECT_FALSE(temporaries_in(dir));
}

}  // namespace describe_cycles_test
