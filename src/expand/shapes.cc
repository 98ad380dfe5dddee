/*
 * Curves that filters and formants add together: each maps a position x to dB and is zero outside
 * its reach. errex is called when a shelf's or band's parameters contradict each other. Positions
 * come from octaves, so one unit is one octave.
 */
#include "expand/shapes.h"

#include <cmath>

#include "core/errex.h"
#include "core/run_context.h"

namespace {

const double pi = 3.141592653589793;

double magnitude(double v) { return std::fabs(v); }

}  // namespace

// 880 Hz gives exactly one more than 440 Hz, and 0 Hz gives minus infinity.
double octaves(double hz) { return std::log(hz) / std::log(2.0); }

double f_cos(double x, double c, double g, double w) {
  if (x < c - w * 0.5) return 0;
  if (x > w * 0.5 + c) return 0;
  // A cos of no width keeps its peak where x sits exactly on the centre;
  // the formula below would divide by zero there.
  if (w == 0) return g;
  // a - b is 2π(x - c)/w, so the cosine is 1 at the centre and -1 at either edge, which gives g
  // and 0.
  double a = (1 / w + 1 / w) * pi * x;
  double b = (c / w + c / w) * pi;
  return g * 0.5 * (std::cos(a - b) + 1);
}

double f_tri(double x, double c, double g, double w) {
  double h = w * 0.5;
  if (x < c - h) return 0;
  if (x > h + c) return 0;
  if (x == c) return g;
  // With c = 0 and w = 2, both x = -0.5 and x = 0.5 give half of g.
  if (x < c) return (x - (c - h)) / h * g;
  return (x - c) / h * (0 - g) + g;
}

double f_hpf(double x, double e, double s) {
  if (x >= e) return 0;
  return (e - x) * s;
}

double f_lpf(double x, double e, double s) {
  if (x <= e) return 0;
  return (x - e) * s;
}

double f_hs(run_context& m, double x, double e, double g, double s) {
  // Mismatched signs go to errex; a zero in either value passes.
  if ((g < 0 && s > 0) || (g > 0 && s < 0))
    errex(m, 0, "High shelf gain and slope have different signs, scaling?");
  if (x <= e) return 0;
  double v = (x - e) * s;
  // With e = 5, s = 3 and g = 6, x = 6 gives 3, while x = 8 would give 9 and is held at 6.
  return magnitude(v) > magnitude(g) ? g : v;
}

double f_ls(run_context& m, double x, double e, double g, double s) {
  if ((g < 0 && s > 0) || (g > 0 && s < 0))
    errex(m, 0, "Low shelf gain and slope have different signs, scaling?");
  if (x >= e) return 0;
  double v = (e - x) * s;
  return magnitude(v) > magnitude(g) ? g : v;
}

double f_band(run_context& m, double x, double f1, double f2, double g, double s) {
  if (f1 > f2) errex(m, 0, "Freq1 > freq2 in band filter, scaling?");
  if (f1 <= x && x <= f2) return g;
  // d is the distance in octaves to the nearer edge. With g = 6 and s = 2, d = 1 gives 4 and d = 4
  // gives 0, never crossing zero.
  double d = x < f1 ? f1 - x : x - f2;
  if (g > 0) {
    double v = g - d * s;
    return v < 0 ? 0 : v;
  }
  double v = g + d * s;
  return v > 0 ? 0 : v;
}

double f_graph(const run_context& m, double x, const graph_point* points, int relative) {
  if (points == nullptr) return 0;
  double base = relative ? octaves(m.s_cur->freq) : 0;
  auto position = [&](const graph_point* p) {
    return relative ? base + p->freq : base + octaves(p->freq);
  };
  const graph_point* previous = nullptr;
  const graph_point* at = points;
  // The walk stops at the first point at or beyond x, or at the last point; before the first point
  // or past the last, that point's gain holds.
  while (position(at) < x && at->next != nullptr) {
    previous = at;
    at = at->next;
  }
  double q = position(at);
  if (previous == nullptr || q <= x) return at->gain;
  double p = position(previous);
  // A formant point at 0 Hz lies at minus infinity octaves: the line from
  // it is flat at the next point's gain, its limit.
  if (std::isinf(p)) return at->gain;
  return (x - p) / (q - p) * (at->gain - previous->gain) + previous->gain;
}
