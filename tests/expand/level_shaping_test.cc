// How a wave set's recipe shapes one harmonic of one sample: offsets on
// single harmonics, filters that travel with the sample's fundamental,
// formants that stay at fixed frequencies, and scales that let a value
// follow the pitch across the keyboard. Records are built by hand, as the
// statements would leave them.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/pitch.h"
#include "core/run_context.h"
#include "core/wave_records.h"
#include "core/wave_set_records.h"
#include "expand/level_shaping.h"

namespace level_shaping_test {

const double near = 1e-9;

// A voice whose low note is 57 (220 Hz) and the sample being generated.
struct voice {
  run_context m;
  sample s;
  explicit voice(double freq, int low = 60) {
    m.v_low = 57;
    at(freq, low);
    m.s_cur = &s;
  }
  void at(double freq, int low) {
    s.freq = freq;
    s.low = low;
  }
};

struct shaped {
  double level = 0;
  double phase = 0;
};

// Level and phase of harmonic n as the expansion builds them: from 0 dB
// and phase 0, offsets, then filters, then formants.
shaped shape(run_context& m, const wave_set& ws, int n) {
  shaped h;
  apply_offsets(m, ws, n, h.level, h.phase);
  apply_filters(m, ws, n, h.level);
  apply_formants(m, ws, n, h.level);
  return h;
}

// ---------------------------------------------------------------------------
// Offsets

TEST(LevelShaping, OffsetsForTheSameHarmonicAllAdd) {
  voice v(261.6);
  offset third_a{3, -6, nullptr, 0.5, nullptr, nullptr};
  offset second{2, -20, nullptr, 0.1, nullptr, nullptr};
  offset third_b{3, -3, nullptr, 0.75, nullptr, nullptr};
  third_a.next = &second;
  second.next = &third_b;
  wave_set ws;
  ws.offsets = &third_a;

  shaped h3 = shape(v.m, ws, 3);
  EXPECT_EQ(h3.level, -9);
  EXPECT_EQ(h3.phase, 1.25);  // a sum of phases, not brought back under 1

  shaped h2 = shape(v.m, ws, 2);
  EXPECT_EQ(h2.level, -20);
  EXPECT_EQ(h2.phase, 0.1);

  // A harmonic no offset names keeps 0 dB and phase 0.
  for (int n : {1, 4, 30}) {
    shaped h = shape(v.m, ws, n);
    EXPECT_EQ(h.level, 0) << n;
    EXPECT_EQ(h.phase, 0) << n;
  }

  // They add to what the harmonic already has.
  double level = -1, phase = 0.25;
  apply_offsets(v.m, ws, 3, level, phase);
  EXPECT_EQ(level, -10);
  EXPECT_EQ(phase, 1.5);
}

TEST(LevelShaping, WithoutFiltersOrFormantsTheOffsetsDecide) {
  voice v(130.8);
  offset o{5, -17.5, nullptr, 0.3, nullptr, nullptr};
  wave_set ws;
  ws.offsets = &o;
  double level = -17.5;
  apply_filters(v.m, ws, 5, level);
  apply_formants(v.m, ws, 5, level);
  EXPECT_EQ(level, -17.5);
  EXPECT_EQ(shape(v.m, ws, 5).level, -17.5);
}

// ---------------------------------------------------------------------------
// Filters follow the fundamental, formants stay in Hz

TEST(LevelShaping, FiltersMoveWithTheFundamental) {
  // A cos one octave above the fundamental, -12 dB, two octaves wide, and
  // a lowpass_f from harmonic 4 at -6 dB per harmonic.
  filter lowpass_f;
  lowpass_f.type = shape_lowpass_f;
  lowpass_f.p1 = 4;
  lowpass_f.p2 = -6;
  filter cos;
  cos.type = shape_cos;
  cos.p1 = 1;
  cos.p2 = -12;
  cos.p3 = 2;
  cos.next = &lowpass_f;
  wave_set ws;
  ws.filters = &cos;

  for (double freq : {32.7, 110.0, 261.63, 1000.0, 3520.0}) {
    SCOPED_TRACE(freq);
    voice v(freq);
    EXPECT_NEAR(shape(v.m, ws, 1).level, 0, near);
    EXPECT_NEAR(shape(v.m, ws, 2).level, -12, near);
    EXPECT_NEAR(shape(v.m, ws, 3).level, -4.4174, 1e-4);
    EXPECT_NEAR(shape(v.m, ws, 4).level, 0, near);
    EXPECT_EQ(shape(v.m, ws, 5).level, -6);   // lowpass_f alone from here on
    EXPECT_EQ(shape(v.m, ws, 6).level, -12);
  }
}

TEST(LevelShaping, FilterContributionsAdd) {
  // A highpass two octaves up and a lowpass three octaves up, both 6 dB
  // per octave: a hump from harmonic 4 to harmonic 8.
  filter lowpass;
  lowpass.type = shape_lowpass;
  lowpass.p1 = 3;
  lowpass.p2 = -6;
  filter highpass;
  highpass.type = shape_highpass;
  highpass.p1 = 2;
  highpass.p2 = -6;
  highpass.next = &lowpass;
  wave_set ws;
  ws.filters = &highpass;
  voice v(200);
  EXPECT_NEAR(shape(v.m, ws, 1).level, -12, near);
  EXPECT_NEAR(shape(v.m, ws, 2).level, -6, near);
  EXPECT_NEAR(shape(v.m, ws, 6).level, 0, near);
  EXPECT_NEAR(shape(v.m, ws, 16).level, -6, near);
  EXPECT_NEAR(shape(v.m, ws, 32).level, -12, near);
}

TEST(LevelShaping, FormantsStayAtTheirFrequency) {
  // A cos at 880 Hz, -12 dB, two octaves wide: wherever a harmonic sounds
  // at 880 Hz it gets the peak.
  formant cos;
  cos.type = shape_cos;
  cos.p1 = 880;
  cos.p2 = -12;
  cos.p3 = 2;
  wave_set ws;
  ws.formants = &cos;
  struct {
    double freq;
    int n;
    double db;
  } const cases[] = {
      {220, 4, -12}, {440, 2, -12}, {880, 1, -12},   // 880 Hz: the peak
      {220, 2, 0},   {440, 1, 0},   {110, 16, 0},    // 440 Hz and 1760 Hz: the edges
      {220, 9, 0},   {110, 2, 0},                    // beyond the edges
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.freq) + " Hz, harmonic " + std::to_string(c.n));
    voice v(c.freq);
    EXPECT_NEAR(shape(v.m, ws, c.n).level, c.db, near);
  }
}

