// One cycle of a sample as the sum of its harmonics, point by point, at
// 44100 points per second: the straightforward evaluation that every
// faster path must reproduce to the last bit.
#pragma once

#include <cstddef>

struct sample;

// What a harmonic contributes at every point: amplitude x sin(along x
// number + start), with along = point index x step.
struct sine_term {
  double amplitude;  // 10^(level / 20)
  double number;     // the harmonic number
  double start;      // radians at point 0
};

// Radians per point of harmonic 1.
double point_step(const sample& s);

// The sample's terms, in harmonic order; terms has room for them all.
void sample_terms(const sample& s, sine_term* terms);

std::size_t harmonic_count(const sample& s);

// Point i exactly as the straightforward loop computes it: the terms
// added in order, each with the standard library's sine.
double exact_point(const sine_term* terms, std::size_t count, double step, int i);

// length points of the sample into data; maxabs receives the largest
// absolute point. The loop exactly as a sample is defined: a power and a
// sine for every term; exact_point gives the same values faster.
void gen_sample(const sample& s, double* data, double* maxabs);
