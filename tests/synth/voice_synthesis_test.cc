// The fast synthesis against the straightforward loop, byte for byte: on
// samples made to stress the bound (flat spectra of thousands of harmonics
// with scattered phases, points a hair from a rounding boundary, huge
// harmonic numbers, the lowest frequency), with every kernel this processor
// runs, on one thread and on several.
#include "synth/voice_synthesis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <random>
#include <string>
#include <vector>

#include "core/pitch.h"
#include "core/run_context.h"
#include "core/sample_geometry.h"
#include "s1m/s1m_writer.h"
#include "synth/synthesis.h"

namespace voice_synthesis_test {

struct partial {
  int number;
  double level;
  double phase;
};

struct sample_spec {
  double freq;
  std::vector<partial> partials;
};

// A voice of one wave, its records owned here.
class voice {
 public:
  voice(const std::vector<sample_spec>& specs, int v_norm) {
    m_.v_norm = v_norm;
    waves_.emplace_back();
    for (const sample_spec& spec : specs) {
      samples_.emplace_back();
      sample& s = samples_.back();
      s.freq = spec.freq;
      set_sample_geometry(s);
      harmonic* last = nullptr;
      for (const partial& p : spec.partials) {
        harmonics_.emplace_back();
        harmonic& h = harmonics_.back();
        h.number = p.number;
        h.level = p.level;
        h.phase = p.phase;
        (last == nullptr ? s.harmonics : last->next) = &h;
        last = &h;
      }
      if (samples_.size() > 1) samples_[samples_.size() - 2].next = &s;
    }
    waves_.back().samples = &samples_.front();
    m_.w_list = &waves_.back();
  }
  ~voice() {
    for (sample& s : samples_) delete[] s.data;
  }

  // Synthesises the voice and returns the bank's 16-bit numbers of every
  // point, then the bits of every maxabs and of the voice maximum.
  std::vector<long long> render(const synthesis_options& options) {
    for (sample& s : samples_) {
      delete[] s.data;
      s.data = nullptr;
    }
    voice_synthesis made(m_, options);
    const double voice_max = made.maximum();
    std::vector<long long> out;
    for (sample& s : samples_) {
      double divisor = m_.v_norm == 2 ? voice_max : s.maxabs;
      const double* data = made.points(s);
      for (int i = 0; i < s.length; ++i) out.push_back(point_value(data[i] / divisor));
      out.push_back(bits(s.maxabs));
      made.written(s);
    }
    out.push_back(bits(voice_max));
    return out;
  }

  std::deque<sample>& samples() { return samples_; }

