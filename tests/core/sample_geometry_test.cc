/*
 * Checks that set_sample_geometry derives a sample's cycle length and tune from its frequency,
 * with the length always two points past the cycle. It also pins note_frequency, with note 69 at
 * 440 Hz and note 81 an octave above, and checks that ssround takes halves away from zero.
 */
#include <gtest/gtest.h>

#include "core/pitch.h"
#include "core/wave_records.h"
#include "core/ssround.h"
#include "core/sample_geometry.h"

namespace sample_geometry_test {

struct geometry_case {
  double freq;
  int cycle_len;
  int tune;
};

TEST(SampleGeometry, CycleLengthAndTuneFollowThePeriod) {
  // At 44100 points a second, 441 Hz has a whole period of 100 points and so no tune, and 0.01 Hz
  // gives 4,410,000 points.
  const geometry_case cases[] = {
      {note_frequency(0), 5394, 2},   {note_frequency(57), 201, 35},
      {note_frequency(60), 169, 28},  {note_frequency(69), 101, 49},
      {note_frequency(127), 4, 31},   {441, 100, 0},
      {44100 / 100.005, 100, 0},      // fraction below half a 64th: exact period
      {44100 / 100.995, 101, 0},      // fraction above 127/128: the next whole point
      {0.01, 4410000, 0},
  };
  for (const geometry_case& c : cases) {
    sample s;
    s.freq = c.freq;
    set_sample_geometry(s);
    EXPECT_EQ(s.cycle_len, c.cycle_len) << c.freq;
    EXPECT_EQ(s.tune, c.tune) << c.freq;
    EXPECT_EQ(s.length, c.cycle_len + 2) << c.freq;
  }
}

TEST(SampleGeometry, NoteFrequencies) {
  EXPECT_EQ(note_frequency(69), 440.0);
  EXPECT_NEAR(note_frequency(60), 261.625565, 1e-6);
  EXPECT_NEAR(note_frequency(0), 8.175799, 1e-6);
  EXPECT_NEAR(note_frequency(127), 12543.853951, 1e-6);
  EXPECT_NEAR(note_frequency(81), 880.0, 1e-9);
}

TEST(Rounding, HalvesGoAwayFromZero) {
  const double cases[][2] = {
      {2.5, 3},         {-2.5, -3},   {2.4999, 2},     {-2.4999, -2}, {16383.5, 16384},
      {-16383.5, -16384}, {0.0, 0},   {-0.0, 0},       {32767, 32767}, {0.5, 1},
      {-0.5, -1},       {1e-300, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(ssround(c[0]), c[1]) << c[0];
  // A NaN input rounds to 0.
  EXPECT_EQ(ssround(0.0 / 0.0), 0);
}

}  // namespace sample_geometry_test
