// Every loop that kalvox-bank exports holds the stored cycle: its
// harmonics at their levels, nothing else within 80 dB (60 dB for cycles
// shorter than 128 points), the samples of a wave at their levels against
// each other, no seam, and the pitch at which the sampler plays the cycle
// to a hundredth of a cent, in the SoundFont and in the WAV files alike.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

#include "kalvox_bank/bank_reader.h"
#include "kalvox_bank/bank_tools.h"

using namespace kalvox_test;

namespace soundfont_loops_test {

// Within 50 dB of the loudest harmonic and below 0.45 of the point rate a
// level is measured to 0.05 dB. Below that level the 16-bit rounding of
// the stored points is of its order; closer to half the rate, whole points
// barely tell a harmonic from its mirror image, and a harmonic right at
// half the rate leaves its sine part in no stored point at all: there a
// level is bounded from above, within 0.5 dB.
constexpr double measured_within = 50;
constexpr double measured_below = 0.45;

TEST(SoundFontLoops, HoldTheStoredCycleOnEveryNote) {
  for (const loop_case& c : loop_table()) {
    SCOPED_TRACE(c.what);
    temp_dir dir;
    run_result made = run_with_dump(dir, c.description);
    ASSERT_EQ(made.status, 0) << made.log;
    tool_run r = run_tool(dir, "sf2 bank.s1m out.sf2");
    ASSERT_EQ(r.status, 0) << r.err;
    const sf2_file font = read_sf2(dir.read_bytes("out.sf2"));
    ASSERT_TRUE(font.whole);
    const bank b = read_bank(dir.file("bank.s1m"));
    const std::vector<held_sample> held = held_samples(made.log);
    ASSERT_EQ(font.samples.size(), b.samples.size());
    ASSERT_EQ(held.size(), b.samples.size());

    double first_h1 = 0, first_level = 0;
    for (std::size_t i = 0; i < b.samples.size(); ++i) {
      const bank_sample& s = b.samples[i];
      const held_sample& h = held[i];
      SCOPED_TRACE("note " + std::to_string(s.center));
      const std::int64_t q = 64 * static_cast<std::int64_t>(s.cycle_len) - s.tune;
      const double period = q / 64.0;
      const std::int64_t k = (2048 + q - 1) / q;
      const std::vector<double> loop = loop_points(font, font.samples[i]);
      const std::int64_t length = static_cast<std::int64_t>(loop.size());
      // k whole cycles, in at least as many points as the cycles hold and
      // at most an eighth more.
      ASSERT_GE(64 * length, k * q);
      ASSERT_LE(64 * length, k * q * 9 / 8 + 64);

      // The centre key sounds at 44100 / P Hz.
      const double played = font.samples[i].rate * std::exp2(font.samples[i].correction / 1200.0) *
                            static_cast<double>(k) / static_cast<double>(length);
      EXPECT_NEAR(1200 * std::log2(played * period / 44100), 0, 0.01);
      EXPECT_EQ(font.samples[i].root, s.center);

      const std::vector<double> a = loop_spectrum(loop);
      std::map<int, double> levels;  // harmonic number below half the cycle's rate
      double loudest = -1e9;
      for (const auto& [n, level] : h.harmonics)
        if (2 * n <= period) {
          levels[n] = level;
          loudest = std::max(loudest, level);
        }
      ASSERT_FALSE(levels.empty());
      const int top = std::max_element(levels.begin(), levels.end(), [](auto x, auto y) {
                        return x.second < y.second;
                      })->first;
      const double reference = a[static_cast<std::size_t>(top * k)];
      for (const auto& [n, level] : levels) {
        const double found = db(a[static_cast<std::size_t>(n * k)] / reference);
        // Near half the rate the fit may find a harmonic quieter than it
        // was made, never louder: a saw's harmonic 450 at note 31 (a
        // period of 900.017 points) stays under its level.
        if (n > measured_below * period) {
          EXPECT_LE(found, level - loudest + 0.5) << "harmonic " << n << ", near half the rate";
        }
        if (level < loudest - measured_within || n > measured_below * period) continue;
        EXPECT_NEAR(found, level - loudest, 0.05) << "harmonic " << n;
      }
      // Everything else, over the whole spectrum of the loop.
      const double floor = period >= 128 ? -80 : -60;
      const double h1 = levels.count(1) ? a[static_cast<std::size_t>(k)] : reference;
      double worst = -400;
      std::size_t worst_bin = 0;
      for (std::size_t j = 0; j < a.size(); ++j) {
        if (j % static_cast<std::size_t>(k) == 0 && levels.count(static_cast<int>(j / k))) continue;
        if (db(a[j] / h1 + 1e-300) > worst) {
          worst = db(a[j] / h1 + 1e-300);
          worst_bin = j;
        }
      }
      EXPECT_LT(worst, floor) << "at bin " << worst_bin << " of " << length;
      // No seam: the step from the last point to the first is one the loop
      // takes anyway.
      double step = 0;
      for (std::size_t j = 0; j + 1 < loop.size(); ++j) step = std::max(step, std::fabs(loop[j + 1] - loop[j]));
      EXPECT_LE(std::fabs(loop.front() - loop.back()), step);
      // Samples normalised together keep their levels against each other.
      if (c.together && levels.count(1)) {
        if (i == 0) {
          first_h1 = a[static_cast<std::size_t>(k)];
          first_level = levels[1];
        } else {
          EXPECT_NEAR(db(a[static_cast<std::size_t>(k)] / first_h1), levels[1] - first_level, 0.05);
        }
      }
    }
  }
}

// The WAV files hold the same loops, at a whole-hertz rate whose remaining
// sharpness the sampler chunk's pitch fraction takes back.
TEST(SoundFontLoops, WavFilesHoldTheSameLoopsAtTheSamePitch) {
  const loop_case& c = loop_table()[0];
  temp_dir dir;
  ASSERT_EQ(run_with_dump(dir, c.description).status, 0);
  ASSERT_EQ(run_tool(dir, "sf2 bank.s1m out.sf2").status, 0);
  tool_run r = run_tool(dir, "wav bank.s1m waves");
  ASSERT_EQ(r.status, 0) << r.err;
  const sf2_file font = read_sf2(dir.read_bytes("out.sf2"));
  const bank b = read_bank(dir.file("bank.s1m"));
  for (std::size_t i = 0; i < b.samples.size(); ++i) {
    const bank_sample& s = b.samples[i];
    SCOPED_TRACE(s.name);
    const wav_file w = read_wav(dir.read_bytes("waves/" + s.name + ".wav"));
    const std::vector<double> loop = loop_points(font, font.samples[i]);
    ASSERT_EQ(w.points.size(), loop.size());
    for (std::size_t j = 0; j < loop.size(); ++j) ASSERT_EQ(w.points[j], loop[j]) << j;
    EXPECT_EQ(w.unity, static_cast<std::uint32_t>(s.center));
    EXPECT_EQ(w.loops, 1u);
    EXPECT_EQ(w.loop_type, 0u);
    EXPECT_EQ(w.loop_start, 0u);
    EXPECT_EQ(w.loop_end, loop.size() - 1);
    const std::int64_t q = 64 * static_cast<std::int64_t>(s.cycle_len) - s.tune;
    const std::int64_t k = (2048 + q - 1) / q;
    const double at_rate = w.rate * static_cast<double>(k) / static_cast<double>(loop.size());
    const double sharp = w.fraction / 4294967296.0 * 100;
    EXPECT_NEAR(1200 * std::log2(at_rate * (q / 64.0) / 44100) - sharp, 0, 0.01);
  }
}

// The sample headers against the loops they frame: each sample's points
// start where the last one's 46 closing zeros end, its loop is [start + 8,
// start + 8 + L), and the 8 points on either side copy the loop's far end.
TEST(SoundFontLoops, SampleHeadersFrameEachLoopWithItsGuardPoints) {
  temp_dir dir;
  ASSERT_EQ(run_with_dump(dir, loop_table()[0].description + "voice Short Wv 0 100 127\nwave\nsample 100 100 100\nharmonic 1 0\nharmonic 2 -3\n"
                              "sample 127 101 127\nharmonic 1 0\n").status, 0);
  ASSERT_EQ(run_tool(dir, "sf2 bank.s1m out.sf2").status, 0);
  const sf2_file font = read_sf2(dir.read_bytes("out.sf2"));
  ASSERT_TRUE(font.whole);
  const bank b = read_bank(dir.file("bank.s1m"));
  std::uint32_t at = 0;
  for (std::size_t i = 0; i < font.samples.size(); ++i) {
    const sf2_sample& s = font.samples[i];
    SCOPED_TRACE(s.name);
    const std::int64_t q = b.samples[i].sixty_fourths();
    const std::uint32_t length = s.loop_end - s.loop_start;
    EXPECT_GE(64 * std::int64_t(length), (2048 + q - 1) / q * q);
    EXPECT_EQ(s.name, b.samples[i].name);
    EXPECT_EQ(s.start, at);
    EXPECT_EQ(s.loop_start, at + 8);
    EXPECT_EQ(s.loop_end, at + 8 + length);
    EXPECT_EQ(s.end, at + 8 + length + 8);
    EXPECT_EQ(s.type, 1);
    for (std::uint32_t j = 0; j < 8; ++j) {
      EXPECT_EQ(font.points[s.start + j], font.points[s.loop_end - 8 + j]);
      EXPECT_EQ(font.points[s.loop_end + j], font.points[s.loop_start + j]);
    }
    for (std::uint32_t j = s.end; j < s.end + 46; ++j) EXPECT_EQ(font.points[j], 0);
    at = s.end + 46;
  }
  EXPECT_EQ(font.points.size(), at);
}

}  // namespace soundfont_loops_test
