// kalvox-bank as a user runs it: the table of a bank, refusals with their
// message and status, WAV files read back by their own bytes, and a
// SoundFont played by a real synthesizer at the right pitch and levels.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <utility>
#include <string>
#include <vector>

#include "e2e/run_kalvox.h"

using namespace kalvox_test;

namespace {

struct tool_run {
  int status = -1;
  std::string out, err;
};

std::string quoted(const std::string& s) { return "'" + s + "'"; }

tool_run run_tool(const temp_dir& dir, const std::string& args) {
  std::string cmd = "cd " + quoted(dir.path()) + " && " + quoted(KALVOX_BANK_BIN) + " " + args +
                    " >tool.out 2>tool.err";
  int status = std::system(cmd.c_str());
  tool_run r;
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.out = dir.read_text("tool.out");
  r.err = dir.read_text("tool.err");
  return r;
}

// Explicit samples low and high on the keyboard, and a generated wave.
const std::string description =
    "file bank\n"
    "voice Low Or 0 24 36\n"
    "wave\n"
    "sample 24 24 30\nharmonic 1 0\nharmonic 2 -6\nharmonic 3 -12 0.25\nharmonic 4 -3\n"
    "sample 36 31 36\nharmonic 1 0\nharmonic 2 -9.5\nharmonic 3 -4 0.5\n"
    "voice High Ld 0 84 108\n"
    "wave\n"
    "sample 96 96 100\nharmonic 1 0\nharmonic 2 -6\nharmonic 3 -10\n"
    "sample 108 101 108\nharmonic 1 0\nharmonic 2 -8\n"
    "voice Gen St 0 48 72\nset\nfilter lowpass 0 -6\nsplit 12\ncondition < 5\n";

temp_dir& bank_folder() {
  static temp_dir dir;
  static bool made = false;
  if (!made) {
    write_description_and_template(dir, description);
    run_result r = run_in(dir, {"desc.txt"});
    EXPECT_EQ(r.status, 0) << r.log;
    made = true;
  }
  return dir;
}

TEST(KalvoxBank, ListsWavesAndSamples) {
  tool_run r = run_tool(bank_folder(), "list bank.s1m");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out,
            "3 waves, 7 samples, 75136 bytes\n"
            "\n"
            "wave    1  Low1      Or  2 samples\n"
            "  sample  name      cat  keys     centre    cycle  tune  frequency Hz    bytes\n"
            "       1  Low118    Or   24-30        24     1349    33       32.7034     2702\n"
            "       2  Low124    Or   31-36        36      675    48       65.4060     1354\n"
            "\n"
            "wave    2  High1     Ld  2 samples\n"
            "  sample  name      cat  keys     centre    cycle  tune  frequency Hz    bytes\n"
            "       3  High160   Ld   96-100       96       22    60     2093.7685       48\n"
            "       4  High16c   Ld   101-108     108       11    30     4187.5371       26\n"
            "\n"
            "wave    3  Gen1      St  3 samples\n"
            "  sample  name      cat  keys     centre    cycle  tune  frequency Hz    bytes\n"
            "       5  Gen130    St   48-59        48      338    56      130.8120      680\n"
            "       6  Gen13c    St   60-71        60      169    28      261.6240      342\n"
            "       7  Gen148    St   72-72        72       85    46      523.2481      174\n");
}

