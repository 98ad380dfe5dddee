/*
 * Opens a bank and checks it from its header alone. read_waves walks the wave area and makes each
 * layer's sample in turn; read_sample_entries then fills those samples from their table entries.
 * read_bank lays their data end to end after the header and checks the file's size against that.
 * The descriptor is shared through held_file, so read_header and read_points later read the same
 * file by offset. Each inconsistency throws bank_error through refuse.
 */
#include "kalvox_bank/bank_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/file_io.h"
#include "core/sampler_units.h"
#include "core/byte_order.h"
#include "s1m/s1m_layout.h"
#include "statements/categories.h"

namespace {

// Every byte asked for, from that offset, or false.
bool read_exactly(int fd, unsigned char* to, std::size_t n, std::int64_t at) {
  // pread may return fewer bytes than asked for, so the rest is requested again. An interrupted
  // call is retried, and end of file or an error gives false.
  while (n > 0) {
    const ssize_t got = pread(fd, to, n, static_cast<off_t>(at));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    to += got;
    n -= static_cast<std::size_t>(got);
    at += got;
  }
  return true;
}

[[noreturn]] void refuse(const std::string& what) { throw bank_error(what); }

std::string text(const unsigned char* p, int n) {
  std::string s(reinterpret_cast<const char*>(p), static_cast<std::size_t>(n));
  // Trailing spaces pad the name; a name that is all spaces becomes empty, since npos + 1 is 0.
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

void read_waves(const unsigned char* hdr, bank& b) {
  // The area's size is read from the start of the wave table, and wave number k's slot lies k
  // slots past it.
  const int area = static_cast<int>(get_be16(hdr + wave_table_at));
  if (area > wave_area_size)
    refuse("its wave area is " + std::to_string(area) + " bytes, more than the " +
           std::to_string(wave_area_size) + " it can hold");
  if (area == 0) refuse("it holds no waves");
  int offset = 0;
  // Entries follow one another with no gaps, and each is checked against the area's size before it
  // is read, so the walk ends exactly at the area's end.
  while (offset < area) {
    const int number = static_cast<int>(b.waves.size()) + 1;
    const std::string which = "wave " + std::to_string(number);
    if (number > most_waves) refuse("more than " + std::to_string(most_waves) + " waves");
    // This check comes before the layer count is read from the entry.
    if (offset + wave_entry_size > area) refuse(which + " runs past the end of the wave area");
    const std::uint32_t slot = get_be32(hdr + wave_table_at + wave_slot_size * number);
    if (slot != static_cast<std::uint32_t>(offset))
      refuse(which + ": its table slot says " + std::to_string(slot) + ", its entry is at " +
             std::to_string(offset));
    const unsigned char* e = hdr + wave_area_at + offset;
    bank_wave w;
    w.number = number;
    w.name = text(e + wave_name_at, name_size);
    w.category = e[wave_category_at];
    const int layers = e[wave_layers_at];
    if (layers < 1 || layers > most_layers)
      refuse(which + " has " + std::to_string(layers) + " layers (1 to 128)");
    if (w.category >= category_count) refuse(which + ": unknown category " + std::to_string(w.category));
    if (offset + wave_entry_size + layers * layer_entry_size > area)
      refuse(which + " runs past the end of the wave area");
    for (int k = 0; k < layers; ++k) {
      const unsigned char* l = e + wave_entry_size + k * layer_entry_size;
      const std::string layer = which + ", layer " + std::to_string(k + 1);
      if ((l[layer_sample_at] & 0xc0) != layer_flag) refuse(layer + " is no layer entry");
      // The top two bits mark a layer entry, and the low 14 bits hold the sample number less one.
      const int sample = static_cast<int>(get_be16(l + layer_sample_at) & 0x3fff) + 1;
      const int expected = static_cast<int>(b.samples.size()) + 1;
      // Samples must be played in order across the waves, so sample k is b.samples[k - 1];
      // read_sample_entries and the data offsets rely on this.
      if (sample != expected)
        refuse(layer + " plays sample " + std::to_string(sample) + " where sample " +
               std::to_string(expected) + " comes next");
      if (sample > most_samples) refuse("more than " + std::to_string(most_samples) + " samples");
      bank_sample s;
      s.number = sample;
      s.low = l[layer_low_at];
      s.high = l[layer_high_at];
      if (s.low > s.high || s.high > 127)
        refuse(layer + " has the key range " + std::to_string(s.low) + "-" +
               std::to_string(s.high));
      w.samples.push_back(static_cast<int>(b.samples.size()));
      b.samples.push_back(s);
    }
    // A wave of three layers moves the offset on by wave_entry_size plus three times
    // layer_entry_size.
    offset += wave_entry_size + layers * layer_entry_size;
    b.waves.push_back(w);
  }
}

void read_sample_entries(const unsigned char* hdr, bank& b) {
  for (bank_sample& s : b.samples) {
    // Sample k's entry lies k entries past the table's start, as its size slot does below.
    const unsigned char* e = hdr + sample_table_at + sample_entry_size * s.number;
    const std::string which = "sample " + std::to_string(s.number);
    s.name = text(e + sample_name_at, name_size);
    s.category = e[sample_category_at];
    s.tune = e[sample_tune_at];
    s.cycle_len = static_cast<int>(get_be24(e + sample_cycle_at));
    s.center = e[sample_centre_at];
    if (s.category >= category_count) refuse(which + ": unknown category " + std::to_string(s.category));
    if (s.tune > 63) refuse(which + ": a tune of " + std::to_string(s.tune) + " (0 to 63)");
    if (s.cycle_len < 1 || s.cycle_len > longest_cycle)
      refuse(which + ": a cycle of " + std::to_string(s.cycle_len) + " points");
    if (s.center > 127) refuse(which + ": centre note " + std::to_string(s.center));
    if (get_be24(e + sample_extra_points_at) != 2) refuse(which + ": its entry is not one that kalvox writes");
    if (get_be16(e + sample_index_at) != static_cast<std::uint32_t>(s.number - 1))
      refuse(which + ": its entry is numbered " + std::to_string(get_be16(e + sample_index_at) + 1));
    const std::uint32_t size = get_be32(hdr + size_table_at + size_slot_size * s.number);
    // Two bytes per point over cycle_len + 2 points: a cycle of 100 needs 204 bytes.
    const std::uint32_t expected = 2 * static_cast<std::uint32_t>(s.cycle_len + 2);
    if (size != expected)
      refuse(which + ": its size slot says " + std::to_string(size) + " bytes, its cycle needs " +
             std::to_string(expected));
  }
}

}  // namespace

held_file::~held_file() { close(fd); }

std::string with_reason(const std::string& what) { return what + ": " + std::strerror(errno); }

bank read_bank(const std::string& path) {
  // O_NONBLOCK keeps the open from waiting on a FIFO, which the S_ISREG check then refuses.
  const int fd = io_open_at(AT_FDCWD, path.c_str(), O_RDONLY | O_NONBLOCK);
  if (fd < 0) refuse(with_reason("cannot open it"));
  bank b;
  // Held at once, so held_file's destructor closes the descriptor when any later refusal throws.
  b.file = std::make_shared<held_file>(fd);
  struct stat kind;
  if (!io_fstat(fd, &kind)) refuse(with_reason("cannot open it"));
  if (!S_ISREG(kind.st_mode)) refuse("not a file");
  // Kept so that is_held_file can recognise this file under another name.
  b.file->device = kind.st_dev;
  b.file->inode = kind.st_ino;
  b.file_size = kind.st_size;
  if (b.file_size < s1m_header_size)
    refuse("not a bank: " + std::to_string(b.file_size) + " bytes, fewer than the " +
           std::to_string(s1m_header_size) + " of a bank's header");
  std::vector<unsigned char> hdr(s1m_header_size);
  if (!read_exactly(fd, hdr.data(), hdr.size(), 0)) refuse("cannot read its header");

  read_waves(hdr.data(), b);
  read_sample_entries(hdr.data(), b);

  // The data follow the header in sample order, with nothing between them.
  std::int64_t end = s1m_header_size;
  // Samples with cycles of 100 and 50 start at the header's size and 204 bytes later, and their
  // data end 308 bytes after the header.
  for (bank_sample& s : b.samples) {
    s.data_at = end;
    end += 2 * s.points();
  }
  if (end > b.file_size)
    refuse("truncated: its samples need " + std::to_string(end) + " bytes, the file has " +
           std::to_string(b.file_size));
  // Only padding up to the next whole block may follow: if s1m_block were 512 and the data ended
  // at 1000, a file of up to 1024 bytes would pass.
  if (b.file_size > (end + s1m_block - 1) / s1m_block * s1m_block)
    refuse(std::to_string(b.file_size - end) + " bytes after the last sample's data");
  return b;
}

std::vector<unsigned char> read_header(const bank& b) {
  std::vector<unsigned char> hdr(s1m_header_size);
  // Read again through the held descriptor, so it comes from the same file read_bank checked.
  if (!read_exactly(b.file->fd, hdr.data(), hdr.size(), 0)) refuse("cannot read its header");
  return hdr;
}

std::vector<std::int16_t> read_points(const bank& b, const bank_sample& s) {
  // pread takes its own offset and moves no shared file position.
  std::vector<unsigned char> bytes(2 * static_cast<std::size_t>(s.points()));
  if (!read_exactly(b.file->fd, bytes.data(), bytes.size(), s.data_at))
    refuse("cannot read the data of sample " + std::to_string(s.number));
  std::vector<std::int16_t> points(bytes.size() / 2);
  for (std::size_t i = 0; i < points.size(); ++i)
    points[i] = static_cast<std::int16_t>(get_be16(&bytes[2 * i]));
  return points;
}

bool is_bank_file(const bank& b, const std::string& path) { return is_held_file(*b.file, path); }

bool is_held_file(const held_file& f, const std::string& path) {
  struct stat other;
  if (!io_stat(path.c_str(), &other)) {
    // A name that cannot be looked at may be the file all the same.
    if (errno != ENOENT) refuse(with_reason("cannot create " + path));
    return false;
  }
  // Equal device and inode mean the same file, whatever name or link reached it.
  return other.st_dev == f.device && other.st_ino == f.inode;
}
