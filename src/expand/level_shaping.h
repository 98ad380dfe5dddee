// A candidate harmonic's level and phase from its wave set's recipe:
// offsets, then filters placed on the sample's fundamental, then formants
// fixed in Hz. Each adds to what is there.
#pragma once

struct run_context;
struct wave_set;
struct scale_point;

void apply_offsets(run_context& m, const wave_set& ws, int n, double& level, double& phase);
void apply_filters(run_context& m, const wave_set& ws, int n, double& level);
void apply_formants(run_context& m, const wave_set& ws, int n, double& level);

// Where harmonic n of s_cur sits: its octave number x, and the octave
// number of the sample's fundamental, on which filters are placed. Worked
// out once per harmonic (the fundamental's once per sample, when a whole
// sample is shaped), they give filters and formants the same values as
// apply_filters and apply_formants work out for themselves.
struct harmonic_place {
  int n;
  double x;
  double fundamental;
};
harmonic_place place_of(const run_context& m, int n);
void shape_by_filters(run_context& m, const wave_set& ws, const harmonic_place& at, double& level);
void shape_by_formants(run_context& m, const wave_set& ws, const harmonic_place& at, double& level);

// A quantity that follows the pitch: value at the voice's low note, each
// point's value at its frequency, a straight line in octaves between, held
// beyond the last point.
double scale(const run_context& m, const scale_point* points, double value);
