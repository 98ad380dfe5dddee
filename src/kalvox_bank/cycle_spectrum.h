// The harmonics of a cycle given as K whole cycles in L points, exactly,
// whatever L: harmonic n of the cycle is bin K n of the points' discrete
// Fourier transform, and those bins hold all there is of it, for a cycle
// of 600 points as of 2,048, or of 1,000.5 as two cycles in 2,001.
#pragma once

#include <vector>

#include "kalvox_bank/fourier.h"

struct cycle_spectrum {
  // C_0 .. C_N, N = floor(L / 2K), with point i = sum over n = -N .. N of
  // C_n e^(2 pi i n i K / L), as cycle_harmonics gives a stored cycle's.
  std::vector<cplx> c;
  // The points' power outside the harmonics' bins against their power in
  // them: what is not K whole cycles of one shape. 0 when there is none.
  double between = 0;
};

cycle_spectrum spectrum_of(const std::vector<double>& points, int cycles);
