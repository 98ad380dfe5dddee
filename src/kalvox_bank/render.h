// A bank made audible in any audio player: its SoundFont export played by
// a real synthesizer into one WAV file, wave after wave.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

struct bank;

// When each note of the rendering sounds, for the listener and the tests.
struct rendered_note {
  int wave = 0;    // index into bank::waves
  int sample = 0;  // index into bank::samples
  int key = 0;
  double start = 0, end = 0;  // seconds
};

// The notes in the order played: per wave, each sample held at its centre
// key, then a run of keys across the wave's whole range.
std::vector<rendered_note> render_plan(const bank& b);

// Writes the rendering, 44100 Hz 16-bit stereo, through the SoundFont
// export; throws bank_error when it cannot.
void render_bank(const bank& b, const std::string& path, std::FILE* report);
