#include "kalvox_bank/described_bank.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "core/normalisation.h"
#include "core/parallel.h"
#include "core/sampler_units.h"
#include "kalvox_bank/bank_reader.h"
#include "kalvox_bank/bank_voices.h"
#include "kalvox_bank/cycle_harmonics.h"
#include "kalvox_bank/cycle_loop.h"
#include "kalvox_bank/described_sample.h"
#include "kalvox_bank/template_leftovers.h"
#include "statements/categories.h"

namespace {

// Points of the voices described together: their fits and text take
// about 60 bytes a point.
constexpr std::int64_t points_at_once = std::int64_t(1) << 22;

// The lowest frequency a sample statement takes unless an option lowfreq
// says lower.
constexpr double default_lowest_hz = 1;

// Per sample when every sample that sounds reaches full scale; per voice
// when the loudest does and the others keep their levels below it.
struct voice_scale {
  bool per_voice = false;
  bool reaches_full_scale = true;
};

voice_scale scale_of(const sample_work* first, const sample_work* last) {
  int loudest = 0;
  bool every_one = true;
  for (const sample_work* w = first; w != last; ++w) {
    loudest = std::max(loudest, w->peak);
    if (w->peak > 0 && w->peak < full_scale) every_one = false;
  }
  voice_scale v;
  v.per_voice = !every_one;
  v.reaches_full_scale = every_one || loudest >= full_scale;
  return v;
}

// A voice on its way into the description: its samples, a run of the
// batch's, and how it is normalised.
struct voice_work {
  const found_voice* v = nullptr;
  std::size_t first = 0, count = 0;
  voice_scale scale;
  double reference = 0;  // the amplitude, in steps, that 0 dB stands for
  double voice_max = 0;  // of the points made again, not normalised
};

// The loudest point made again of each voice.
void find_voice_maxima(std::vector<voice_work>& voices, const std::vector<sample_work>& work) {
  for (voice_work& v : voices) {
    v.voice_max = 0;
    for (std::size_t k = v.first; k < v.first + v.count; ++k)
      v.voice_max = std::max(v.voice_max, largest(work[k].remade));
  }
}

// The voice's statements, each sample's after the comments on what it
// cannot make again.
void write_voice(const bank& b, const voice_work& vw, std::vector<sample_work>& work,
                 description& d) {
  std::string out;
  const found_voice& v = *vw.v;
  std::vector<std::string> voice_losses = v.losses;
  if (!vw.scale.reaches_full_scale)
    voice_losses.push_back("No sample of voice " + v.name +
                           " reaches full scale, as kalvox brings its "
                           "loudest to it: made again, the voice is louder.");
  int low = 127, high = 0;
  for (std::size_t k = vw.first; k < vw.first + vw.count; ++k) {
    low = std::min({low, work[k].s->low, work[k].s->center});
    high = std::max({high, work[k].s->high, work[k].s->center});
  }
  out += "\n";
  std::string waves;
  for (std::size_t k = 0; k < v.waves.size(); ++k) {
    const bank_wave& w = b.waves[static_cast<std::size_t>(v.waves[k])];
    waves += (k == 0                    ? ""
              : k + 1 == v.waves.size() ? " and "
                                        : ", ") +
             std::to_string(w.number) + " " + shown(w.name);
  }
  append_comment(
      out,
      std::string(v.waves.size() == 1 ? "Wave " : "Waves ") + waves + ": " +
          (vw.scale.per_voice ? "the voice normalised as a whole, its loudest sample at full scale."
                              : "each sample normalised to full scale on its own."));
  for (const std::string& loss : voice_losses) append_comment(out, loss);
  out += "voice " + v.name + " " + categories[v.category] + " 0 " + std::to_string(low) + " " +
         std::to_string(high) + (vw.scale.per_voice ? " voice\n" : " sample\n");
  std::size_t at = vw.first;
  for (int wave : v.waves) {
    out += "wave\n";
    for (std::size_t n = 0; n < b.waves[static_cast<std::size_t>(wave)].samples.size(); ++n, ++at) {
      sample_work& w = work[at];
      for (const std::string& loss : w.losses) append_comment(out, loss);
      d.pieces.push_back(std::move(out));
      d.pieces.push_back(std::move(w.text));
      out = std::string();
      voice_losses.insert(voice_losses.end(), w.losses.begin(), w.losses.end());
    }
  }
  d.losses.insert(d.losses.end(), voice_losses.begin(), voice_losses.end());
}

// Voices described together, so that every core has samples to work on
// from the first voice to the last: their samples fitted, written, made
// again and checked, each step over all of them at once.
void describe_voices(const bank& b, const std::vector<found_voice>& found, std::size_t from,
                     std::size_t to, description& d, bool& below_one_hz) {
  std::vector<sample_work> work;
  std::vector<voice_work> voices;
  std::vector<std::size_t> voice_of;
  for (std::size_t i = from; i < to; ++i) {
    voice_work vw;
    vw.v = &found[i];
    vw.first = work.size();
    for (int wave : found[i].waves)
      for (int index : b.waves[static_cast<std::size_t>(wave)].samples) {
        sample_work w;
        w.s = &b.samples[static_cast<std::size_t>(index)];
        work.push_back(std::move(w));
        voice_of.push_back(voices.size());
      }
    vw.count = work.size() - vw.first;
    voices.push_back(vw);
  }
  // The longest cycles first, so that no core waits on one at the end.
  std::vector<std::size_t> order(work.size());
  for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) {
    return work[x].s->cycle_len > work[y].s->cycle_len;
  });
  const int workers = static_cast<int>(
      std::min<std::size_t>(static_cast<std::size_t>(available_processors()), work.size()));
  auto each = [&](auto step) {
    run_parallel(workers, work.size(),
                 [&](int, std::size_t k) { step(work[order[k]], voices[voice_of[order[k]]]); });
  };

  {
    std::vector<std::pair<std::int64_t, double>> cycles;
    for (std::size_t k : order) {
      const bank_sample& s = *work[k].s;
      if (cycles.empty() || cycles.back().first != s.points())
        cycles.emplace_back(s.points(), analysis_period(s));
    }
    const fits_planned_ahead planned(std::move(cycles));
    each([&](sample_work& w, voice_work&) { read_and_fit(b, w); });
  }
  for (voice_work& vw : voices) {
    vw.scale = scale_of(&work[vw.first], &work[vw.first] + vw.count);
    for (std::size_t k = vw.first; k < vw.first + vw.count; ++k)
      vw.reference = std::max(vw.reference, work[k].loudest);
  }
  each([&](sample_work& w, voice_work& vw) {
    write_sample(w, w.fit.c, vw.scale.per_voice ? vw.reference : w.loudest);
    remake_for_check(w);
  });
  find_voice_maxima(voices, work);
  each([&](sample_work& w, voice_work& vw) {
    settle(w, vw.reference, vw.scale.per_voice ? vw.voice_max : 0);
  });
  find_voice_maxima(voices, work);
  // The points kalvox makes of what was written, normalised as the voice
  // is, against the stored ones.
  each([&](sample_work& w, voice_work& vw) {
    check_sample(w, normalisation_divisor(vw.scale.per_voice ? norm_per_voice : norm_per_sample,
                                          largest(w.remade), vw.voice_max));
  });
  for (const sample_work& w : work)
    if (w.fit.own_frequency && w.fit.frequency < default_lowest_hz) below_one_hz = true;
  for (const voice_work& vw : voices) write_voice(b, vw, work, d);
}

}  // namespace

