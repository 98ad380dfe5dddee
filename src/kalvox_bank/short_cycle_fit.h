// The least-squares fit of a short stored cycle by the harmonics a
// description holds, and those alone: no constant, and none of the
// harmonics too quiet to be written. In a cycle of a few points the fit
// of every harmonic and a constant puts a fraction of a step of the
// points' rounding into the constant, which no statement makes; refitted
// without it, the harmonics take it back. Done with the dense normal
// equations, for cycles short enough that they are cheap.
#pragma once

#include <cstddef>
#include <vector>

#include "kalvox_bank/fourier.h"

class short_cycle_fit {
 public:
  // numbers: the harmonics, ascending, each at most half the period.
  short_cycle_fit(const std::vector<int>& numbers, double period, std::size_t points);

  // C_0 .. C_size-1 in cycle_harmonics' terms, 0 but for the numbers.
  std::vector<cplx> operator()(const std::vector<double>& targets, std::size_t size) const;

  // Whether a cycle of this many points is short enough.
  static bool takes(std::size_t points);

 private:
  std::vector<int> numbers_;
  std::size_t points_;
  std::vector<double> basis_;   // points_ rows of cos, sin per harmonic
  std::vector<double> factor_;  // Cholesky factor of the normal equations
};
