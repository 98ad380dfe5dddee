// A sample's cycle as a loop of whole points, for players that cannot loop
// over a fraction of a point: the bank stores one cycle of P points, P a
// multiple of 1/64, and its first points again.
#pragma once

#include <cstdint>
#include <vector>

struct bank_sample;

struct cycle_loop {
  // k whole cycles in L = floor(k P) points, k the fewest that make at
  // least 32 points; exactly periodic, so the loop has no seam.
  std::vector<std::int16_t> points;
  int cycles = 1;
  // How far the loop, played as it is at 44100 points per second, sounds
  // above the sample's own frequency: 0 up to 54 cents.
  double sharp_cents = 0;
};

cycle_loop make_loop(const bank_sample& s);
