// The level in dB by which normalisation moved a sample: the listing and
// the plots show each harmonic as it sounds after it.
#pragma once

struct run_context;
struct sample;

// 20 x log10 of what the sample's points were divided by.
double normalisation_level(const run_context& m, const sample& s, double voice_max);
