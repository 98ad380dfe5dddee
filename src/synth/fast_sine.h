// Sums of sines eight, four or two points at a time, with a sine whose
// error is proven below fast_sine_error for arguments within
// fast_sine_limit. Arguments are formed exactly as the straightforward loop
// forms them; only the sine and the order of roundings differ.
#pragma once

#include <cstddef>

#include "synth/synthesis.h"

// Arguments up to 2^22 radians: the reduction's multiples of pi stay below
// 2^21 and its rounding trick exact.
constexpr double fast_sine_limit = 4194304.0;

// An upper bound on |fast sine - sin| for every argument of magnitude at
// most max_argument (<= fast_sine_limit); derivation in fast_sine.cc.
double fast_sine_error(double max_argument);

enum class sine_kernel {
  baseline,  // SSE2, two points at a time: every x86-64 processor
  avx2_fma,  // four points at a time
  avx512,    // eight points at a time
};

// The fastest kernel this processor runs.
sine_kernel best_sine_kernel();

// Whether this processor runs the kernel.
bool kernel_available(sine_kernel kernel);

// Points 0 .. length-1 of the sum of the terms, each point's terms added
// in order, with the fast sine: data[i] = sum of amplitude x sin(i x step x
// number + start).
void fast_points(sine_kernel kernel, const sine_term* terms, std::size_t n, double step,
                 double* data, int length);

// The fast sine of one argument, as the given kernel computes it.
double fast_sin(sine_kernel kernel, double x);
