// Reads a .s1m bank that kalvox wrote: its waves with their key ranges and
// its samples with their geometry, and each sample's data when asked for
// it, so that a bank of any size is listed from its tables alone. Every
// count, offset and size is checked against the file before it is used;
// anything else is refused with one message that names what is wrong.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/sampler_units.h"

struct bank_sample {
  int number = 0;  // 1..1024, the order of the data in the file
  std::string name;
  int category = 0;  // index of the category code
  int center = 0;
  int low = 0;  // the key range of the layer that plays it
  int high = 0;
  int cycle_len = 0;          // whole points per cycle
  int tune = 0;               // 64ths of a point taken off cycle_len
  std::int64_t data_at = 0;   // where its cycle_len + 2 points start in the file

  // The cycle's length in 64ths of a point and in points, and the
  // frequency that it gives at 44100 points per second.
  std::int64_t sixty_fourths() const { return 64 * static_cast<std::int64_t>(cycle_len) - tune; }
  double period() const { return static_cast<double>(sixty_fourths()) / 64; }
  double frequency() const { return point_rate / period(); }
  std::int64_t points() const { return static_cast<std::int64_t>(cycle_len) + 2; }
};

struct bank_wave {
  int number = 0;
  std::string name;
  int category = 0;
  std::vector<int> samples;  // indices into bank::samples, in layer order
};

// The bank's file, held open so that the data are read from the same file
// as the tables, whatever happens to its name meanwhile.
struct held_file {
  explicit held_file(int descriptor) : fd(descriptor) {}
  ~held_file();
  held_file(const held_file&) = delete;
  held_file& operator=(const held_file&) = delete;
  int fd;
  std::uint64_t device = 0, inode = 0;
};

struct bank {
  std::vector<bank_wave> waves;
  std::vector<bank_sample> samples;
  std::int64_t file_size = 0;
  std::shared_ptr<held_file> file;  // open for reading the data
};

// Why a file is no bank that kalvox wrote, or cannot be read.
struct bank_error : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// What failed, and after a colon the system's reason for the failure just
// met: "cannot open it: No such file or directory".
std::string with_reason(const std::string& what);

bank read_bank(const std::string& path);

// The bank's header, whole.
std::vector<unsigned char> read_header(const bank& b);

// The sample's stored points; safe to call from several threads at once.
std::vector<std::int16_t> read_points(const bank& b, const bank_sample& s);

// Whether the path names the bank's own file, through any link; throws
// when it cannot tell.
bool is_bank_file(const bank& b, const std::string& path);
// The same for any file held open.
bool is_held_file(const held_file& f, const std::string& path);
