// "kalvox-bank render" as a listener hears it: every note of the rendering
// at the pitch of the sample that plays it, its harmonics at their levels,
// and nothing else loud anywhere in the spectrum.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <fftw3.h>

#include "kalvox_bank/bank_reader.h"
#include "kalvox_bank/bank_tools.h"
#include "kalvox_bank/render.h"

using namespace kalvox_test;

namespace render_test {

constexpr double pi = 3.141592653589793;

// Both channels of the rendering, as libsndfile reads it.
struct sound {
  int rate = 0, channels = 0;
  std::vector<double> left;
};

sound read_sound(const std::string& path) {
  SF_INFO info = {};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  sound s;
  if (f == nullptr) return s;
  s.rate = info.samplerate;
  s.channels = info.channels;
  std::vector<double> all(static_cast<std::size_t>(info.frames * info.channels));
  sf_readf_double(f, all.data(), info.frames);
  sf_close(f);
  for (std::size_t i = 0; i < all.size(); i += static_cast<std::size_t>(info.channels))
    s.left.push_back(all[i]);
  return s;
}

// Amplitude spectrum of a Blackman-Harris windowed stretch, one bin every
// rate / n Hz; a sine of amplitude A shows about A at its peak.
std::vector<double> spectrum(const std::vector<double>& x) {
  const std::size_t n = x.size();
  std::vector<double> in(n);
  double gain = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / static_cast<double>(n);
    const double w = 0.35875 - 0.48829 * std::cos(2 * pi * t) + 0.14128 * std::cos(4 * pi * t) -
                     0.01168 * std::cos(6 * pi * t);
    in[i] = x[i] * w;
    gain += w;
  }
  std::vector<fftw_complex> out(n / 2 + 1);
  fftw_plan p = fftw_plan_dft_r2c_1d(static_cast<int>(n), in.data(), out.data(), FFTW_ESTIMATE);
  fftw_execute(p);
  fftw_destroy_plan(p);
  std::vector<double> a(out.size());
  for (std::size_t j = 0; j < a.size(); ++j) a[j] = 2 * std::hypot(out[j][0], out[j][1]) / gain;
  return a;
}

// The frequency of the strongest peak near f, from the log-magnitude
// parabola through its bin and the two beside it.
double peak_near(const std::vector<double>& a, double f, double bin_hz) {
  std::size_t k = static_cast<std::size_t>(std::lround(f / bin_hz));
  for (std::size_t j = k > 3 ? k - 3 : 1; j <= k + 3 && j + 1 < a.size(); ++j)
    if (a[j] > a[k]) k = j;
  const double l = std::log(a[k - 1]), c = std::log(a[k]), r = std::log(a[k + 1]);
  return (static_cast<double>(k) + 0.5 * (l - r) / (l - 2 * c + r)) * bin_hz;
}

