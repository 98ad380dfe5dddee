// kalvox-bank as a user runs it: the table of a bank, refusals with their
// message and status, WAV files read back by their own bytes, and a
// SoundFont played by a real synthesizer at the right pitch and levels.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "kalvox_bank/bank_reader.h"
#include "kalvox_bank/bank_tools.h"
#include "kalvox_bank/kalvox_bank_command.h"
#include "kalvox_bank/render.h"
#include "core/file_io.h"
#include "s1m/s1m_writer.h"

using namespace kalvox_test;

namespace kalvox_bank_test {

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
            "  sample  name      cat  keys     centre    cycle  tune  frequency Hz    bytes  wav file\n"
            "       1  Low118    Or   24-30        24     1349    33       32.7034     2702  Low118.wav\n"
            "       2  Low124    Or   31-36        36      675    48       65.4060     1354  Low124.wav\n"
            "\n"
            "wave    2  High1     Ld  2 samples\n"
            "  sample  name      cat  keys     centre    cycle  tune  frequency Hz    bytes  wav file\n"
            "       3  High160   Ld   96-100       96       22    60     2093.7685       48  High160.wav\n"
            "       4  High16c   Ld   101-108     108       11    30     4187.5371       26  High16c.wav\n"
            "\n"
            "wave    3  Gen1      St  3 samples\n"
            "  sample  name      cat  keys     centre    cycle  tune  frequency Hz    bytes  wav file\n"
            "       5  Gen130    St   48-59        48      338    56      130.8120      680  Gen130.wav\n"
            "       6  Gen13c    St   60-71        60      169    28      261.6240      342  Gen13c.wav\n"
            "       7  Gen148    St   72-72        72       85    46      523.2481      174  Gen148.wav\n");
}

TEST(KalvoxBank, RefusesWithOneMessage) {
  temp_dir dir;
  dir.write("short.s1m", std::string(1000, 'x'));
  const std::string not_a_bank =
      "kalvox-bank: short.s1m: not a bank: 1000 bytes, fewer than the 69766 of a bank's header\n";
  const std::string usage =
      "Usage:  kalvox-bank list BANK\n"
      "        kalvox-bank sf2 BANK [OUT.sf2]\n"
      "        kalvox-bank wav BANK [FOLDER]\n"
      "        kalvox-bank render BANK OUT.wav\n"
      "        kalvox-bank describe BANK [-o FILE]\n"
      "        kalvox-bank describe CYCLE.wav... [--note N] [--split K] [--channel C]\n"
      "                             [--cycles K] [-o FILE]\n";
  struct {
    const char* args;
    int status;
    std::string err;
  } const cases[] = {
      {"list short.s1m", 1, not_a_bank},
      {"sf2 short.s1m", 1, not_a_bank},
      {"list absent.s1m", 1,
       "kalvox-bank: absent.s1m: cannot open it: No such file or directory\n"},
      {"list .", 1, "kalvox-bank: .: not a file\n"},
      // The output's ending in any case.
      {"render short.s1m OUT.WAV", 1, not_a_bank},
      // A wrong command line: what is wrong, and the usage.
      {"", 2, "kalvox-bank: a command is needed: list, sf2, wav, render or describe\n" + usage},
      {"list", 2, "kalvox-bank: list needs BANK\n" + usage},
      {"play bank.s1m", 2, "kalvox-bank: `play` is no command: list, sf2, wav, render or describe\n" + usage},
      {"lsit bank.s1m", 2,
       "kalvox-bank: `lsit` is no command: list, sf2, wav, render or describe; did you mean `list`?\n" +
           usage},
      {"list a b c", 2, "kalvox-bank: list takes BANK, and no more: `b c`\n" + usage},
      {"render bank.s1m", 2, "kalvox-bank: render needs BANK OUT.wav\n" + usage},
      {"render short.s1m out.mp3", 2,
       "kalvox-bank: `out.mp3` does not end in .wav: render writes a WAV file\n" + usage},
      {"sf2 short.s1m out.wav", 2,
       "kalvox-bank: `out.wav` does not end in .sf2: sf2 writes a SoundFont\n" + usage},
      {"--help x", 2, "kalvox-bank: `--help` is given alone\n" + usage},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    tool_run r = run_tool(dir, c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
  }
  for (const char* refused : {"out.mp3", "out.wav", "OUT.WAV"}) EXPECT_FALSE(dir.exists(refused));
}

TEST(KalvoxBank, HelpPrintsTheUsage) {
  temp_dir dir;
  tool_run r = run_tool(dir, "--help");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out.rfind("Usage:  kalvox-bank list BANK\n", 0), 0u) << r.out;
  EXPECT_NE(r.out.find("kalvox-bank render BANK OUT.wav"), std::string::npos);
  EXPECT_EQ(run_tool(dir, "--help", "exec >/dev/full").status, 0);
  const std::string full = quoted(KALVOX_BANK_BIN) + " --help >/dev/full 2>/dev/null";
  EXPECT_EQ(WEXITSTATUS(std::system(full.c_str())), 1);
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
    const std::string text = file_bytes(std::string(KALVOX_EXAMPLES) + "/" + example + ".txt");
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

}  // namespace kalvox_bank_test
