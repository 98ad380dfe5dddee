// The curves of filters and formants as functions of a harmonic's position
// in octaves. A filter's edges and centres sit at octaves above the
// sample's fundamental, so each case below places the shape on a sample of
// 220 Hz and reads it at whole harmonics, the way a wave set uses it.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/run_context.h"
#include "core/wave_records.h"
#include "core/wave_set_records.h"
#include "expand/shapes.h"

namespace shapes_test {

const double f0 = 220.0;
const double fundamental = std::log(f0) / std::log(2.0);

// Octave position of harmonic n of the 220 Hz sample.
double harmonic_at(double n) { return std::log(n * f0) / std::log(2.0); }

double log2_hz(double hz) { return std::log(hz) / std::log(2.0); }

// Sums of logarithms land within a few ulps of an edge; these cases are
// about the dB, not about which side of the edge rounding falls.
const double near = 1e-9;
const double exact = 0;

struct shape_case {
  const char* what;
  double n;  // harmonic of the 220 Hz sample (or any real multiple)
  double db;
  double tolerance;  // 0: the value must be exactly db
};

void check(const char* shape, const shape_case& c, double got) {
  SCOPED_TRACE(std::string(shape) + ": " + c.what);
  ASSERT_FALSE(std::isnan(got));
  if (c.tolerance == 0)
    EXPECT_EQ(got, c.db);
  else
    EXPECT_NEAR(got, c.db, c.tolerance);
}

// A run context whose current sample is the 220 Hz one, for the shapes
// that can end the run and for graphs placed on the fundamental.
struct on_sample {
  sample s;
  run_context m;
  on_sample() {
    s.freq = f0;
    m.s_cur = &s;
  }
};

TEST(Shapes, CosPeaksAtItsCentreAndVanishesAtItsEdges) {
  // Centre one octave up, -12 dB, two octaves wide: harmonics 1 and 4 are
  // its edges.
  const shape_case cases[] = {
      {"fundamental, lower edge", 1, 0, near},
      {"centre", 2, -12, near},
      {"third harmonic", 3, -4.4174, 1e-4},
      {"upper edge", 4, 0, near},
      {"beyond the upper edge", 5, 0, exact},
      {"far beyond", 64, 0, exact},
      {"an octave below the lower edge", 0.5, 0, exact},
  };
  for (const shape_case& c : cases)
    check("cos", c, f_cos(harmonic_at(c.n), 1 + fundamental, -12, 2));
}

TEST(Shapes, CosIsSymmetricAboutItsCentre) {
  // A boost this time, read at equal distances either side of the centre.
  for (double d : {0.1, 0.25, 0.5, 0.9}) {
    SCOPED_TRACE(d);
    double below = f_cos(3 - d, 3, 6, 2);
    double above = f_cos(3 + d, 3, 6, 2);
    EXPECT_NEAR(below, above, 1e-12);
    EXPECT_GT(below, 0);
    EXPECT_LT(below, 6);
  }
  EXPECT_NEAR(f_cos(3.5, 3, 6, 2), 3, 1e-12);  // half-way down: half the gain
}

TEST(Shapes, CosOfNoWidthIsItsPeakAtTheCentreAlone) {
  const double c = harmonic_at(2);
  const shape_case cases[] = {
      {"exactly at the centre", 2, -12, exact},
      {"fundamental", 1, 0, exact},
      {"third harmonic", 3, 0, exact},
  };
  for (const shape_case& sc : cases) check("cos of width 0", sc, f_cos(harmonic_at(sc.n), c, -12, 0));
  EXPECT_EQ(f_cos(c, c, -12, 0), -12);
  EXPECT_EQ(f_cos(c, c, 7.5, 0), 7.5);
  EXPECT_EQ(f_cos(std::nextafter(c, 100.0), c, -12, 0), 0);
  EXPECT_EQ(f_cos(std::nextafter(c, 0.0), c, -12, 0), 0);
}

TEST(Shapes, TriangleRisesAndFallsInStraightLines) {
  // Centre one octave up, -12 dB, two octaves wide.
  const shape_case cases[] = {
      {"lower edge", 1, 0, near},
      {"half-way up", std::sqrt(2.0), -6, near},
      {"centre", 2, -12, near},
      {"a quarter of the way down", std::pow(2.0, 1.25), -9, near},
      {"half-way down", std::pow(2.0, 1.5), -6, near},
      {"upper edge", 4, 0, near},
      {"beyond", 5, 0, exact},
      {"below", 0.75, 0, exact},
  };
  for (const shape_case& c : cases)
    check("triangle", c, f_tri(harmonic_at(c.n), 1 + fundamental, -12, 2));
  // On whole positions the arithmetic is exact.
  EXPECT_EQ(f_tri(5, 5, 10, 4), 10);
  EXPECT_EQ(f_tri(4, 5, 10, 4), 5);
  EXPECT_EQ(f_tri(6.5, 5, 10, 4), 2.5);
  EXPECT_EQ(f_tri(3, 5, 10, 4), 0);
  EXPECT_EQ(f_tri(7, 5, 10, 4), 0);
}

TEST(Shapes, HighpassCutsBelowItsEdge) {
  // Edge two octaves up, -6 dB per octave below it.
  const shape_case cases[] = {
      {"fundamental", 1, -12, near},
      {"second harmonic", 2, -6, near},
      {"third harmonic", 3, -6 * (2 - std::log2(3.0)), near},
      {"edge", 4, 0, near},
      {"above the edge", 5, 0, exact},
      {"far above", 40, 0, exact},
  };
  for (const shape_case& c : cases) check("highpass", c, f_hpf(harmonic_at(c.n), 2 + fundamental, -6));
  EXPECT_EQ(f_hpf(3, 3, -6), 0);  // nothing is added at the edge itself
}

TEST(Shapes, LowpassCutsAboveItsEdge) {
  // Edge on the fundamental, -6 dB per octave above it.
  const shape_case cases[] = {
      {"fundamental, the edge", 1, 0, exact},
      {"below the edge", 0.5, 0, exact},
      {"second harmonic", 2, -6, near},
      {"fourth harmonic", 4, -12, near},
      {"eighth harmonic", 8, -18, near},
  };
  for (const shape_case& c : cases) check("lowpass", c, f_lpf(harmonic_at(c.n), fundamental, -6));
  EXPECT_EQ(f_lpf(3, 3, -6), 0);
}

TEST(Shapes, LowpassByHarmonicNumberCountsHarmonics) {
  // Edge at harmonic 4, -6 dB per harmonic above it; the position is the
  // harmonic number itself, so no sample frequency enters.
  const shape_case cases[] = {
      {"1", 1, 0, exact},   {"3", 3, 0, exact},     {"4, the edge", 4, 0, exact},
      {"5", 5, -6, exact},  {"6", 6, -12, exact},   {"20", 20, -96, exact},
  };
  for (const shape_case& c : cases) check("lowpass_f", c, f_lpf(c.n, 4, -6));
}

TEST(Shapes, HighShelfHoldsAtItsGain) {
  on_sample s;
  // Edge one octave up, shelf -12 dB, -6 dB per octave towards it.
  const shape_case cases[] = {
      {"fundamental", 1, 0, exact},
      {"edge", 2, 0, near},
      {"third harmonic", 3, -6 * (std::log2(3.0) - 1), near},
      {"one octave above the edge", 4, -6, near},
      {"two octaves above: the shelf", 8, -12, near},
      {"three octaves above: held", 16, -12, exact},
      {"far above: held", 200, -12, exact},
  };
  for (const shape_case& c : cases)
    check("highshelf", c, f_hs(s.m, harmonic_at(c.n), 1 + fundamental, -12, -6));
  // A boost holds the same way, and a gain of 0 goes with either slope.
  EXPECT_EQ(f_hs(s.m, 5, 1, 9, 3), 9);
  EXPECT_EQ(f_hs(s.m, 2, 1, 9, 3), 3);
  EXPECT_EQ(f_hs(s.m, 5, 1, 0, 3), 0);
  EXPECT_EQ(f_hs(s.m, 5, 1, 0, -3), 0);
}

TEST(Shapes, LowShelfIsTheMirrorImage) {
  on_sample s;
  // Edge three octaves up, shelf -12 dB, -6 dB per octave below the edge.
  const shape_case cases[] = {
      {"above the edge", 16, 0, exact},
      {"edge", 8, 0, near},
      {"one octave below", 4, -6, near},
      {"two octaves below: the shelf", 2, -12, near},
      {"three octaves below: held", 1, -12, exact},
      {"sixth harmonic", 6, -6 * (3 - std::log2(6.0)), near},
  };
  for (const shape_case& c : cases)
    check("lowshelf", c, f_ls(s.m, harmonic_at(c.n), 3 + fundamental, -12, -6));
  EXPECT_EQ(f_ls(s.m, 0, 4, 9, 3), 9);
  EXPECT_EQ(f_ls(s.m, 3, 4, 9, 3), 3);
  EXPECT_EQ(f_ls(s.m, 0, 4, 0, -3), 0);
}

TEST(Shapes, BandCutReturnsToZeroOutside) {
  on_sample s;
  // From one to two octaves up, -12 dB, coming back by 6 dB per octave.
  const shape_case cases[] = {
      {"lower edge", 2, -12, near},
      {"inside", 3, -12, exact},
      {"upper edge", 4, -12, near},
      {"half an octave above", 4 * std::sqrt(2.0), -9, near},
      {"one octave below", 1, -6, near},
      {"one octave above", 8, -6, near},
      {"two octaves below", 0.5, 0, near},
      {"two octaves above", 16, 0, near},
      {"three octaves above", 32, 0, exact},
      {"far below", 0.01, 0, exact},
  };
  for (const shape_case& c : cases)
    check("band", c, f_band(s.m, harmonic_at(c.n), 1 + fundamental, 2 + fundamental, -12, 6));
}

TEST(Shapes, BandBoostReturnsToZeroOutside) {
  on_sample s;
  const shape_case cases[] = {
      {"inside", 3, 12, exact},
      {"one octave above", 8, 6, near},
      {"one octave below", 1, 6, near},
      {"two octaves above", 16, 0, near},
      {"three octaves above", 32, 0, exact},
      {"far below", 0.01, 0, exact},
  };
  for (const shape_case& c : cases)
    check("band boost", c, f_band(s.m, harmonic_at(c.n), 1 + fundamental, 2 + fundamental, 12, 6));
}

TEST(Shapes, BandWithNegativeSlopeMovesAwayWithoutLimit) {
  on_sample s;
  // On whole octave positions the distances are exact.
  EXPECT_EQ(f_band(s.m, 2, 3, 4, -12, -6), -18);
  EXPECT_EQ(f_band(s.m, 6, 3, 4, -12, -6), -24);
  EXPECT_EQ(f_band(s.m, 14, 3, 4, -12, -6), -72);
  EXPECT_EQ(f_band(s.m, -7, 3, 4, -12, -6), -72);
  EXPECT_EQ(f_band(s.m, 6, 3, 4, 12, -6), 24);
  EXPECT_EQ(f_band(s.m, 14, 3, 4, 12, -6), 72);
  // Both edges belong to the band, and a band may be a single position.
  EXPECT_EQ(f_band(s.m, 3, 3, 4, -12, 6), -12);
  EXPECT_EQ(f_band(s.m, 4, 3, 4, -12, 6), -12);
  EXPECT_EQ(f_band(s.m, 3, 3, 3, -12, 6), -12);
  EXPECT_EQ(f_band(s.m, 4, 3, 3, -12, 6), -6);
}

TEST(Shapes, FormantGraphIsAStraightLineInOctaves) {
  on_sample s;
  // 0 dB at 1000 Hz falling to -12 dB at 2000 Hz.
  graph_point points[2] = {{1000, 0, &points[1]}, {2000, -12, nullptr}};
  struct {
    double hz;
    double db;
    double tolerance;
  } const cases[] = {
      {1500, -7.0196, 1e-4}, {500, 0, exact},   {1000, 0, exact}, {1000 * std::sqrt(2.0), -6, near},
      {2000, -12, exact},    {4000, -12, exact}, {20000, -12, exact},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hz);
    double got = f_graph(s.m, log2_hz(c.hz), points, 0);
    if (c.tolerance == 0)
      EXPECT_EQ(got, c.db);
    else
      EXPECT_NEAR(got, c.db, c.tolerance);
  }
}

