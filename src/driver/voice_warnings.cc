/*
 * Checks the waves a voice has just made against the names the bank already holds and, under
 * per-voice normalisation, against the voice's loudest point. Each finding goes out through
 * warn_at at the voice statement's line, and the waves themselves are left as they are. The
 * bank_names that is passed in carries the names from one voice to the next.
 */
#include "driver/voice_warnings.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "core/diagnostics.h"
#include "core/normalisation.h"
#include "core/run_context.h"

namespace {

std::string quoted(const std::string& name) { return "`" + name + "`"; }

// The loudest sample of the wave, by maxabs; 0 for a wave with no samples.
double peak_of(const wave& w) {
  double peak = 0;
  for (const sample* s = w.samples; s != nullptr; s = s->next)
    if (s->maxabs > peak) peak = s->maxabs;
  return peak;
}

}  // namespace

void warn_of_taken_names(const run_context& m, bank_names& bank) {
  for (const wave* w = m.w_list; w != nullptr; w = w->next) {
    // Only earlier voices count: this voice's names join the bank in the second loop, after every
    // warning has been given.
    const auto earlier = bank.wave_voices.find(w->name);
    if (earlier == bank.wave_voices.end()) continue;
    std::string same;
    // Finds the first sample whose name an earlier voice has already used, to serve as the example
    // in the note.
    for (const sample* s = w->samples; s != nullptr && same.empty(); s = s->next)
      if (bank.samples.count(s->name) != 0) same = s->name;
    const std::vector<std::string> notes = {
        "a wave is named after the first five characters of its voice's name and its place in "
        "the voice: the sampler shows two waves " + quoted(w->name) +
            (same.empty() ? "" : ", and samples of equal names, such as " + quoted(same)),
        "name the voice so that its first five characters differ from " +
            quoted(earlier->second.substr(0, 5))};
    warn_at(m, m.v_line, m.v_name_column,
            "wave " + quoted(w->name) + " has the name of a wave of the voice " +
                quoted(earlier->second),
            notes);
  }
  for (const wave* w = m.w_list; w != nullptr; w = w->next) {
    // emplace keeps the first voice that used a name, so later warnings name that voice.
    bank.wave_voices.emplace(w->name, m.v_name);
    for (const sample* s = w->samples; s != nullptr; s = s->next) bank.samples.insert(s->name);
  }
}

void warn_of_quiet_waves(const run_context& m, double voice_max) {
  // This also returns on a voice_max of 0 or NaN, where the ratio below would mean nothing.
  if (m.v_norm != norm_per_voice || !(voice_max > 0)) return;
  const wave* loudest = nullptr;
  for (const wave* w = m.w_list; w != nullptr; w = w->next)
    if (loudest == nullptr || peak_of(*w) > peak_of(*loudest)) loudest = w;
  for (const wave* w = m.w_list; w != nullptr; w = w->next) {
    const double peak = peak_of(*w);
    if (!(peak > 0)) continue;
    // A peak of 0.25 against 1.0 gives 12.04 dB and is warned of; a peak of 0.5 gives 6.02 dB and
    // is not.
    const double below = -20 * std::log10(peak / voice_max);
    if (below < quiet_wave_db) continue;
    char said[96];
    std::snprintf(said, sizeof said, " peaks %.1f dB below full scale", below);
    warn_at(m, m.v_line, m.v_norm_column, "wave " + quoted(w->name) + said,
            {"the voice is normalised per voice: every sample is divided by the loudest point of "
             "the voice, in the wave " + quoted(loudest->name) +
                 ", so this wave keeps its level below it",
             "if each wave is meant to reach full scale, end the `voice` statement with "
             "`sample`"});
  }
}
