#include "kalvox_bank/described_sample.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>

#include "core/pitch.h"
#include "core/sampler_units.h"
#include "core/ssround.h"
#include "kalvox_bank/bank_reader.h"
#include "kalvox_bank/cycle_points.h"
#include "kalvox_bank/description_lines.h"
#include "kalvox_bank/short_cycle_fit.h"

namespace {

constexpr double pi = 3.141592653589793;
constexpr double ln_10 = 2.302585092994046;

// The lowest level a harmonic statement takes, in dB.
constexpr double lowest_level = -90;

// How far the points made again may lie from the stored ones, in 16-bit
// steps, for the sample to count as made again.
constexpr double most_apart = 2;
constexpr double most_rms_apart = 0.5;

// The 16-bit rounding of M stored points moves a fitted harmonic's
// amplitude by about 1 / sqrt(6 M) steps; a harmonic eight times that is
// the cycle's own, whatever its level.
double rounding_amplitude(std::size_t points) {
  return 1 / std::sqrt(6.0 * static_cast<double>(points));
}
constexpr double own_above_rounding = 8;

// A constant below half a step moves no stored point.
constexpr double most_constant = 0.5;

// Harmonics below this share of the period are told apart from their
// mirror images well enough for a quiet one to be told from rounding.
constexpr double well_seen = 0.45;

// About as long as a harmonic statement's line, to make room for them.
constexpr std::size_t line_bytes = 36;

std::string named(const bank_sample& s) {
  return "sample " + std::to_string(s.number) + " " + shown(s.name);
}

std::string sample_statement(const bank_sample& s, sample_work& w) {
  int low = s.low, high = s.high;
  if (s.center < low || s.center > high) {
    low = std::min(low, s.center);
    high = std::max(high, s.center);
    w.losses.push_back(named(s) + " plays keys " + std::to_string(s.low) + "-" +
                       std::to_string(s.high) + ", its centre note " + std::to_string(s.center) +
                       " outside them: made again, its keys reach its centre.");
  }
  std::string line =
      "sample " + std::to_string(s.center) + " " + std::to_string(low) + " " + std::to_string(high);
  if (w.fit.own_frequency) {
    std::string frequency = w.fit.frequency_text;
    if (w.fit.frequency < lowest_hz || w.fit.frequency > highest_hz) {
      frequency = w.fit.frequency < lowest_hz ? "0.01" : "22050";
      w.losses.push_back(
          named(s) + " was made at " + decimal("%.6g", w.fit.frequency) +
          " Hz, beyond the 0.01 to 22050 Hz a sample statement takes: made again, it is at " +
          frequency + " Hz.");
    }
    line += " " + frequency;
  }
  return line + "\n";
}

void remake(sample_work& w) {
  w.remade = cycle_points(w.made, w.fit.period, static_cast<std::int64_t>(w.points.size()));
  w.spots.clear();
}

// A long cycle made by kalvox at its centre note's frequency comes back,
// as the fit of thousands of points, within a step at every point but for
// the rounding's own chance; what would not (a cycle that was no sum of
// harmonics, a frequency that was another) misses at once, and at its
// seam. So it is first made again at a few spots alone: the points that
// run on past the cycle and those it starts with, a dozen between, and
// those at full scale, which set the normalisation.
void remake_at_spots(sample_work& w) {
  const std::size_t m = w.points.size();
  constexpr std::size_t between = 12;
  w.spots = {0, 1, m - 2, m - 1};
  for (std::size_t k = 1; k <= between; ++k) w.spots.push_back(k * m / (between + 1));
  for (std::size_t i = 0; i < m; ++i)
    if (std::abs(w.points[i]) >= full_scale - 2) w.spots.push_back(i);
  w.remade = cycle_points_at(w.made, w.fit.period, w.spots);
}

std::size_t point_of(const sample_work& w, std::size_t k) {
  return w.spots.empty() ? k : w.spots[k];
}

// How far each point made again, normalised by the divisor, lies from the
// stored one, before the 16-bit rounding.
std::vector<double> misses(const sample_work& w, double divisor) {
  std::vector<double> d(w.remade.size());
  for (std::size_t k = 0; k < d.size(); ++k)
    d[k] = w.remade[k] / divisor * full_scale - w.points[point_of(w, k)];
  return d;
}

// How far the points made again lie from the stored ones, in whole steps.
struct apart {
  double most = 0, rms = 0;
  bool closer_than(const apart& other) const {
    return most < other.most || (most == other.most && rms < other.rms);
  }
};

// As the bank stores them: each point divided by the divisor, times full
// scale, rounded.
apart apart_from(const sample_work& w, double divisor) {
  apart a;
  double sum = 0;
  for (std::size_t k = 0; k < w.remade.size(); ++k) {
    const double steps =
        std::fabs(ssround(w.remade[k] / divisor * full_scale) - w.points[point_of(w, k)]);
    a.most = std::max(a.most, steps);
    sum += steps * steps;
  }
  a.rms = std::sqrt(sum / static_cast<double>(w.remade.size()));
  return a;
}

// The fit's rounding, made good in a short cycle. The stored points are
// whole steps; the points of the harmonics kalvox made them from lie within
// half a step of them. In a cycle of a few points the fit leaves some of
// the points' rounding in a constant that no statement makes, and a point
// made again may round to its neighbour. Each round fits, by the harmonics
// written alone, points pulled back to within 0.45 of a step of the stored
// ones (and a point at full scale onto it, since the normalisation sets the
// loudest there): alternating between the points the harmonics make and
// those that round right draws towards harmonics that do both, as the
// harmonics kalvox made them from do. The closest round is kept.
void polish(sample_work& w, double reference, double voice_divisor) {
  constexpr int most_rounds = 16;
  constexpr double kept_within = 0.45;
  auto divisor = [&] { return voice_divisor > 0 ? voice_divisor : largest(w.remade); };
  std::vector<int> numbers;
  for (std::size_t n = 1; n < w.made.size(); ++n)
    if (w.made[n] != cplx()) numbers.push_back(static_cast<int>(n));
  const short_cycle_fit fit(numbers, w.fit.period, w.points.size());
  sample_work best = w;
  apart closest = apart_from(w, divisor());
  std::vector<double> pulled(w.points.size());
  for (int round = 0; round < most_rounds && closest.most > 0; ++round) {
    const std::vector<double> d = misses(w, divisor());
    for (std::size_t i = 0; i < d.size(); ++i) {
      const double within = std::abs(w.points[i]) >= full_scale ? 0 : kept_within;
      pulled[i] = w.points[i] + std::max(-within, std::min(within, d[i]));
    }
    const std::vector<cplx> c = fit(pulled, w.fit.c.size());
    write_sample(w, c, voice_divisor > 0 ? reference : loudest_of(c));
    remake(w);
    const apart now = apart_from(w, divisor());
    if (now.closer_than(closest)) {
      closest = now;
      best = w;
    }
  }
  w = std::move(best);
}

// The 16-bit rounding of the fit's own rounding leaves about a point in ten
// of a long cycle a step away; a sample further off is worth more work.
constexpr double closer_than_rms = 0.3;

}  // namespace

