#include "kalvox_bank/described_cycles.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/file_names.h"
#include "kalvox_bank/cycle_spectrum.h"
#include "kalvox_bank/harmonic_condition.h"
#include "kalvox_bank/stored_cycle_fit.h"

namespace {

// A harmonic more than this far below the cycle's loudest is left out;
// the option mindba of the description lets every other one through.
constexpr double lowest_level = -90;
constexpr int waves_in_a_voice = 4;
constexpr std::size_t voice_name_size = 12;
// Power between the harmonics, against theirs, that says the file is not
// the cycles it was taken for: far above the rounding of 8-bit points.
constexpr double between_noted = 1e-3;
// Runs of neighbouring harmonics that a comment lists one by one.
constexpr int most_runs_told = 8;

// The harmonics kept, told as the condition keeps them: "harmonics 1 to
// 299", "every 2nd harmonic from 1 to 299", or their runs.
std::string harmonics_told(const std::vector<int>& kept) {
  const int step = kept.size() > 1 ? kept[1] - kept[0] : 1;
  bool even = true;
  for (std::size_t i = 1; i < kept.size(); ++i) even = even && kept[i] - kept[i - 1] == step;
  const std::string first = std::to_string(kept.front()), last = std::to_string(kept.back());
  if (kept.size() == 1) return "harmonic " + first;
  if (even && step == 1) return "harmonics " + first + " to " + last;
  if (even) {
    const int unit = step % 10, teen = step % 100 / 10 == 1;
    const char* suffix = teen        ? "th"
                         : unit == 1 ? "st"
                         : unit == 2 ? "nd"
                         : unit == 3 ? "rd"
                                     : "th";
    return "every " + std::to_string(step) + suffix + " harmonic from " + first + " to " + last;
  }
  int runs = 1;
  for (std::size_t i = 1; i < kept.size(); ++i) runs += kept[i] != kept[i - 1] + 1;
  if (runs > most_runs_told)
    return "harmonics from " + first + " to " + last + " in " + std::to_string(runs) + " runs";
  return "harmonics " + number_ranges(kept);
}

std::string points_told(const sound_cycle& c) {
  const double per_cycle = static_cast<double>(c.points.size()) / c.cycles;
  std::string s = decimal("%.10g", per_cycle) + " points";
  if (c.cycles > 1)
    s += " (" + std::to_string(c.cycles) + " cycles in " + std::to_string(c.points.size()) + ")";
  if (c.looped) s += ", the loop from point " + std::to_string(c.first);
  return s;
}

// The wave set of one cycle, with the comment that names its file.
std::string wave_set_of(const sound_cycle& c, const cycle_layout& layout,
                        std::vector<std::string>& losses) {
  const cycle_spectrum spectrum = spectrum_of(c.points, c.cycles);
  double loudest = 0;
  for (std::size_t n = 1; n < spectrum.c.size(); ++n)
    loudest = std::max(loudest, amplitude_of(spectrum.c[n]));
  // Anything quieter than the rounding of a 32-bit point is silence.
  if (!(loudest > 0x1p-31)) throw describe_failure(c.path, "silent: it holds no harmonic");

  // The file's own rounding gives every harmonic it lacks an amplitude of
  // about step / sqrt(6 L); one eight times that is the cycle's.
  const double own = 8 * c.step / std::sqrt(6.0 * static_cast<double>(c.points.size()));
  std::string offsets;
  std::vector<int> kept;
  int left_out = 0;
  for (std::size_t n = 1; n < spectrum.c.size(); ++n) {
    const double a = amplitude_of(spectrum.c[n]);
    const double db = a > 0 ? 20 * std::log10(a / loudest) : -1000;
    if (written_level(db) < lowest_level) {
      if (a > own) ++left_out;
      continue;
    }
    append_harmonic(offsets, "offset", n, db, phase_of(spectrum.c[n]));
    kept.push_back(static_cast<int>(n));
  }

  std::string out = "\n";
  append_comment(out, shown(c.path) + ": " + points_told(c) + ", " + c.format + " at " +
                          std::to_string(c.rate) + " Hz" +
                          (c.channels > 1 ? ", " + std::to_string(c.channels) + " channels" : "") +
                          ": " + harmonics_told(kept) + ".");
  if (left_out > 0)
    append_comment(out, std::to_string(left_out) +
                            (left_out == 1 ? " harmonic lies" : " harmonics lie") +
                            " more than 90 dB below the loudest, and " +
                            (left_out == 1 ? "is" : "are") + " left out.");
  if (std::fabs(spectrum.c[0].real()) > loudest * std::pow(10.0, lowest_level / 20))
    append_comment(out, "Its points are raised by a constant " +
                            decimal("%.3g", spectrum.c[0].real()) +
                            " of full scale, which no statement makes: it is left out.");
  if (spectrum.between > between_noted) {
    const std::string loss =
        shown(c.path) + " is not " + std::to_string(c.cycles) +
        " cycles of one shape: " + decimal("%.1f", 10 * std::log10(spectrum.between)) +
        " dB of its power lies between the harmonics, and is left out.";
    append_comment(out, loss);
    losses.push_back(loss);
  }
  return out + "set\n" + offsets + "split " + std::to_string(layout.split) + "\n" +
         condition_statements(kept);
}

}  // namespace

int samples_per_wave(const cycle_layout& layout) {
  return (128 - layout.lowest_note + layout.split - 1) / layout.split;
}

description describe_cycles(const std::vector<sound_cycle>& cycles, const cycle_layout& layout,
                            const std::string& name) {
  description d;
  std::string body;
  for (std::size_t first = 0; first < cycles.size(); first += waves_in_a_voice) {
    const std::size_t last = std::min(cycles.size(), first + waves_in_a_voice);
    const std::string voice =
        safe_file_name(file_stem(cycles[first].path), "Cycles").substr(0, voice_name_size);
    body += "\nvoice " + voice + " Wv 0 " + std::to_string(layout.lowest_note) + " 127\n";
    for (std::size_t k = first; k < last; ++k) body += wave_set_of(cycles[k], layout, d.losses);
  }
  std::string head;
  append_comment(
      head, std::to_string(cycles.size()) +
                (cycles.size() == 1 ? " single-cycle file" : " single-cycle files") +
                ", described by kalvox-bank: a wave for each, four to a voice. A wave holds its "
                "file's harmonics as offsets, the loudest at 0 dB, and a sample every " +
                std::to_string(layout.split) + (layout.split == 1 ? " note" : " notes") +
                " from note " + std::to_string(layout.lowest_note) +
                " up; kalvox leaves out of each sample the "
                "harmonics that its highest key would sound above 22050 Hz. Each voice is "
                "normalised as a whole, so its waves keep their levels against each other.");
  d.pieces = {head + "file " + file_statement_name(name, "cycles") + "\noption mindba -90\n", body};
  return d;
}