// Renders the bank in dir and holds every note of it to the sample that
// plays it.
void expect_heard_as_held(temp_dir& dir, const std::string& log) {
  tool_run r = run_tool(dir, "render bank.s1m heard.wav");
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_EQ(run_tool(dir, "sf2 bank.s1m bank.sf2").status, 0);
  const sf2_file font = read_sf2(dir.read_bytes("bank.sf2"));
  const sound heard = read_sound(dir.file("heard.wav"));
  ASSERT_EQ(heard.rate, 44100);
  ASSERT_EQ(heard.channels, 2);

  const bank b = read_bank(dir.file("bank.s1m"));
  const std::vector<held_sample> held = held_samples(log);
  const std::vector<rendered_note> plan = render_plan(b);
  ASSERT_FALSE(plan.empty());
  for (const rendered_note& note : plan) {
    const bank_sample& s = b.samples[static_cast<std::size_t>(note.sample)];
    const held_sample& h = held[static_cast<std::size_t>(note.sample)];
    SCOPED_TRACE("sample " + std::to_string(s.number) + " key " + std::to_string(note.key));
    // The middle of the note, a whole power of two of points.
    std::size_t n = 4096;
    while (2 * n < (note.end - note.start) * 44100 * 0.6) n *= 2;
    const std::size_t from =
        static_cast<std::size_t>((note.start + note.end) / 2 * 44100) - n / 2;
    ASSERT_LE(from + n, heard.left.size());
    const std::vector<double> a =
        spectrum(std::vector<double>(heard.left.begin() + static_cast<long>(from),
                                     heard.left.begin() + static_cast<long>(from + n)));
    const double bin_hz = 44100.0 / static_cast<double>(n);
    const double f1 = s.frequency() * std::exp2((note.key - s.center) / 12.0);
    // A window of a second tells no pitch of a few hertz.
    if (f1 * h.harmonics.front().first < 20 * bin_hz) continue;
    const int lowest = h.harmonics.front().first;
    const double f = peak_near(a, lowest * f1, bin_hz) / lowest;
    // The player tunes to about a cent; the window's resolution bounds the
    // pitch measured from a short note of the run.
    EXPECT_NEAR(1200 * std::log2(f / f1), 0, note.key == s.center ? 1.5 : 3);
    if (note.key != s.center) continue;
    const double loudest_level = std::max_element(h.harmonics.begin(), h.harmonics.end(),
                                                  [](auto x, auto y) { return x.second < y.second; })
                                     ->second;
    double loudest = 0;
    for (const auto& [k, level] : h.harmonics)
      if (level == loudest_level) loudest = a[static_cast<std::size_t>(std::lround(k * f / bin_hz))];
    // The harmonics up to 5 kHz within 30 dB of the loudest at their
    // levels; above, the player's own interpolation rolls the sound off.
    // The player reads the loop's points at its header's rate, tuned by
    // its correction and the key: its images of harmonic k lie at m times
    // that rate +- k f, folded about half its own rate.
    const sf2_sample& header = font.samples[static_cast<std::size_t>(note.sample)];
    const double point_rate = header.rate * std::exp2(header.correction / 1200.0) *
                              std::exp2((note.key - header.root) / 12.0);
    std::vector<bool> harmonic_bin(a.size(), false);
    auto mask = [&](double hz) {
      hz = std::fmod(hz, 44100.0);
      if (hz > 22050) hz = 44100 - hz;
      for (long j = std::lround(hz / bin_hz) - 6; j <= std::lround(hz / bin_hz) + 6; ++j)
        if (j >= 0 && j < static_cast<long>(a.size())) harmonic_bin[static_cast<std::size_t>(j)] = true;
    };
    for (const auto& [k, level] : h.harmonics) {
      const double at = k * f / bin_hz;
      mask(k * f);
      for (int m = 1; m <= 24; ++m) {
        mask(m * point_rate + k * f);
        mask(std::fabs(m * point_rate - k * f));
      }
      if (k * f > 5000 || level < loudest_level - 30) continue;
      EXPECT_NEAR(db(a[static_cast<std::size_t>(std::lround(at))] / loudest), level - loudest_level, 1)
          << "harmonic " << k;
    }
    // Nothing else from 20 Hz to 20 kHz but the player's images: a spike
    // in the loop, which sounds at every frequency, or a wrong harmonic
    // would stand out here. A tone close to half the rate, though, the
    // player's four-point interpolation spreads over the whole band (a
    // 20 kHz sine comes out with lines at -51 dB), so such notes are held
    // to their pitch and levels alone.
    if (h.harmonics.back().first * f > 16000) continue;
    double worst = -400;
    double worst_hz = 0;
    for (std::size_t j = 0; j < a.size(); ++j) {
      const double hz = static_cast<double>(j) * bin_hz;
      if (hz < 20 || hz > 20000 || harmonic_bin[j]) continue;
      if (db(a[j] / loudest + 1e-300) > worst) {
        worst = db(a[j] / loudest + 1e-300);
        worst_hz = hz;
      }
    }
    EXPECT_LT(worst, -60) << "at " << worst_hz << " Hz";
  }
}

TEST(Render, EveryNoteSoundsAsItsSampleHoldsIt) {
  temp_dir dir;
  run_result made = run_with_dump(
      dir,
      "file bank\n"
      "voice Cos Wv 0 24 71\nwave\nsample 40 24 50\nharmonic 1 0 0.25\n"
      "sample 64 51 71\nharmonic 1 0 0.25\nharmonic 3 -12\n"
      "voice Odd Or 0 48 96\nset\nfilter lowpass 0 -6\nsplit 24\ncondition % 2 1\n");
  ASSERT_EQ(made.status, 0) << made.log;
  expect_heard_as_held(dir, made.log);
}

TEST(Render, TheTableOfLoopsSoundsAsItIsHeld) {
  for (const loop_case& c : loop_table()) {
    SCOPED_TRACE(c.what);
    temp_dir dir;
    run_result made = run_with_dump(dir, c.description);
    ASSERT_EQ(made.status, 0) << made.log;
    expect_heard_as_held(dir, made.log);
  }
}

// The synthesizer is opened only when a render needs it: one that cannot be
// opened stops the render with the loader's reason, and nothing is written,
// while the commands that need none work as ever.
TEST(Render, ASynthesizerThatCannotBeOpenedIsSaidAndWritesNothing) {
  temp_dir dir;
  make_bank(dir, minimal_bank_description);
  temp_dir libraries;
  std::ofstream(libraries.file(KALVOX_FLUIDSYNTH)) << "not a library\n";
  const std::string broken = "export LD_LIBRARY_PATH=" + quoted(libraries.path());
  EXPECT_EQ(run_tool(dir, "list bank.s1m", broken).status, 0);
  const tool_run t = run_tool(dir, "render bank.s1m heard.wav", broken);
  EXPECT_EQ(t.status, 1);
  EXPECT_EQ(t.err, "kalvox-bank: bank.s1m: cannot start the synthesizer: " KALVOX_FLUIDSYNTH ": " +
                       libraries.file(KALVOX_FLUIDSYNTH) + ": file too short\n");
  EXPECT_FALSE(std::ifstream(dir.file("heard.wav")).good());
  EXPECT_FALSE(temporaries_in(dir));
}

}  // namespace render_test
