// How the sampler stores one cycle at a frequency: a whole number of points
// played back with a fine tune in 64ths of a point.
#pragma once

struct sample;

// Sets cycle_len, tune and length from freq.
void set_sample_geometry(sample& s);
