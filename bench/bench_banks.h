// The descriptions that the benchmarks render, made on the spot rather than
// stored: a heavy wave, a flat wave, a full bank and a typical bank.
#pragma once

#include <string>
#include <vector>

struct bench_bank {
  std::string name;         // also the bank's file name
  std::string description;  // the description's text
};

// heavy: one voice over notes 0..127, a sample per note, every harmonic up
//   to 22,050 Hz at -20 x log10(n) dB;
// flat: the same samples, every harmonic at 0 dB with scattered phases;
// full: two voices of four heavy waves, 1,024 samples;
// typical: a few waves of 12-note splits with filters and formants.
std::vector<bench_bank> bench_banks();
