// What every voice becomes, however it was described: waves of samples,
// each sample one cycle over a key range made of a list of harmonics.
#pragma once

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