TEST(KalvoxBank, RefusesWithOneMessage) {
  temp_dir dir;
  dir.write("short.s1m", std::string(1000, 'x'));
  struct {
    const char* args;
    int status;
    const char* err;
  } const cases[] = {
      {"list short.s1m", 1,
       "kalvox-bank: short.s1m: not a bank: 1000 bytes, fewer than the 69766 of a bank's header\n"},
      {"sf2 short.s1m", 1,
       "kalvox-bank: short.s1m: not a bank: 1000 bytes, fewer than the 69766 of a bank's header\n"},
      {"list absent.s1m", 1, "kalvox-bank: absent.s1m: cannot open it\n"},
      {"list .", 1, "kalvox-bank: .: not a file\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    tool_run r = run_tool(dir, c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
  }
  for (const char* args : {"", "list", "play bank.s1m", "list a b c"}) {
    SCOPED_TRACE(args);
    tool_run r = run_tool(dir, args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err.rfind("Usage:  kalvox-bank list BANK\n", 0), 0u) << r.err;
  }
}

// ---------------------------------------------------------------------------
// WAV files, read with nothing but their own bytes.

std::uint32_t le32(const std::string& b, std::size_t at) {
  return std::uint32_t(static_cast<unsigned char>(b[at])) |
         std::uint32_t(static_cast<unsigned char>(b[at + 1])) << 8 |
         std::uint32_t(static_cast<unsigned char>(b[at + 2])) << 16 |
         std::uint32_t(static_cast<unsigned char>(b[at + 3])) << 24;
}

struct wav_facts {
  std::uint32_t rate = 0, channels = 0, bits = 0, frames = 0;
  std::uint32_t unity = 0, fraction = 0, loops = 0, loop_type = 9, loop_start = 0, loop_end = 0;
};

wav_facts read_wav(const std::string& b) {
  wav_facts f;
  EXPECT_EQ(b.substr(0, 4), "RIFF");
  EXPECT_EQ(b.substr(8, 4), "WAVE");
  for (std::size_t at = 12; at + 8 <= b.size();) {
    const std::string id = b.substr(at, 4);
    const std::uint32_t size = le32(b, at + 4);
    const std::size_t body = at + 8;
    if (id == "fmt ") {
      f.channels = le32(b, body) >> 16;
      f.rate = le32(b, body + 4);
      f.bits = le32(b, body + 12) >> 16;
    } else if (id == "data") {
      f.frames = size / 2;
    } else if (id == "smpl") {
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

TEST(KalvoxBank, WavFilesCarryTheirLoopAndUnityNote) {
  temp_dir& dir = bank_folder();
  tool_run r = run_tool(dir, "wav bank.s1m");
  ASSERT_EQ(r.status, 0) << r.err;
  struct {
    const char* file;
    std::uint32_t unity;
    double period;  // the cycle's points, from its length and tune (see the list)
  } const cases[] = {
      {"Low118.wav", 24, 1349 - 33 / 64.0},
      {"High160.wav", 96, 22 - 60 / 64.0},
      {"High16c.wav", 108, 11 - 30 / 64.0},
      {"Gen13c.wav", 60, 169 - 28 / 64.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    wav_facts f = read_wav(dir.read_text(c.file));
    EXPECT_EQ(f.rate, 44100u);
    EXPECT_EQ(f.channels, 1u);
    EXPECT_EQ(f.bits, 16u);
    EXPECT_EQ(f.unity, c.unity);
    EXPECT_EQ(f.loops, 1u);
    EXPECT_EQ(f.loop_type, 0u);  // forward
    EXPECT_EQ(f.loop_start, 0u);
    EXPECT_EQ(f.loop_end, f.frames - 1);
    // Whole cycles in whole points, at least 32 of them, and the fraction
    // of a semitone by which the loop as it stands plays sharp.
    double cycles = std::ceil(32 / c.period - 1e-9);
    while (std::floor(cycles * c.period) < 32) ++cycles;
    EXPECT_NEAR(f.frames, std::floor(cycles * c.period), 1.0);
    double sharp = 1200 * std::log2(cycles * c.period / f.frames);
    EXPECT_NEAR(f.fraction / 4294967296.0 * 100, sharp, 0.51);
  }
}

// ---------------------------------------------------------------------------
// A real synthesizer plays the SoundFont.

bool have_fluidsynth() { return std::system("command -v fluidsynth >/dev/null 2>&1") == 0; }

// A one-note MIDI file: the preset, then the key at full velocity held for
// a second and a half.
std::string one_note(int preset, int key) {
  std::string track;
  auto add = [&](std::initializer_list<int> bytes) {
    for (int b : bytes) track += static_cast<char>(b);
  };
  add({0x00, 0xB0, 0x00, preset / 128});
  add({0x00, 0xC0, preset % 128});
  add({0x00, 0x90, key, 127});
  add({0x8B, 0x20, 0x80, key, 0});  // 1440 ticks later: 1.5 s at 120 bpm, 480 a beat
  add({0x00, 0xFF, 0x2F, 0x00});
  std::string file = std::string("MThd\0\0\0\x06\0\0\0\x01\x01\xE0", 14) + "MTrk";
  for (int shift : {24, 16, 8, 0}) file += static_cast<char>(track.size() >> shift);
  return file + track;
}

std::vector<double> left_channel(const std::string& path) {
  SF_INFO info = {};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  std::vector<double> frames;
  if (f == nullptr) return frames;
  std::vector<double> all(static_cast<std::size_t>(info.frames * info.channels));
  sf_readf_double(f, all.data(), info.frames);
  sf_close(f);
  for (std::size_t i = 0; i < all.size(); i += static_cast<std::size_t>(info.channels))
    frames.push_back(all[i]);
  return frames;
}

// The magnitude at frequency f of a windowed stretch of the sound.
double magnitude(const std::vector<double>& x, double f) {
  const double pi = 3.141592653589793;
  const std::size_t n = x.size();
  double re = 0, im = 0;
  for (std::size_t i = 0; i < n; ++i) {
    double t = static_cast<double>(i) / (n - 1);
    double w = 0.35875 - 0.48829 * std::cos(2 * pi * t) + 0.14128 * std::cos(4 * pi * t) -
               0.01168 * std::cos(6 * pi * t);
    double a = 2 * pi * f * static_cast<double>(i) / 44100;
    re += x[i] * w * std::cos(a);
    im -= x[i] * w * std::sin(a);
  }
  return std::hypot(re, im);
}

// What the bank holds, from the debug dump of the run that made it: each
// sample's wave, centre, frequency and harmonics.
struct held_sample {
  int wave = 0;
  int center = 0;
  double freq = 0;
  std::vector<std::pair<int, double>> harmonics;  // number, level in dB
};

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

// Every sample of the bank in dir, played at its centre key by a real
// synthesizer: the lowest harmonic at the sample's frequency within 3
// cents, the first ones after it at their levels relative to it within
// 1 dB (those within 30 dB of it, where the sound stands well above the
// player's own noise).
void expect_played_as_held(temp_dir& dir, const std::string& bank_name, const std::string& log) {
  tool_run r = run_tool(dir, "sf2 " + bank_name + ".s1m out.sf2");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<held_sample> samples = held_samples(log);
  ASSERT_FALSE(samples.empty());
  for (const held_sample& s : samples) {
    SCOPED_TRACE(bank_name + ": key " + std::to_string(s.center));
    dir.write("note.mid", one_note(s.wave, s.center));
    std::string cmd = "cd " + quoted(dir.path()) +
                      " && fluidsynth -ni -q -R 0 -C 0 -r 44100 -F note.wav out.sf2 note.mid "
                      ">/dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    std::vector<double> sound = left_channel(dir.file("note.wav"));
    ASSERT_GT(sound.size(), 22050u + 32768u);
    // Three quarters of a second from the steady middle of the note.
    std::vector<double> x(sound.begin() + 22050, sound.begin() + 22050 + 32768);
    const int lowest = s.harmonics.front().first;
    const double expected = lowest * s.freq;
    double lo = expected * std::pow(2.0, -20 / 1200.0), hi = expected * std::pow(2.0, 20 / 1200.0);
    const double g = (std::sqrt(5.0) - 1) / 2;
    for (int k = 0; k < 40; ++k) {
      double a = hi - g * (hi - lo), b = lo + g * (hi - lo);
      if (magnitude(x, a) > magnitude(x, b))
        hi = b;
      else
        lo = a;
    }
    const double f = (lo + hi) / 2;
    EXPECT_NEAR(1200 * std::log2(f / expected), 0, 3) << "played at " << f << " Hz";
    const double reference = magnitude(x, f);
    const double reference_level = s.harmonics.front().second;
    for (std::size_t k = 1; k < s.harmonics.size(); ++k) {
      const auto& h = s.harmonics[k];
      const double relative = h.second - reference_level;
      // The first harmonics, and only below 10 kHz: higher up, the
      // player's own filter and interpolation roll the sound off.
      if (h.first > 4 * lowest || h.first * s.freq > 10000) break;
      if (relative < -30) continue;
      EXPECT_NEAR(20 * std::log10(magnitude(x, f * h.first / lowest) / reference), relative, 1)
          << "harmonic " << h.first;
    }
  }
}

TEST(KalvoxBank, SoundFontPlaysEverySampleAtItsPitchAndLevels) {
  if (!have_fluidsynth()) GTEST_SKIP() << "fluidsynth is not installed";
  temp_dir dir;
  write_description_and_template(dir, "file bank\noption debug\n" +
                                          description.substr(description.find('\n') + 1));
  run_result r = run_in(dir, {"desc.txt"});
  ASSERT_EQ(r.status, 0) << r.log;
  expect_played_as_held(dir, "bank", r.log);
}

TEST(KalvoxBank, SoundFontsOfTheExamplesPlayAsTheyWereMade) {
  if (!have_fluidsynth()) GTEST_SKIP() << "fluidsynth is not installed";
  for (const char* example : {"organ", "strings", "choir"}) {
    SCOPED_TRACE(example);
    std::ifstream in(std::string(KALVOX_EXAMPLES) + "/" + example + ".txt");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The same description with every harmonic of every sample dumped.
    const std::size_t file_line = ("\n" + text).find("\nfile ");
    const std::size_t after = text.find('\n', file_line) + 1;
    temp_dir dir;
    write_description_and_template(dir, text.substr(0, after) + "option debug\n" + text.substr(after));
    run_result r = run_in(dir, {"desc.txt"}, example);
    ASSERT_EQ(r.status, 0) << r.log;
    expect_played_as_held(dir, example, r.log);
  }
}

}  // namespace