TEST(LevelShaping, SameFrequencyGetsTheSameFormantLevelInEverySample) {
  // Every formant type at once; pairs of harmonics that sound at the same
  // frequency in samples of different pitch.
  graph_point g2{3000, -20, nullptr};
  graph_point g1{600, 0, &g2};
  formant graph;
  graph.type = shape_graph;
  graph.gpoints = &g1;
  formant lowshelf{shape_lowshelf, 300, -6, -3, 0, nullptr, &graph};
  formant highshelf{shape_highshelf, 1200, -10, -4, 0, nullptr, &lowshelf};
  formant band{shape_band, 500, 800, -9, 5, nullptr, &highshelf};
  formant lowpass{shape_lowpass, 2500, -6, 0, 0, nullptr, &band};
  formant highpass{shape_highpass, 400, -6, 0, 0, nullptr, &lowpass};
  formant triangle{shape_triangle, 700, 6, 1.5, 0, nullptr, &highpass};
  formant cos{shape_cos, 1000, -8, 2, 0, nullptr, &triangle};
  wave_set ws;
  ws.formants = &cos;

  struct {
    double f1;
    int n1;
    double f2;
    int n2;
  } const pairs[] = {
      {220, 3, 330, 2},  // 660 Hz
      {100, 9, 300, 3},  // 900 Hz
      {150, 2, 300, 1},  // 300 Hz
      {125, 16, 500, 4}, // 2000 Hz
      {250, 20, 1000, 5},// 5000 Hz
  };
  for (const auto& p : pairs) {
    SCOPED_TRACE(p.n1 * p.f1);
    voice a(p.f1);
    voice b(p.f2);
    double la = shape(a.m, ws, p.n1).level;
    double lb = shape(b.m, ws, p.n2).level;
    EXPECT_FALSE(std::isnan(la));
    EXPECT_EQ(la, lb);
  }

  // A filter of the same shape is not fixed: the same frequency gets a
  // different level in each sample. Cos one octave above the fundamental:
  // 660 Hz is its peak in the 330 Hz sample, part-way down its slope in the
  // 220 Hz one.
  filter f;
  f.type = shape_cos;
  f.p1 = 1;
  f.p2 = -12;
  f.p3 = 2;
  wave_set by_filter;
  by_filter.filters = &f;
  voice lower(220), upper(330);
  EXPECT_NEAR(shape(upper.m, by_filter, 2).level, -12, near);
  EXPECT_NEAR(shape(lower.m, by_filter, 3).level, -4.4174, 1e-4);
}

