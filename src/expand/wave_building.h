// Waves, samples and harmonics as both ways of describing a voice make
// them: numbered, named, limited and linked alike.
#pragma once

struct run_context;
struct sample;
struct split_note;

// Numbering, limits, naming and list linking shared by the explicit
// statements (flag 1: errors carry the line) and the expansion (flag 0).
void check_wave_limits(run_context& m, int flag);
void add_wave(run_context& m, int flag);
void check_sample_limits(run_context& m, int flag);
void add_sample(run_context& m, int flag, int center, int low, int high, double freq);
void add_harmonic(run_context& m, int flag, int number, double level, double phase);

// The expansion's allocation operations.
void allocate_wave(run_context& m);
void allocate_sample(run_context& m, const split_note& note);
void allocate_harmonic(run_context& m, int number, double level, double phase);

// 1 when harmonic n of s_cur stays at or below 22050 Hz at the top of the
// sample's key range with the voice bent fully up.
int not_too_high(const run_context& m, int n);

// The same with the ratio from the sample's centre to that top note,
// reach_ratio(m), worked out once for all the sample's harmonics.
double reach_ratio(const run_context& m);
int not_too_high(const run_context& m, int n, double reach);
