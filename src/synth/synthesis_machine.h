// How many threads make a voice and which sine kernel they run: what the
// processors this process may run on offer, unless the environment asks
// for a count (KALVOX_THREADS=N) or a kernel (KALVOX_KERNEL=sse2|avx2|
// avx512) to compare or time them. The bank's bytes are the same whatever
// is chosen.
#pragma once

#include "synth/fast_sine.h"

struct synthesis_machine {
  int threads;
  sine_kernel kernel;
  // Null, or why the environment's choice cannot be followed.
  const char* refusal;
};

// The machine as the environment and the processor make it.
synthesis_machine machine_from_environment();
