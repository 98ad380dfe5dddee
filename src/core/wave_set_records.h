// The records of a wave set: the spectral recipe that the "set" statement
// opens and its offsets, filters, formants and splits fill. One tree per
// voice, owned by ws_list of the run context, released with the voice.
#pragma once

struct scale_point {
  double value = 0;  // the scaled quantity at freq
  double freq = 0;   // a sample frequency, Hz
  scale_point* next = nullptr;
};

struct graph_point {
  double freq = 0;  // octaves above the fundamental (filter) or Hz (formant)
  double gain = 0;  // dB
  graph_point* next = nullptr;
};

struct offset {
  int harmonic = 0;
  double level = 0;
  scale_point* level_sc = nullptr;
  double phase = 0;
  scale_point* phase_sc = nullptr;
  offset* next = nullptr;
};

struct filter {
  int type = 0;
  double p1 = 0;
  scale_point* p1_sc = nullptr;
  double p2 = 0;
  scale_point* p2_sc = nullptr;
  double p3 = 0;
  scale_point* p3_sc = nullptr;
  double p4 = 0;
  scale_point* p4_sc = nullptr;
  graph_point* gpoints = nullptr;
  filter* next = nullptr;
};

struct formant {
  int type = 0;
  double p1 = 0;
  double p2 = 0;
  double p3 = 0;
  double p4 = 0;
  graph_point* gpoints = nullptr;
  formant* next = nullptr;
};

struct split_note {
  int center = 0;
  int low = 0;
  int high = 0;
  split_note* next = nullptr;
};

struct split_condition {
  int relation = 0;  // 0 = < <= > >= % not and or
  int harmonic = -1;
  double freq = -1.0;
  int divisor = -1;
  int remainder = -1;
  split_condition* next = nullptr;
};

struct wave_split {
  int notes = 0;  // width of each generated key range; 0 for "list"
  split_note* note_list = nullptr;
  split_condition* cond_list = nullptr;
  wave_split* next = nullptr;
};

struct wave_set {
  offset* offsets = nullptr;
  filter* filters = nullptr;
  formant* formants = nullptr;
  wave_split* splits = nullptr;
  wave_set* next = nullptr;
};