 private:
  static long long bits(double v) {
    long long b;
    std::memcpy(&b, &v, sizeof b);
    return b;
  }
  run_context m_;
  std::deque<wave> waves_;
  std::deque<sample> samples_;
  std::deque<harmonic> harmonics_;
};

std::vector<sine_kernel> kernels() {
  std::vector<sine_kernel> ks;
  for (sine_kernel k : {sine_kernel::baseline, sine_kernel::avx2_fma, sine_kernel::avx512})
    if (kernel_available(k)) ks.push_back(k);
  return ks;
}

// Every kernel on one and on two threads gives the straightforward loop's
// numbers and maxima (with the voice held whole, or no more than the budget
// of it at a time).
void expect_same_as_exact(const std::vector<sample_spec>& specs, int v_norm,
                          synthesis_counts* counts = nullptr,
                          std::size_t memory_budget = voice_memory_budget) {
  voice v(specs, v_norm);
  synthesis_options exact;
  exact.path = synthesis_path::exact;
  const std::vector<long long> expected = v.render(exact);
  for (sine_kernel k : kernels()) {
    for (int threads : {1, 2}) {
      SCOPED_TRACE("kernel " + std::to_string(static_cast<int>(k)) + ", threads " +
                   std::to_string(threads));
      synthesis_options fast;
      fast.kernel = k;
      fast.threads = threads;
      fast.counts = counts;
      fast.memory_budget = memory_budget;
      EXPECT_TRUE(v.render(fast) == expected);
    }
  }
}

std::vector<partial> flat_partials(double freq, std::uint64_t seed) {
  std::mt19937_64 random(seed);
  std::uniform_real_distribution<double> phase(0, 1);
  std::vector<partial> ps;
  for (int n = 1; n * freq <= 22050; ++n) ps.push_back({n, 0, phase(random)});
  return ps;
}

TEST(FastSynthesis, FlatSpectraOfThousandsOfHarmonics) {
  // The lowest note: 2,697 harmonics in 5,396 points.
  expect_same_as_exact({{note_frequency(0), flat_partials(note_frequency(0), 1)}}, 1);
  // A wave over the keyboard, normalised as a voice.
  std::vector<sample_spec> wave;
  for (int note = 5; note < 128; note += 13)
    wave.push_back({note_frequency(note), flat_partials(note_frequency(note), note)});
  expect_same_as_exact(wave, 2);
}

TEST(FastSynthesis, LevelsPhasesAndNumbersOfEveryKind) {
  std::mt19937_64 random(3);
  std::uniform_real_distribution<double> level(-90, 20), phase(0, 3);
  std::vector<sample_spec> wave;
  for (int note : {0, 33, 69, 100, 127}) {
    sample_spec s{note_frequency(note), {}};
    for (int n = 1; n * s.freq <= 22050; n += 1 + n / 7)
      s.partials.push_back({n, level(random), phase(random)});
    wave.push_back(s);
  }
  expect_same_as_exact(wave, 2);
  expect_same_as_exact(wave, 1);
}

// Harmonic numbers whose arguments reach far: within the fast sine's range
// with a wider bound, and beyond it, where the straightforward loop takes
// over.
TEST(FastSynthesis, HugeHarmonicNumbers) {
  synthesis_counts counts;
  expect_same_as_exact({{441, {{1, 0, 0}, {30000, -6, 0.1}, {65000, -3, 0.7}}}}, 1, &counts);
  EXPECT_EQ(counts.exact, 0);
  expect_same_as_exact({{441, {{1, 0, 0}, {1000000, -6, 0.2}}}}, 1, &counts);
  EXPECT_GT(counts.exact, 0);
}

TEST(FastSynthesis, LowestFrequency) {
  expect_same_as_exact({{0.01, {{1, 0, 0.1}, {2, -6, 0.3}, {9, -20, 0.9}}}}, 1);
}

// One harmonic starting on its peak (so the sample's maximum is exactly 1)
// at a frequency chosen so that point 1 lies a hair from the boundary
// between two 16-bit numbers: the fast sine may fall on either side, and
// only the straightforward loop can tell.
std::vector<sample_spec> on_the_boundary() {
  std::vector<sample_spec> specs;
  for (int k = 0; k < 40; ++k) {
    double target = (32000.5 - 150 * k) / 32767;  // cos(step) lands here
    double freq = std::acos(target) * 44100 / 6.283185307179586;
    specs.push_back({freq, {{1, 0, 0.25}}});
  }
  return specs;
}

TEST(FastSynthesis, PointsNextToARoundingBoundary) {
  synthesis_counts counts;
  expect_same_as_exact(on_the_boundary(), 1, &counts);
  EXPECT_GT(counts.undecided, 0) << "no point was close enough to test the settling";
}

// What the settling protects against: trusting the fast sine alone gets
// some of these points wrong.
TEST(FastSynthesis, WithoutTheBoundSomePointsComeOutWrong) {
  voice v(on_the_boundary(), 1);
  synthesis_options exact;
  exact.path = synthesis_path::exact;
  synthesis_options trusting;
  trusting.bound_scale = 0;
  EXPECT_FALSE(v.render(trusting) == v.render(exact));
}

// Levels so low that the products of amplitude and sine fall among the
// subnormal numbers, whose roundings are off by an absolute amount however
// small the product: a single subnormal unit, spectra fading from -700 dB
// to below the smallest double, alone and beside an ordinary harmonic.
TEST(FastSynthesis, SubnormalLevels) {
  const double single_unit = 20 * std::log10(0x1p-1074);
  struct fading {
    double top;    // the level of harmonic 1
    double slope;  // dB per harmonic number
  };
  const fading fades[] = {{-700, -3}, {-2000, -40}, {-6000, -20}, {-6300, -7},
                          {single_unit, 0}, {-7000, 0}, {-6200, -9.5}};
  std::vector<sample_spec> quiet_wave, with_a_loud_one;
  for (const fading& f : fades) {
    for (double freq : {note_frequency(10), note_frequency(64)}) {
      sample_spec s{freq, {}};
      for (int n = 1; n <= 40; ++n) s.partials.push_back({n, f.top + f.slope * (n - 1), 0.37 * n});
      quiet_wave.push_back(s);
      expect_same_as_exact({s}, 1);
      s.partials.push_back({41, -3, 0.2});
      with_a_loud_one.push_back(s);
    }
  }
  expect_same_as_exact(quiet_wave, 1);
  expect_same_as_exact(quiet_wave, 2);
  expect_same_as_exact(with_a_loud_one, 2);
}

// One harmonic of k subnormal units whose first point, k sin(start) units,
// lies a hair from half a unit: the fast sine and the standard library's
// round it to neighbouring units, a step of 32767 / k in the bank.
TEST(FastSynthesis, SubnormalProductsNextToHalfAUnit) {
  std::vector<sample_spec> wave;
  for (double k : {1.0, 3.0, 40.0, 700.0, 5000.0, 90000.0}) {
    const double level = 20 * std::log10(k * 0x1p-1074);
    for (double share : {0.1, 0.35, 0.5, 0.62, 0.8, 0.93}) {
      const double half_unit = std::floor(share * k) + 0.5;
      if (half_unit >= k) continue;
      const double phase = std::asin(half_unit / k) / 6.283185307179586;
      wave.push_back({441, {{1, level, phase}}});
    }
  }
  expect_same_as_exact(wave, 1);
  expect_same_as_exact(wave, 2);
}

// Harmonics 1..75 and their aliases 44101..44175 half a turn apart cancel
// at every point of a 1 Hz sample: its largest point is rounding noise, no
// point is decided by the bound, and the whole sample goes the
// straightforward way at once. Where half the points tie for the largest
// (a harmonic on a quarter of the point rate), they alone are made again.
// Either way no point is made twice.
TEST(FastSynthesis, NoPointMadeTwice) {
  sample_spec cancelling{1, {}};
  for (int n = 1; n <= 75; ++n) cancelling.partials.push_back({n, -3, 0});
  for (int n = 44101; n <= 44175; ++n) cancelling.partials.push_back({n, -3, 0.5});
  const sample_spec half_tie{1, {{11025, 0, 0.25}}};
  struct case_row {
    const char* what;
    sample_spec spec;
    int v_norm;
    bool all_exact;
  };
  const case_row cases[] = {{"cancelling aliases", cancelling, 1, true},
                            {"cancelling aliases in a voice", cancelling, 2, true},
                            {"half the points tie", half_tie, 1, false}};
  for (const case_row& c : cases) {
    SCOPED_TRACE(c.what);
    synthesis_counts counts;
    expect_same_as_exact({c.spec}, c.v_norm, &counts);
    EXPECT_LE(counts.exact + counts.maximum + counts.undecided, counts.points);
    EXPECT_EQ(counts.exact == counts.points, c.all_exact);
  }
}

// A voice too large to hold is made twice, its largest points first: the
// same numbers with a budget of one sample at a time, of a few, or none
// (each sample alone all the same), whether a sample goes exactly, is
// settled point by point, or goes the straightforward way at once.
TEST(FastSynthesis, VoicesTooLargeToHold) {
  std::vector<sample_spec> wave = on_the_boundary();
  wave.resize(7);
  wave.push_back({note_frequency(30), flat_partials(note_frequency(30), 4)});
  wave.push_back({441, {{1, 0, 0}, {1000000, -6, 0.2}}});
  wave.push_back({1, {{11025, 0, 0.25}}});
  wave.push_back({0.5, {{3, -20, 0.1}, {5, -26, 0.7}}});
  std::size_t largest = 0;
  for (const sample_spec& s : wave)
    largest = std::max(largest, static_cast<std::size_t>(44100 / s.freq) * sizeof(double));
  for (std::size_t budget : {std::size_t{0}, largest, 3 * largest}) {
    SCOPED_TRACE("budget " + std::to_string(budget));
    for (int v_norm : {1, 2}) {
      synthesis_counts counts;
      expect_same_as_exact(wave, v_norm, &counts, budget);
      // The points a hair from a boundary are so with each sample's own
      // normalisation.
      if (v_norm == 1) {
        EXPECT_GT(counts.undecided, 0);
      }
      EXPECT_GT(counts.exact, 0);
    }
  }
  // The straightforward loop itself, made twice.
  voice v(wave, 2);
  synthesis_options exact;
  exact.path = synthesis_path::exact;
  const std::vector<long long> whole = v.render(exact);
  exact.memory_budget = 0;
  EXPECT_TRUE(v.render(exact) == whole);
}

// Widening the bound sends many points the straightforward way: the
// numbers stay the same.
TEST(FastSynthesis, WiderBoundSameNumbers) {
  std::vector<sample_spec> wave;
  for (int note : {20, 60, 90})
    wave.push_back({note_frequency(note), flat_partials(note_frequency(note), 9)});
  voice v(wave, 2);
  synthesis_options exact;
  exact.path = synthesis_path::exact;
  synthesis_options wide;
  wide.bound_scale = 1e9;
  synthesis_counts counts;
  wide.counts = &counts;
  EXPECT_TRUE(v.render(wide) == v.render(exact));
  EXPECT_GT(counts.undecided, counts.points / 100);
}

// The points that the fast path makes again come from the terms worked out
// once per harmonic: the same values as the loop with a power and a sine
// for every term.
TEST(FastSynthesis, PointsMadeAgainAreTheStraightforwardLoops) {
  std::vector<sample_spec> wave = {{note_frequency(40), flat_partials(note_frequency(40), 5)},
                                   {441, {{1, -3, 0.5}, {7, -12, 1.9}, {30000, -40, 0.1}}}};
  voice v(wave, 2);
  for (const sample& s : v.samples()) {
    std::vector<double> data(static_cast<std::size_t>(s.length));
    double maxabs = -1;
    gen_sample(s, data.data(), &maxabs);
    std::vector<sine_term> terms(harmonic_count(s));
    sample_terms(s, terms.data());
    for (int i = 0; i < s.length; ++i)
      ASSERT_EQ(exact_point(terms.data(), terms.size(), point_step(s), i),
                data[static_cast<std::size_t>(i)])
          << i;
  }
}

}  // namespace voice_synthesis_test
