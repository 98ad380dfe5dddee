// Every loop of a bank, made on every core, each wave's scaled by the
// wave's one gain and handed on in the bank's order.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <vector>

#include "kalvox_bank/cycle_loop.h"

struct bank;
struct bank_wave;
struct bank_sample;

struct loop_sink {
  // Each sample's loop, in the bank's order.
  std::function<void(const bank_sample&, const std::vector<std::int16_t>&)> take;
  // After a wave's last loop: the gain its loops were scaled by, 1 unless
  // one of them would have clipped.
  std::function<void(const bank_wave&, double gain)> wave_done;
};

void for_each_loop(const bank& b, const loop_sink& sink);

// Tells, on report, a wave whose loops were scaled, and by how much.
void report_gain(std::FILE* report, const bank_wave& w, double gain);
