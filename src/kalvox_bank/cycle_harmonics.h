// The harmonics of a stored cycle. The bank keeps one cycle of P points,
// P a whole number of 64ths of a point, as the points 0 .. c + 1 of a
// band-limited sum of harmonics of period P (c - 1 < P <= c): the cycle
// and the two points after it that a sampler reads when it interpolates
// across the loop's fractional end. Those points are a least-squares
// problem in the harmonics, solved exactly for any fractional P.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>
#include <utility>
#include <vector>

#include "kalvox_bank/fourier.h"

// C_0 .. C_N, N = floor(P / 2), with point i = sum over n = -N .. N of
// C_n e^(2 pi i n i / P) and C_-n the conjugate of C_n.
std::vector<cplx> cycle_harmonics(const std::vector<std::int16_t>& points, double period);

// The transforms that the fits of cycles of these lengths (in points) and
// periods will take, planned in this order on a thread of its own while
// the fits run on others. Plans are made one at a time, whatever the
// number of cores: made as each fit first needs them, every core would
// wait on each new length in turn. Stops at the first plan that cannot be
// made, leaving it to the fit, and on destruction.
class fits_planned_ahead {
 public:
  explicit fits_planned_ahead(std::vector<std::pair<std::int64_t, double>> cycles);
  ~fits_planned_ahead();
  fits_planned_ahead(const fits_planned_ahead&) = delete;
  fits_planned_ahead& operator=(const fits_planned_ahead&) = delete;

 private:
  std::atomic<bool> stop_{false};
  std::thread planner_;
};