TEST(LevelShaping, FormantEdgesAreInHertz) {
  // A band from 1000 to 2000 Hz, -12 dB, back to 0 by 6 dB per octave.
  formant band{shape_band, 1000, 2000, -12, 6, nullptr, nullptr};
  wave_set ws;
  ws.formants = &band;
  voice v(500);
  EXPECT_NEAR(shape(v.m, ws, 1).level, -6, near);   // 500 Hz, an octave below
  EXPECT_NEAR(shape(v.m, ws, 2).level, -12, near);  // 1000 Hz, lower edge
  EXPECT_EQ(shape(v.m, ws, 3).level, -12);          // 1500 Hz, inside
  EXPECT_NEAR(shape(v.m, ws, 4).level, -12, near);  // 2000 Hz, upper edge
  EXPECT_NEAR(shape(v.m, ws, 8).level, -6, near);   // 4000 Hz
  EXPECT_NEAR(shape(v.m, ws, 16).level, 0, near);   // 8000 Hz
  EXPECT_EQ(shape(v.m, ws, 40).level, 0);           // 20000 Hz
}

TEST(LevelShaping, GraphsWithoutPointsAddNothing) {
  formant graph;
  graph.type = shape_graph;
  filter graph_filter;
  graph_filter.type = shape_graph;
  wave_set ws;
  ws.formants = &graph;
  ws.filters = &graph_filter;
  voice v(440);
  for (int n : {1, 2, 7, 50}) EXPECT_EQ(shape(v.m, ws, n).level, 0) << n;
}

// ---------------------------------------------------------------------------
// Scales: the value written holds at the voice's low note, each point's
// value at its frequency, a straight line in octaves between.

TEST(LevelShaping, ScaleFollowsThePitch) {
  scale_point at_880{-12, 880, nullptr};
  struct {
    const char* what;
    double freq;
    int low;
    double value;
    double tolerance;
  } const cases[] = {
      {"one octave above the low note: half-way", 440, 69, -6, near},
      {"at the point", 880, 81, -12, 0},
      {"above the last point: held", 1760, 93, -12, 0},
      {"far above", 12000, 126, -12, 0},
      {"just above the low note", 233.08, 58, -12 * std::log2(233.08 / 220) / 2, 1e-6},
      {"below the anchor: extended along the line", 110, 45, 6, near},
      {"two octaves below the anchor", 55, 33, 12, near},
      {"key range from the low note, at 440 Hz", 440, 57, 0, 0},
      {"key range from the low note, high up", 3000, 57, 0, 0},
      {"key range from the low note, below", 55, 57, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    voice v(c.freq, c.low);
    double got = scale(v.m, &at_880, 0);
    if (c.tolerance == 0)
      EXPECT_EQ(got, c.value);
    else
      EXPECT_NEAR(got, c.value, c.tolerance);
  }
}

TEST(LevelShaping, ScaleBetweenSeveralPoints) {
  // 3 dB at the low note (220 Hz), -12 at 880, 0 at 1760, 6 at 3520.
  scale_point p3{6, 3520, nullptr};
  scale_point p2{0, 1760, &p3};
  scale_point p1{-12, 880, &p2};
  struct {
    double freq;
    double value;
  } const cases[] = {
      {440, -4.5},                        // half-way from the anchor to 880
      {660, 3 - 15 * std::log2(3.0) / 2}, // on the first line
      {880, -12},
      {880 * std::sqrt(2.0), -6},
      {1760, 0},
      {1760 * std::pow(2.0, 0.25), 1.5},
      {3520, 6},
      {7040, 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.freq);
    voice v(c.freq, 70);
    EXPECT_NEAR(scale(v.m, &p1, 3), c.value, near);
  }
}

TEST(LevelShaping, ScaledOffsetLevelAndPhase) {
  // In a voice from note 57 (220 Hz): harmonic 1 at 0 dB and phase 0.1,
  // -12 dB and phase 0.9 from 880 Hz up.
  scale_point level_point{-12, 880, nullptr};
  scale_point phase_point{0.9, 880, nullptr};
  offset o{1, 0, &level_point, 0.1, &phase_point, nullptr};
  wave_set ws;
  ws.offsets = &o;
  struct {
    double freq;
    int low;
    double level;
    double phase;
  } const cases[] = {
      {220, 57, 0, 0.1},     {440, 57, 0, 0.1},      // key range from the low note
      {440, 69, -6, 0.5},    {880, 81, -12, 0.9},
      {1760, 93, -12, 0.9},  {110, 45, 6, -0.3},     // below the anchor, on the line
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.freq) + " Hz from note " + std::to_string(c.low));
    voice v(c.freq, c.low);
    shaped h = shape(v.m, ws, 1);
    EXPECT_NEAR(h.level, c.level, near);
    EXPECT_NEAR(h.phase, c.phase, near);
    shaped other = shape(v.m, ws, 2);
    EXPECT_EQ(other.level, 0);
    EXPECT_EQ(other.phase, 0);
  }
}