void read_and_fit(const bank& b, sample_work& w) {
  w.points = read_points(b, *w.s);
  for (std::int16_t p : w.points) w.peak = std::max(w.peak, std::abs(static_cast<int>(p)));
  w.fit = fit_stored_cycle(*w.s, w.points);
  w.loudest = loudest_of(w.fit.c);
}

double loudest_of(const std::vector<cplx>& c) {
  double a = 0;
  for (std::size_t n = 1; n < c.size(); ++n) a = std::max(a, amplitude_of(c[n]));
  return a;
}

void write_sample(sample_work& w, const std::vector<cplx>& c, double reference) {
  const bank_sample& s = *w.s;
  w.losses.clear();
  w.text = sample_statement(s, w);
  w.text.reserve(w.text.size() + line_bytes * c.size());
  w.made.assign(c.size(), cplx());
  const double own = own_above_rounding * rounding_amplitude(w.points.size());
  // A harmonic at the rounding's level above the top of the key range
  // would only draw kalvox's warning that it may alias.
  const double top = point_rate / w.fit.period * semitones(s.high - s.center);
  std::vector<int> lost;
  double loudest_lost = -1e9;
  bool any = false;
  for (std::size_t n = 1; n < c.size(); ++n) {
    const double a = amplitude_of(c[n]);
    if (!(a > 0 && reference > 0)) continue;
    if (a <= own && static_cast<double>(n) * top > highest_hz) continue;
    const double db = 20 * std::log10(a / reference);
    // A harmonic a hair louder than the reference, once polished, is at it.
    const double level = written_level(std::min(db, 0.0));
    if (level < lowest_level) {
      // Near half the point rate whole points barely tell a harmonic from
      // its mirror image, and the fit's rounding grows there.
      if (a > own && static_cast<double>(n) <= well_seen * w.fit.period) {
        lost.push_back(static_cast<int>(n));
        loudest_lost = std::max(loudest_lost, db);
      }
      continue;
    }
    const double phase = phase_of(c[n]);
    append_harmonic(w.text, "harmonic", n, std::min(db, 0.0), phase);
    // The harmonic as written: its fitted amplitude and angle moved by
    // what the six and eight decimals took off them, to first order (the
    // second is below 1e-13 of it).
    double turned = written_phase(phase) - phase;
    if (turned < -0.5) turned += 1;  // rounded up to a whole turn, written as 0
    const double louder = (level - db) * (ln_10 / 20), later = 2 * pi * turned;
    // a / 2 is |c_n| exactly: amplitude_of doubled it.
    w.made[n] = c[n] / (a / 2) * (a / reference) * (1 + louder) * cplx(1, later);
    any = true;
  }
  if (!any) {
    w.text += "harmonic 1 -90.000000 0.00000000\n";
    w.made[1] = std::polar(std::pow(10.0, lowest_level / 20), -pi / 2);
    w.losses.push_back(named(s) +
                       " is silent, and a sample needs a harmonic: made again, harmonic 1 "
                       "at -90 dB stands in for the silence.");
  }
  if (!lost.empty())
    w.losses.push_back(named(s) + (lost.size() == 1 ? ": harmonic " : ": harmonics ") +
                       number_ranges(lost) + (lost.size() == 1 ? " lies" : " lie") +
                       " below -90 dB, the lowest a harmonic statement "
                       "takes (" +
                       (lost.size() == 1 ? "at " : "the loudest at ") +
                       decimal("%.1f", loudest_lost) + " dB), and " +
                       (lost.size() == 1 ? "is" : "are") + " left out.");
  if (std::abs(c[0]) > most_constant)
    w.losses.push_back(named(s) + " is raised by a constant " + decimal("%.1f", c[0].real()) +
                       " steps, which no statement makes: made again, it is centred on 0.");
}

