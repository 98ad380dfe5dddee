// Option logws: the waves that a voice's wave sets generated, listed in the
// log as "wave", "sample" and "harmonic" statements with the levels they
// sound at after normalisation, ready to be copied into a description.
#pragma once

struct run_context;

void logws(const run_context& m, double voice_max);
