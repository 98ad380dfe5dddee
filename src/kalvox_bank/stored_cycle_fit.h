// The harmonics of one stored sample, as a description gives them back:
// the period kalvox made its points at, and the exact fit of the points.
// kalvox makes a sample at its centre note's frequency unless its
// description gave another; the bank keeps only the period rounded to a
// 64th of a point, so another frequency is found again from the points
// themselves, as the one whose harmonics fit them best.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kalvox_bank/fourier.h"

struct bank_sample;

struct stored_cycle_fit {
  double period = 0;           // in points
  bool own_frequency = false;  // not the centre note's: the sample statement gives it
  double frequency = 0;        // Hz, as read back from its text
  std::string frequency_text;  // as the sample statement writes it
  std::vector<cplx> c;         // C_0 .. C_N, as cycle_harmonics gives them
  // The stored points less the fit's, in 16-bit steps, when measured.
  double residual_rms = 0, residual_most = 0;
};

// search: look for another frequency even when the centre note's gives the
// stored cycle (a description may give a frequency of its own that does),
// as when its fit misses the stored points.
stored_cycle_fit fit_stored_cycle(const bank_sample& s, const std::vector<std::int16_t>& points,
                                  bool search = false);

// A harmonic's amplitude and phase (a fraction of a cycle in [0, 1) at
// which its sine starts) from C_n, n >= 1.
double amplitude_of(const cplx& c);
double phase_of(const cplx& c);
