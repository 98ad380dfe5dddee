// Sums of sines four (or two) points at a time, with a sine whose error is
// proven below fast_sine_error for every argument within fast_sine_limit.
// Arguments are formed exactly as the straightforward loop forms them;
// only the sine and the order of roundings differ.
#pragma once

#include <cstddef>

#include "output/synthesis.h"

// Arguments up to 2^22 radians: the reduction's multiples of pi stay below
// 2^21, so that they times the leading parts of pi are exact.
constexpr double fast_sine_limit = 4194304.0;

// An upper bound on |fast sine - sin| over that range, derivation in
// fast_sine.cc.
constexpr double fast_sine_error = 0x1p-45;

enum class sine_kernel {
  baseline,  // SSE2, two points at a time: every x86-64 processor
  avx2_fma,  // four points at a time
};

// The fastest kernel this processor runs.
sine_kernel best_sine_kernel();

// For every point j < count (a multiple of 4), acc[j] += amplitude x
// sin(along[j] x number + start), term after term in order.
void accumulate_terms(sine_kernel kernel, const sine_term* terms, std::size_t n,
                      const double* along, double* acc, int count);

// The baseline kernel's sine of one argument.
double fast_sin(double x);
