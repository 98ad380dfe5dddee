// The curves of filters and formants, each giving the dB to add at
// position x (octaves, or for lowpass_f a harmonic number). Every value is
// computed in the order written here, with no contraction of products and
// sums, so that a bank comes out the same on every host.
#pragma once

struct run_context;
struct graph_point;

// Octave number of a frequency in Hz: a quotient of natural logarithms.
double octaves(double hz);

// Raised cosine of full width w and peak g at c; a width of 0 is the peak
// at c alone.
double f_cos(double x, double c, double g, double w);
// Triangle of full width w and peak g at c.
double f_tri(double x, double c, double g, double w);
// s dB per octave below the edge e.
double f_hpf(double x, double e, double s);
// s dB per octave (per harmonic, for lowpass_f) above the edge e.
double f_lpf(double x, double e, double s);
// s dB per octave above e until the shelf gain g is reached.
double f_hs(run_context& m, double x, double e, double g, double s);
// The same below e.
double f_ls(run_context& m, double x, double e, double g, double s);
// g between f1 and f2, falling back towards 0 by s dB per octave outside.
double f_band(run_context& m, double x, double f1, double f2, double g, double s);
// Straight lines in octaves between graph points; relative 1 for a
// filter's points (octaves above the fundamental), 0 for a formant's (Hz).
double f_graph(const run_context& m, double x, const graph_point* points, int relative);
