/*
 * Checks gen_sample on samples of one wave built here. Each harmonic's level in dB becomes an
 * amplitude of 10^(level/20), and its phase, in turns, sets where it starts (0.25 starts on the
 * peak). The points run two past the cycle, and maxabs reports the largest absolute point. A DFT
 * over the first cycle of 100 points measures each harmonic's amplitude.
 */
#include "synth/synthesis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/pitch.h"
#include "core/wave_records.h"
#include "core/sample_geometry.h"

namespace synthesis_test {

const double pi = 3.141592653589793;

struct partial {
  int number;
  double level;
  double phase;
};

// A sample of exactly 100 points per cycle (441 Hz), so that the DFT of one
// cycle separates the harmonics cleanly.
struct synthesised {
  std::vector<double> points;
  double maxabs = -1;
};

// The harmonics are a linked list held in the local vector, so the sample points into it only
// until the function returns. The points are filled with 99 first, so any point that gen_sample
// leaves unwritten would show.
synthesised synthesise(const std::vector<partial>& partials, double freq = 441) {
  sample s;
  s.freq = freq;
  set_sample_geometry(s);
  std::vector<harmonic> hs(partials.size());
  for (std::size_t k = 0; k < partials.size(); ++k) {
    hs[k].number = partials[k].number;
    hs[k].level = partials[k].level;
    hs[k].phase = partials[k].phase;
    hs[k].next = k + 1 < partials.size() ? &hs[k + 1] : nullptr;
  }
  s.harmonics = hs.empty() ? nullptr : &hs[0];
  synthesised out;
  out.points.assign(static_cast<std::size_t>(s.length), 99.0);
  gen_sample(s, out.points.data(), &out.maxabs);
  return out;
}

// Amplitude of harmonic n over the first `period` points.
double amplitude_of(const std::vector<double>& x, int period, int n) {
  double re = 0, im = 0;
  for (int i = 0; i < period; ++i) {
    re += x[i] * std::cos(2 * pi * n * i / period);
    im += x[i] * std::sin(2 * pi * n * i / period);
  }
  // The factor 2/period turns a DFT bin into a sine's amplitude: for a·sin(2πni/period) over one
  // whole cycle, hypot(re, im) is a·period/2, so a comes back.
  return 2 * std::hypot(re, im) / period;
}

TEST(Synthesis, HarmonicAmplitudesFollowTheirLevels) {
  struct check {
    std::vector<partial> partials;
    std::vector<double> expected;  // amplitude of harmonics 1..5
  };
  const check checks[] = {
      {{{1, 0, 0}}, {1, 0, 0, 0, 0}},
      {{{1, -20, 0}}, {0.1, 0, 0, 0, 0}},
      {{{1, 0, 0}, {3, -6, 0.5}, {5, -12, 0.25}},
       {1, 0, std::pow(10, -6.0 / 20), 0, std::pow(10, -12.0 / 20)}},
      {{{2, -90, 0}}, {0, std::pow(10, -90.0 / 20), 0, 0, 0}},
  };
  for (const check& c : checks) {
    synthesised s = synthesise(c.partials);
    // At 441 Hz and 44100 points a second, one cycle is 100 points and two more follow it.
    ASSERT_EQ(s.points.size(), 102u);
    for (int n = 1; n <= 5; ++n)
      EXPECT_NEAR(amplitude_of(s.points, 100, n), c.expected[n - 1], 1e-9) << "harmonic " << n;
  }
}

TEST(Synthesis, PointsStartAtThePhaseAndContinuePastTheCycle) {
  synthesised sine = synthesise({{1, 0, 0}});
  EXPECT_EQ(sine.points[0], 0.0);
  for (int i = 0; i < 102; ++i)
    EXPECT_NEAR(sine.points[i], std::sin(2 * pi * 441 * i / 44100), 1e-12);
  // The two extra points continue the cycle rather than closing it.
  EXPECT_NEAR(sine.points[100], sine.points[0], 1e-12);
  EXPECT_NEAR(sine.points[101], sine.points[1], 1e-12);

  synthesised cosine = synthesise({{1, 0, 0.25}});
  EXPECT_EQ(cosine.points[0], 1.0);
  EXPECT_EQ(cosine.maxabs, 1.0);

  synthesised quiet = synthesise({{1, -20, 0.25}});
  EXPECT_EQ(quiet.points[0], std::pow(10.0, -20.0 / 20));
}

TEST(Synthesis, MaximumIsTheLargestAbsolutePoint) {
  synthesised s = synthesise({{1, 0, 0.5}, {2, -3, 0.1}});
  double largest = 0;
  for (double p : s.points) largest = std::fmax(largest, std::fabs(p));
  EXPECT_EQ(s.maxabs, largest);

  // With no harmonics the list head is null, and gen_sample still writes every point as zero, with
  // a maximum of zero.
  synthesised none = synthesise({});
  EXPECT_EQ(none.maxabs, 0.0);
  for (double p : none.points) EXPECT_EQ(p, 0.0);
}

TEST(Synthesis, LengthFollowsTheCycle) {
  // A cycle that is not a whole number of points still gets its points and the two extra ones:
  // note 69 gives 103 and note 0 gives 5396.
  EXPECT_EQ(synthesise({{1, 0, 0}}, note_frequency(69)).points.size(), 103u);
  EXPECT_EQ(synthesise({{1, 0, 0}}, note_frequency(0)).points.size(), 5396u);
}

}  // namespace synthesis_test
