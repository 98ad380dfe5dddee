// The harmonics of a stored cycle. The bank keeps one cycle of P points,
// P a whole number of 64ths of a point, as the points 0 .. c + 1 of a
// band-limited sum of harmonics of period P (c - 1 < P <= c): the cycle
// and the two points after it that a sampler reads when it interpolates
// across the loop's fractional end. Those points are a least-squares
// problem in the harmonics, solved exactly for any fractional P.
#pragma once

#include <cstdint>
#include <vector>

#include "kalvox_bank/fourier.h"

// C_0 .. C_N, N = floor(P / 2), with point i = sum over n = -N .. N of
// C_n e^(2 pi i n i / P) and C_-n the conjugate of C_n.
std::vector<cplx> cycle_harmonics(const std::vector<std::int16_t>& points, double period);
