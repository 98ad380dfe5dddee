// Option mkplot: one script per wave that draws its spectrum in 3-D, one
// line per sample: the harmonics across (octaves, or Hz with plotfreq),
// the sample's place in the wave in depth, each level as it sounds after
// normalisation upward.
#pragma once

struct run_context;
struct wave;

void plotwave(run_context& m, const wave& w, double voice_max);
