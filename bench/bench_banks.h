// The descriptions that the benchmarks render, made on the spot rather than
// stored: a heavy wave, a flat wave, a full bank, a typical bank, and two
// samples where the fast path has the most points to make again.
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
// explicit: the full bank's samples with every harmonic written out;
// typical: a few waves of 12-note splits with filters and formants;
// cliff: a 1 Hz sample whose harmonics cancel their aliases at every point;
// halftie: a 1 Hz sample with half its points on its largest value.
std::vector<bench_bank> bench_banks();

// Their names alone, in the same order, without making any description;
// and one bank by its name (an empty description for a name of none).
std::vector<std::string> bench_bank_names();
bench_bank bench_bank_named(const std::string& name);