TEST(Shapes, GraphWithoutPointsAddsNothing) {
  on_sample s;
  EXPECT_EQ(f_graph(s.m, harmonic_at(1), nullptr, 1), 0);
  EXPECT_EQ(f_graph(s.m, harmonic_at(7), nullptr, 0), 0);
}

TEST(Shapes, GraphWithOnePointIsConstant) {
  on_sample s;
  graph_point only{3, -9, nullptr};
  for (double n : {0.5, 1.0, 8.0, 50.0}) {
    SCOPED_TRACE(n);
    EXPECT_EQ(f_graph(s.m, harmonic_at(n), &only, 1), -9);
    EXPECT_EQ(f_graph(s.m, harmonic_at(n), &only, 0), -9);
  }
}

TEST(Shapes, FilterGraphSitsOnTheFundamental) {
  on_sample s;
  // 0 dB on the fundamental, -6 dB one octave up, -30 dB three octaves up.
  graph_point points[3] = {{0, 0, &points[1]}, {1, -6, &points[2]}, {3, -30, nullptr}};
  const shape_case cases[] = {
      {"fundamental", 1, 0, exact},
      {"below the first point", 0.5, 0, exact},
      {"second harmonic", 2, -6, near},
      {"third harmonic", 3, -6 - 12 * (std::log2(3.0) - 1), near},
      {"fourth harmonic", 4, -18, near},
      {"eighth harmonic", 8, -30, near},
      {"beyond the last point", 9, -30, exact},
  };
  for (const shape_case& c : cases) check("graph filter", c, f_graph(s.m, harmonic_at(c.n), points, 1));
  // The same points read as a formant's would sit at absolute frequencies
  // (0 Hz, 1 Hz, 3 Hz): every harmonic of the sample lies beyond them.
  EXPECT_EQ(f_graph(s.m, harmonic_at(2), points + 1, 0), -30);
}

TEST(Shapes, FormantGraphPointAtZeroHertz) {
  on_sample s;
  // 0 Hz lies at minus infinity octaves: everything up to the next point
  // takes that point's gain, never a value that is not a number.
  graph_point points[3] = {{0, -40, &points[1]}, {1000, -6, &points[2]}, {2000, 0, nullptr}};
  struct {
    double hz;
    double db;
    double tolerance;
  } const cases[] = {
      {1, -6, exact},    {110, -6, exact}, {999, -6, exact},
      {1000, -6, exact}, {1500, -6 + 6 * std::log2(1.5), near},
      {2000, 0, exact},  {8000, 0, exact},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hz);
    double got = f_graph(s.m, log2_hz(c.hz), points, 0);
    ASSERT_FALSE(std::isnan(got));
    EXPECT_NEAR(got, c.db, c.tolerance);
  }
  graph_point alone{0, -40, nullptr};
  EXPECT_EQ(f_graph(s.m, log2_hz(440), &alone, 0), -40);
}

}  // namespace shapes_test
