// One stored sample on its way into a description: its points fitted, its
// sample and harmonic statements written, the points kalvox makes of
// those statements, and what it cannot make again exactly. A sample is
// written against a reference amplitude, the one its loudest harmonic (or
// its voice's) has, and checked against the normalisation of its voice.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kalvox_bank/fourier.h"
#include "kalvox_bank/stored_cycle_fit.h"

struct bank;
struct bank_sample;

struct sample_work {
  const bank_sample* s = nullptr;
  std::vector<std::int16_t> points;
  int peak = 0;  // the largest stored point, in steps
  stored_cycle_fit fit;
  double loudest = 0;      // its fit's loudest harmonic, as loudest_of gives it
  std::string text;        // its sample and harmonic statements
  std::vector<cplx> made;  // its harmonics as kalvox reads them back
  // The points kalvox makes of them, not normalised: all of them, or in a
  // long cycle first those at the spots alone.
  std::vector<double> remade;
  std::vector<std::size_t> spots;
  std::vector<std::string> losses;  // each a sentence
};

// Its stored points, their peak, their fit and its loudest harmonic.
void read_and_fit(const bank& b, sample_work& w);

// The amplitude of the loudest harmonic of C_0 .. C_N.
double loudest_of(const std::vector<cplx>& c);

// Its statements from the harmonics c, each level against the reference
// amplitude, in steps, that 0 dB stands for; then the points kalvox makes
// of them, all of them or at the spots of a long cycle.
void write_sample(sample_work& w, const std::vector<cplx>& c, double reference);
void remake_for_check(sample_work& w);

// The largest point made again.
double largest(const std::vector<double>& remade);

// A sample whose points made again miss the stored ones, each divided by
// the divisor (the voice's largest, or 0 for the sample's own), made to
// miss less where it can. reference: as for write_sample, when the voice
// is normalised as a whole.
void settle(sample_work& w, double reference, double voice_divisor);

// The points made again, normalised by the divisor and rounded as the
// bank stores them, against the stored ones: a loss said when they lie
// more than 2 steps, or half a step RMS, away. Lets go of the points.
void check_sample(sample_work& w, double divisor);