double largest(const std::vector<double>& remade) {
  double m = 0;
  for (double y : remade) m = std::max(m, std::fabs(y));
  return m;
}

// A short cycle is polished, and one taken to be at its centre note's
// frequency is fitted at the frequency its points show, in case its
// description gave one of its own within the same 64th of a point.
void settle(sample_work& w, double reference, double voice_divisor) {
  auto divisor = [&] { return voice_divisor > 0 ? voice_divisor : largest(w.remade); };
  auto near_the_limits = [&] {
    const apart a = apart_from(w, divisor());
    return divisor() > 0 && (a.most > 1 || a.rms >= closer_than_rms);
  };
  auto reference_of = [&](const std::vector<cplx>& c) {
    return voice_divisor > 0 ? reference : loudest_of(c);
  };
  if (!w.spots.empty()) {
    if (divisor() > 0 && apart_from(w, divisor()).most < 2) return;
    remake(w);
  }
  if (!near_the_limits()) return;
  if (short_cycle_fit::takes(w.points.size())) polish(w, reference_of(w.fit.c), voice_divisor);
  if (w.fit.own_frequency || !near_the_limits()) return;
  stored_cycle_fit searched = fit_stored_cycle(*w.s, w.points, true);
  if (!searched.own_frequency) return;
  w.fit = searched;
  write_sample(w, w.fit.c, reference_of(w.fit.c));
  remake(w);
  if (short_cycle_fit::takes(w.points.size())) polish(w, reference_of(w.fit.c), voice_divisor);
}

void remake_for_check(sample_work& w) {
  if (w.fit.own_frequency || short_cycle_fit::takes(w.points.size()))
    remake(w);
  else
    remake_at_spots(w);
}

void check_sample(sample_work& w, double divisor) {
  const apart a = apart_from(w, divisor);
  if (a.most > most_apart || (w.spots.empty() && a.rms >= most_rms_apart)) {
    // What else it lost says why; if nothing, its points are no sum of
    // harmonics a description can give.
    const std::string far = named(*w.s) + ": made again, its points lie up to " +
                            decimal("%.0f", a.most) + (a.most == 1 ? " step" : " steps") +
                            " from the stored ones" +
                            (w.spots.empty() ? " (" + decimal("%.2f", a.rms) + " RMS)" : "");
    w.losses.push_back(far + (w.losses.empty()
                                  ? ": they are not a band-limited cycle as kalvox makes one."
                                  : "."));
  }
  w.remade = std::vector<double>();
  w.points = std::vector<std::int16_t>();
}
