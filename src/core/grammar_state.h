// Where the reading of a description stands: the states of its grammar,
// with the numbers the documentation gives them. In every state from
// at_voice on, the line just read holds a statement of the kind the state
// names, not handled yet.
#pragma once

enum grammar_state : int {
  at_start = 0,              // nothing read yet: the `file` statement comes first
  at_file = 1,
  at_option = 2,
  at_voice = 3,
  at_set = 4,
  at_offset = 5,
  at_offset_scale = 6,       // a `scale` of the offset before it
  at_offset_point = 7,       // a `point` of that scale
  at_filter = 8,
  at_filter_scale = 9,       // a `scale` of the filter before it
  at_filter_point = 10,      // a `point` of that scale
  at_filter_gpoint = 11,     // a `gpoint` of a graph filter
  at_formant = 12,
  at_formant_gpoint = 13,    // a `gpoint` of a graph formant
  at_split = 14,
  at_note = 15,
  at_condition = 16,
  at_wave = 17,
  at_sample = 18,
  at_harmonic = 19,
  end_state = 20,            // the description has ended, its last voice made
};
