/*
 * Renders a bank to one stereo WAV file by having a synthesizer play the bank's own SoundFont
 * export. render_plan lays every note out as a start and an end in seconds. render_bank writes the
 * SoundFont into a scratch folder, loads it through the synthesizer() call table, and walks the
 * plan in order. For each note it renders audio up to the start, selects the wave's program when
 * the wave changes, and holds the key until the end. Every block and the final close are checked,
 * and out.fail() is called before commit if any of them failed.
 */
#include "kalvox_bank/render.h"

#include <sndfile.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "kalvox_bank/bank_reader.h"
#include "kalvox_bank/export_file.h"
#include "kalvox_bank/sf2_writer.h"
#include "kalvox_bank/sound_file.h"
#include "kalvox_bank/synthesizer.h"
#include "core/sampler_units.h"
#include "core/scratch_folder.h"

namespace {

constexpr int rate = point_rate;
constexpr double gap = 0.05;        // silence after every note
constexpr double run_note = 0.125;  // each key of the run
constexpr int run_keys = 16;        // at most, across the wave's range

// A wave of many samples holds each more briefly, so that it stays a few
// seconds long.
double hold_for(std::size_t samples) {
  // For example, 1 sample is held 1 s (3.0 capped), 6 samples are held 0.5 s each, and 20 samples
  // are held 0.25 s each (0.15 raised), for 1 s, 3 s and 5 s in all.
  return std::min(1.0, std::max(0.25, 3.0 / static_cast<double>(samples)));
}

// The synth is deleted before the settings it was made from, so a throw anywhere after either was
// created still releases both.
struct synth_parts {
  const synthesizer_calls& call;
  fluid_settings_t* settings = nullptr;
  fluid_synth_t* synth = nullptr;
  ~synth_parts() {
    if (synth != nullptr) call.delete_synth(synth);
    if (settings != nullptr) call.delete_settings(settings);
  }
};


}  // namespace

std::vector<rendered_note> render_plan(const bank& b) {
  std::vector<rendered_note> plan;
  double t = 0;
  for (std::size_t w = 0; w < b.waves.size(); ++w) {
    const bank_wave& wave = b.waves[w];
    const double hold = hold_for(wave.samples.size());
    // The run plays only keys that some sample of the wave covers.
    std::vector<int> keys;
    // Each sample sounds in turn at its centre key, one after another with a gap between them.
    for (int index : wave.samples) {
      const bank_sample& s = b.samples[static_cast<std::size_t>(index)];
      plan.push_back({static_cast<int>(w), index, s.center, t, t + hold});
      t += hold + gap;
    }
    // The keys are collected in ascending order, each one once, because the inner loop breaks at
    // the first sample that covers the key.
    for (int key = 0; key < 128; ++key)
      for (int index : wave.samples) {
        const bank_sample& s = b.samples[static_cast<std::size_t>(index)];
        if (s.low <= key && key <= s.high) {
          keys.push_back(key);
          break;
        }
      }
    const std::size_t steps = std::min<std::size_t>(run_keys, keys.size());
    for (std::size_t k = 0; k < steps; ++k) {
      // This spreads the steps evenly over the covered keys and always includes the first and the
      // last. With 40 keys and 16 steps the index is 39*k/15, which gives 0, 2, 5 … 39. The
      // steps==1 case avoids a division by zero, and an empty range gives no steps, so front() is
      // never reached.
      const int key = keys[steps == 1 ? 0 : (keys.size() - 1) * k / (steps - 1)];
      int sample = wave.samples.front();
      // Where ranges overlap, the later sample in the wave's order wins. Every key was taken from
      // some sample's range, so the front() fallback is always overwritten.
      for (int index : wave.samples) {
        const bank_sample& s = b.samples[static_cast<std::size_t>(index)];
        if (s.low <= key && key <= s.high) sample = index;
      }
      plan.push_back({static_cast<int>(w), sample, key, t, t + run_note});
      t += run_note + gap;
    }
    // 0.2 s of extra silence separates one wave from the next.
    t += 4 * gap;
  }
  return plan;
}