description describe_bank(const bank& b, const std::string& name) {
  description d;
  const template_marks marks = template_marks_of(b, read_header(b));
  d.pieces.emplace_back();  // the head, once the voices have told what it says
  bool below_one_hz = false;
  // As many voices at once as keep their points, fits and text within
  // reach of the memory; a voice larger than that alone.
  const std::vector<found_voice> found = find_voices(b);
  for (std::size_t from = 0; from < found.size();) {
    std::size_t to = from;
    std::int64_t points = 0;
    do {
      for (int wave : found[to].waves)
        for (int index : b.waves[static_cast<std::size_t>(wave)].samples)
          points += b.samples[static_cast<std::size_t>(index)].points();
      ++to;
    } while (to < found.size() && points < points_at_once);
    describe_voices(b, found, from, to, d, below_one_hz);
    from = to;
  }

  std::string head;
  append_comment(
      head, shown(name) + ", described by kalvox-bank: " + std::to_string(b.waves.size()) +
                (b.waves.size() == 1 ? " wave, " : " waves, ") + std::to_string(b.samples.size()) +
                (b.samples.size() == 1 ? " sample." : " samples.") +
                " Run through kalvox with the template the bank was made with, it makes the "
                "bank again: the same header, and every point within 2 steps of the stored one.");
  if (marks.holds_settings)
    append_comment(
        head,
        "The bank's first 134 bytes hold settings of the template it was made with, which "
        "kalvox passes through: make it again with that template.");
  if (marks.holds_waves) {
    const std::string loss =
        "The bank's header holds waves beyond its own, left by the template it was made "
        "with: made again with that template they stay, with a blank one they are gone. "
        "This description holds none of them.";
    append_comment(head, loss);
    d.losses.insert(d.losses.begin(), loss);
  }
  if (!d.losses.empty())
    append_comment(head, "What it cannot make again exactly is said below, where it stands.");
  head += "file " + file_statement_name(file_stem(name), "bank") + "\n";
  if (below_one_hz) head += "option lowfreq 0.01\n";
  d.pieces.front() = std::move(head);
  return d;
}
