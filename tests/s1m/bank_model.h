// A small model of a description of explicit waves and of the bank the
// writer must make from it: the header's bytes, each sample's points and
// the data's length. It is an independent statement of the .s1m format to
// check the writer against, which is why it keeps the format's literal
// offsets and sizes (130, 4230, 34920, 65666, 12, 18, 30) rather than the
// writer's own constants: a wrong constant there cannot hide here.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kalvox_test {

struct m_harmonic {
  int number;
  double level;
  double phase;
};

struct m_sample {
  int center, low, high;
  double freq;  // 0: the frequency of the centre note
  std::vector<m_harmonic> harmonics;
};

struct m_voice {
  std::string name, cat;
  int cat_index;
  std::string norm;  // "", "sample" or "voice"
  std::vector<std::vector<m_sample>> waves;
};

// A sample of one key at its centre note, by default one full-level sine.
m_sample tone(int center, double freq = 0, std::vector<m_harmonic> h = {{1, 0, 0}});

// The description of these voices, after "file bank" and the options.
std::string describe(const std::vector<m_voice>& voices, const std::string& options = "");

// Where a sample's cycle lies: its frequency, the whole points of a cycle,
// the fine tune that makes up the fraction, and the points stored.
struct geometry {
  double freq;
  unsigned cycle_len, tune, length;
};

geometry geometry_of(const m_sample& s);

struct expected_bank {
  std::vector<unsigned char> header;
  std::vector<std::vector<int>> points;  // per sample, in number order
  int waves = 0, samples = 0;
  long data_bytes = 0;
};

// The bank these voices must make on this template.
expected_bank expect_bank(const std::vector<m_voice>& voices,
                          const std::vector<unsigned char>& tmpl);

// Compares a bank with the model; returns the first few differences, or ""
// when they agree (sample points within 1, never -32768).
std::string compare_bank(const std::vector<unsigned char>& bank, const expected_bank& e);

}  // namespace kalvox_test