TEST(LevelShaping, ScaledFilterParameters) {
  // A highpass whose edge moves from the fundamental at the low note to
  // two octaves above it at 880 Hz, -6 dB per octave.
  scale_point edge_point{2, 880, nullptr};
  filter highpass;
  highpass.type = shape_highpass;
  highpass.p1 = 0;
  highpass.p1_sc = &edge_point;
  highpass.p2 = -6;
  wave_set ws;
  ws.filters = &highpass;

  voice low_sample(220, 57);
  EXPECT_EQ(shape(low_sample.m, ws, 1).level, 0);

  voice middle(440, 69);  // edge one octave above the fundamental
  EXPECT_NEAR(shape(middle.m, ws, 1).level, -6, near);
  EXPECT_NEAR(shape(middle.m, ws, 2).level, 0, near);

  voice high(880, 81);  // edge two octaves above
  EXPECT_NEAR(shape(high.m, ws, 1).level, -12, near);
  EXPECT_NEAR(shape(high.m, ws, 2).level, -6, near);
  EXPECT_NEAR(shape(high.m, ws, 4).level, 0, near);
  EXPECT_EQ(shape(high.m, ws, 8).level, 0);

  // A lowpass_f whose slope steepens from -3 to -12 dB per harmonic.
  scale_point slope_point{-12, 880, nullptr};
  filter lowpass_f;
  lowpass_f.type = shape_lowpass_f;
  lowpass_f.p1 = 2;
  lowpass_f.p2 = -3;
  lowpass_f.p2_sc = &slope_point;
  wave_set steep;
  steep.filters = &lowpass_f;
  EXPECT_EQ(shape(low_sample.m, steep, 4).level, -6);
  EXPECT_NEAR(shape(middle.m, steep, 4).level, -15, near);
  EXPECT_EQ(shape(high.m, steep, 4).level, -24);
  EXPECT_EQ(shape(high.m, steep, 2).level, 0);

  // A band whose gain is scaled from -12 to +6 dB; its edges stay put.
  scale_point gain_point{6, 880, nullptr};
  filter band;
  band.type = shape_band;
  band.p1 = 1;
  band.p2 = 2;
  band.p3 = -12;
  band.p3_sc = &gain_point;
  band.p4 = 6;
  wave_set banded;
  banded.filters = &band;
  EXPECT_EQ(shape(low_sample.m, banded, 3).level, -12);
  EXPECT_NEAR(shape(middle.m, banded, 3).level, -3, near);
  EXPECT_EQ(shape(high.m, banded, 3).level, 6);
  EXPECT_NEAR(shape(high.m, banded, 8).level, 0, near);
}

}  // namespace level_shaping_test
