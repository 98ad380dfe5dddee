// Descriptions of many explicit waves, and line counting.
#include "support/description_text.h"

#include <cstdio>

namespace kalvox_test {

std::string explicit_waves(const std::vector<int>& samples_of_each_wave) {
  std::string d;
  for (std::size_t w = 0; w < samples_of_each_wave.size(); ++w) {
    // Every fourth wave opens a new voice: waves 0 to 3 fall in V001, and wave 4 opens V002.
    if (w % 4 == 0) {
      char name[24];
      std::snprintf(name, sizeof name, "V%03zu", w / 4 + 1);
      d += "voice " + std::string(name) + " Wv\n";
    }
    d += "wave\n";
    for (int s = 0; s < samples_of_each_wave[w]; ++s) {
      const std::string note = std::to_string(s);
      // The sample's position in the wave serves as its centre, low and high note, so the second
      // sample reads "sample 1 1 1 441".
      d += "sample " + note + " " + note + " " + note + " 441\nharmonic 1 0\n";
    }
  }
  return d;
}

std::string repeated(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

int lines_in(const std::string& text) {
  int n = 0;
  // Only newline characters are counted, so a final line without one is not counted.
  for (char c : text) n += c == '\n';
  return n;
}

}  // namespace kalvox_test
