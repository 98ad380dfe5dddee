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

// A quantity that follows the pitch: value at the voice's low note, each
// point's value at its frequency, a straight line in octaves between, held
// beyond the last point.
double scale(const run_context& m, const scale_point* points, double value);
