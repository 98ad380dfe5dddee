// The points a sum of harmonics gives at whole points 0 .. M - 1, for a
// period P of any fractional length: what kalvox would store for a sample
// before it is normalised, told from its harmonics in M log M work rather
// than a sine for every harmonic at every point.
#pragma once

#include <cstdint>
#include <vector>

#include "kalvox_bank/fourier.h"

// Point i = the real part of the sum over n = 0 .. N of z_n e^(2 pi i n i / P).
// A harmonic of amplitude a and phase p (a fraction of a cycle, the sine
// starting there) is z_n = a e^(i (2 pi p - pi / 2)).
std::vector<double> cycle_points(const std::vector<cplx>& z, double period, std::int64_t count);

// The same sum at the points given alone, in N steps each: for a few points
// of a long cycle, cheaper than all of them.
std::vector<double> cycle_points_at(const std::vector<cplx>& z, double period,
                                    const std::vector<std::size_t>& spots);
