// The records of a wave set: the spectral recipe that the "set" statement
// opens and its offsets, filters, formants and splits fill. One tree per
// voice, owned by ws_list of the run context, released with the voice.
#pragma once

// Shapes shared by filters, placed relative to each sample's fundamental,
// and formants, fixed in Hz; formants have no lowpass_f.
enum shape_type {
  shape_cos = 0,
  shape_triangle = 1,
  shape_highpass = 2,
  shape_lowpass = 3,
  shape_lowpass_f = 4,
  shape_highshelf = 5,
  shape_lowshelf = 6,
  shape_band = 7,
  shape_graph = 8,
};

// A condition is a relation on the harmonic number (or its frequency) or
// an operator on the results before it.
enum relation_type {
  rel_equal = 0,
  rel_less = 1,
  rel_less_equal = 2,
  rel_greater = 3,
  rel_greater_equal = 4,
  rel_modulo = 5,
  rel_not = 6,
  rel_and = 7,
  rel_or = 8,
};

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
  int type = 0;  // shape_type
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
  int type = 0;  // shape_type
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
  int relation = 0;  // relation_type
  int harmonic = -1;
  double freq = -1.0;  // -1.0: the relation is on the harmonic number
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