void render_bank(const bank& b, const std::string& path, std::FILE* report) {
  if (is_bank_file(b, path)) throw bank_error(path + " is the bank itself");
  // The SoundFont, on its way to the synthesizer, in a folder of our own.
  scratch_folder scratch("kalvox-bank");
  if (!scratch.made()) throw bank_error("cannot make a scratch folder");
  const std::string font = scratch.file("bank.sf2");
  write_sf2(b, "render", font, report);

  const synthesizer_calls& call = synthesizer();
  synth_parts parts{call};
  parts.settings = call.new_settings();
  if (parts.settings == nullptr) throw bank_error("cannot start the synthesizer");
  call.setnum(parts.settings, "synth.sample-rate", rate);
  call.setint(parts.settings, "synth.reverb.active", 0);
  call.setint(parts.settings, "synth.chorus.active", 0);
  call.setint(parts.settings, "synth.polyphony", 16);
  parts.synth = call.new_synth(parts.settings);
  if (parts.synth == nullptr) throw bank_error("cannot start the synthesizer");
  const int font_id = call.sfload(parts.synth, font.c_str(), 0);
  if (font_id == FLUID_FAILED) throw bank_error("the synthesizer cannot load the SoundFont");

  export_file out(b, path);
  SNDFILE* f = open_wav(out, rate, 2);
  if (f == nullptr) out.fail();
  // The unique_ptr closes the file on a throw. On the normal path, release() hands the file to the
  // explicit sf_close so that its result is checked and the file is not closed twice.
  std::unique_ptr<SNDFILE, int (*)(SNDFILE*)> file(f, sf_close);

  const std::vector<rendered_note> plan = render_plan(b);
  std::vector<short> block;
  long long frame = 0;
  bool ok = true;
  // Render up to a moment, in frames, then act there.
  auto until = [&](double seconds) {
    // The time is rounded to the nearest frame. At 44100 frames a second, 0.125 s gives 5512.5 +
    // 0.5, which truncates to 5513.
    const long long target = static_cast<long long>(seconds * rate + 0.5);
    while (ok && frame < target) {
      const int n = static_cast<int>(std::min<long long>(4096, target - frame));
      block.resize(2 * static_cast<std::size_t>(n));
      // Left and right are interleaved in one buffer: left at offset 0 and right at offset 1, each
      // with a stride of 2.
      call.write_s16(parts.synth, n, block.data(), 0, 2, block.data(), 1, 2);
      // After a failed write, ok stays false and no further audio is rendered. The note loop still
      // sends its events.
      ok = sf_writef_short(file.get(), block.data(), n) == n;
      frame += n;
    }
  };
  // Starting at -1 forces a program select before the first note.
  int program = -1;
  for (const rendered_note& note : plan) {
    until(note.start);
    if (note.wave != program) {
      program = note.wave;
      // The wave index is split into a bank number (w / 128) and a program (w % 128), matching the
      // preset numbers that add_preset gives each wave in the SoundFont.
      call.program_select(parts.synth, 0, static_cast<unsigned>(font_id),
                                 static_cast<unsigned>(program / 128),
                                 static_cast<unsigned>(program % 128));
    }
    // The key is played at full velocity, always on channel 0. Because the next start lies a gap
    // after this end, the note's release has time to sound.
    call.noteon(parts.synth, 0, note.key, 127);
    until(note.end);
    call.noteoff(parts.synth, 0, note.key);
  }
  // Half a second of tail follows the last note-off. An empty plan yields 0.5 s of silence.
  until((plan.empty() ? 0 : plan.back().end) + 0.5);
  ok = sf_close(file.release()) == 0 && ok;
  if (!ok) out.fail();
  out.commit();
}
