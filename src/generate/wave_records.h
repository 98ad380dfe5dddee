// What every voice becomes, however it was described: waves of samples,
// each sample one cycle over a key range made of a list of harmonics.
#pragma once

struct run_context;
struct split_note;

struct harmonic {
  int number = 0;    // sounds at number x freq of its sample
  double level = 0;  // dB
  double phase = 0;  // fraction of a cycle
  harmonic* next = nullptr;
};

struct sample {
  int number = 0;  // file-wide, from 1
  char cat[3] = {};
  char name[9] = {};
  int center = 0;
  int low = 0;
  int high = 0;
  double freq = 0;    // Hz of harmonic 1
  int cycle_len = 0;  // whole points per cycle
  int tune = 0;       // 64ths of a point taken off cycle_len
  int length = 0;     // points synthesised and written: cycle_len + 2
  double maxabs = 0;  // before normalisation
  double* data = nullptr;
  harmonic* harmonics = nullptr;
  sample* next = nullptr;
};

struct wave {
  int number = 0;  // file-wide, from 1
  int layers = 0;  // samples in the wave, stored once it is complete
  char cat[3] = {};
  char name[9] = {};
  sample* samples = nullptr;
  wave* next = nullptr;
};

// Frequency of a note: 440 Hz at note 69, twelve equal steps per octave.
double note_frequency(int note);

// Sets cycle_len, tune and length from freq.
void set_sample_geometry(sample& s);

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
