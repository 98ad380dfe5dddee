#include "bench_banks.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace {

// -20 x log10(n) dB is -20 log10(2) dB for every octave above the
// fundamental: a lowpass filter with its corner on the fundamental.
const char* const falling = "filter lowpass 0 -6.020599913279624\n";

std::string heavy_waves(const std::string& voice, int waves) {
  std::string d = "voice " + voice + " Wv 0 0 127\nset\n" + falling;
  for (int w = 0; w < waves; ++w) d += "split 1\ncondition >= 1\n";
  return d;
}

// Phases spread by the golden ratio: no two harmonics start together.
std::string flat_wave() {
  const double semitone = std::pow(2.0, 0.08333333333333333);
  std::string d = "voice Flat Wv 0 0 127 voice\nwave\n";
  char line[80];
  for (int note = 0; note < 128; ++note) {
    double freq = std::pow(semitone, static_cast<double>(note - 69)) * 440;
    std::snprintf(line, sizeof line, "sample %d %d %d\n", note, note, note);
    d += line;
    for (int n = 1; n * freq <= 22050; ++n) {
      double phase = std::fmod(n * 0.6180339887498949, 1.0);
      std::snprintf(line, sizeof line, "harmonic %d 0 %.17g\n", n, phase);
      d += line;
    }
  }
  return d;
}

// The full bank's samples with every harmonic written out, as a bank made
// back into text reads: about 8.5 MB, for the live page's largest load.
std::string explicit_waves(const std::string& voice, int waves) {
  const double semitone = std::pow(2.0, 0.08333333333333333);
  std::string d = "voice " + voice + " Wv 0 0 127\n";
  char line[80];
  for (int w = 0; w < waves; ++w) {
    d += "wave\n";
    for (int note = 0; note < 128; ++note) {
      const double freq = std::pow(semitone, static_cast<double>(note - 69)) * 440;
      std::snprintf(line, sizeof line, "sample %d %d %d\n", note, note, note);
      d += line;
      for (int n = 1; n * freq <= 22050; ++n) {
        std::snprintf(line, sizeof line, "harmonic %d %.6f\n", n, -20 * std::log10(n));
        d += line;
      }
    }
  }
  return d;
}

std::string typical() {
  return "voice Strings St 0 36 96\nset\nfilter lowpass 0 -6\nsplit 12\ncondition % 2 1\n"
         "split 12\ncondition >= 1\n"
         "voice Choir Vo 2 36 84\nset\noffset 1 -6\nscale level\npoint -12 523.25\n"
         "formant cos 700 12 1.5\nformant band 2500 3500 6 12\n"
         "split list\nnote 40 36 47\nnote 55 48 62\nnote 70 63 84\n"
         "condition % 2 1\ncondition = 2\ncondition or\n"
         "set\nfilter highshelf 2 -18 -6\nsplit 12\ncondition <= 20\n"
         "voice Brass Br 0 40 88\nset\nfilter cos 1.5 6 2\nfilter lowpass 3 -12\n"
         "formant lowshelf 200 -9 -4.5\nsplit 12\ncondition >= 1\n"
         "split 12\ncondition < 30\n";
}

// A 1 Hz sample whose harmonics 1..75 are cancelled at every point by
// their aliases 44101..44175, half a turn apart: its largest point is
// rounding noise.
std::string cancelling() {
  std::string d = "voice Cliff Wv 0 0 127\nwave\nsample 60 0 127 1\n";
  for (int n = 1; n <= 75; ++n) d += "harmonic " + std::to_string(n) + " -3 0\n";
  for (int n = 44101; n <= 44175; ++n) d += "harmonic " + std::to_string(n) + " -3 0.5\n";
  return d;
}

// Each bank's description after its file statement, made when asked for:
// the explicit bank's alone is megabytes of text.
struct bank_maker {
  const char* name;
  std::string (*text)();
};
const char* const full_level_range = "option mindba -400\n";
const bank_maker makers[] = {
    {"heavy", [] { return full_level_range + heavy_waves("Heavy", 1); }},
    {"flat", [] { return flat_wave(); }},
    {"full", [] { return full_level_range + heavy_waves("Full", 4) + heavy_waves("Rich", 4); }},
    {"explicit",
     [] { return full_level_range + explicit_waves("Full", 4) + explicit_waves("Rich", 4); }},
    {"typical", [] { return typical(); }},
    {"cliff", [] { return cancelling(); }},
    // Half the points of a 1 Hz sample on its largest value: a harmonic
    // on a quarter of the point rate, starting on its peak.
    {"halftie",
     [] {
       return std::string("voice Tie Wv 0 0 127\nwave\nsample 60 0 127 1\nharmonic 11025 0 0.25\n");
     }},
};

}  // namespace

std::vector<bench_bank> bench_banks() {
  std::vector<bench_bank> banks;
  for (const bank_maker& m : makers) banks.push_back(bench_bank_named(m.name));
  return banks;
}

std::vector<std::string> bench_bank_names() {
  std::vector<std::string> names;
  for (const bank_maker& m : makers) names.push_back(m.name);
  return names;
}

bench_bank bench_bank_named(const std::string& name) {
  for (const bank_maker& m : makers)
    if (name == m.name) return {name, "file " + name + "\n" + m.text()};
  return {name, ""};
}
