// Reads a .s1m bank that kalvox wrote: its waves with their key ranges and
// its samples with their geometry and data. Every count, offset and size is
// checked against the file before it is used; anything else is refused
// with one message that names what is wrong.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

struct bank_sample {
  int number = 0;  // 1..1024, the order of the data in the file
  std::string name;
  int category = 0;  // index of the category code
  int center = 0;
  int low = 0;  // the key range of the layer that plays it
  int high = 0;
  int cycle_len = 0;               // whole points per cycle
  int tune = 0;                    // 64ths of a point taken off cycle_len
  std::vector<std::int16_t> data;  // cycle_len + 2 points

  // The cycle's length in points and the frequency that it gives at 44100
  // points per second.
  double period() const { return cycle_len - tune / 64.0; }
  double frequency() const { return 44100 / period(); }
};

struct bank_wave {
  int number = 0;
  std::string name;
  int category = 0;
  std::vector<int> samples;  // indices into bank::samples, in layer order
};

struct bank {
  std::vector<bank_wave> waves;
  std::vector<bank_sample> samples;
  std::int64_t file_size = 0;
};

// Why a file is no bank that kalvox wrote, or cannot be read.
struct bank_error : std::runtime_error {
  using std::runtime_error::runtime_error;
};

bank read_bank(const std::string& path);
