// A single-cycle sound file as describe reads it, through libsndfile: any
// format it reads, at any rate, with any number of channels, mixed to one
// or one of them taken. The whole file is one cycle, unless a sampler
// chunk's loop marks the cycle, or the musician says it holds several.
// Whatever cannot be one cycle is refused, naming the file.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

struct held_file;

// What describe was asked to do, and where it failed: the file it names
// (or "describe" for the request as a whole) and why.
struct describe_failure : std::runtime_error {
  describe_failure(const std::string& subject, const std::string& what)
      : std::runtime_error(what), subject(subject) {}
  std::string subject;
};

struct cycle_reading {
  int channel = 0;  // from 1; 0 mixes them all
  int cycles = 0;   // in the file or its loop; 0 for one
};

struct sound_cycle {
  std::string path;  // as named
  std::shared_ptr<held_file> file;
  int rate = 0;
  int channels = 0;
  std::string format;  // "16-bit", "24-bit", "32-bit float", ...
  double step = 0;     // the format's rounding step, full scale 1
  std::int64_t frames = 0;
  bool looped = false;     // the cycles are the sampler chunk's loop
  std::int64_t first = 0;  // where they start in the file
  int cycles = 1;
  std::vector<double> points;  // the cycles' points, full scale 1
};

// Throws describe_failure.
sound_cycle read_sound_cycle(const std::string& path, const cycle_reading& how);
