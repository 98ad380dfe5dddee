// The synthesis pass of a voice: every sample's points and largest value,
// on every core, with the bytes of the bank exactly those of the
// straightforward loop.
#pragma once

#include "output/fast_sine.h"

struct run_context;

enum class synthesis_path {
  fast,   // vectorised sines, points that a bound cannot settle done again exactly
  exact,  // the straightforward loop for every point, a power and a sine a term
};

// How many points went which way, for the benchmarks and the tests.
struct synthesis_counts {
  long long points = 0;     // every point of every sample
  long long exact = 0;      // made the straightforward way: all of them
                            // where the fast sine could not take the sample
  long long maximum = 0;    // ... because they might be a sample's largest
  long long undecided = 0;  // ... because the bound could not decide their number
};

struct synthesis_options {
  synthesis_path path = synthesis_path::fast;
  sine_kernel kernel = best_sine_kernel();
  int threads = 0;  // 0: one per processor this process may run on
  // Tests widen (or switch off) the bound to see the exact recomputation
  // at work, or to see what it protects against.
  double bound_scale = 1;
  synthesis_counts* counts = nullptr;  // added to when given
};

// Gives every sample of the voice its data (allocated here, counted) and
// its maxabs; returns the voice maximum. The data hold, for every point,
// a value that the bank's 16-bit conversion turns into the same number as
// the straightforward loop's value, and equal to it where the point may
// be the sample's maximum.
double synthesise_voice(run_context& m, const synthesis_options& options);
