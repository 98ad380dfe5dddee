/*
 * Builds the bank header as an image in `hdr`, starting from a template that `init_s1m_header`
 * reads, which the `add_s1m_` functions then patch with wave, layer and sample entries. `w_offset`
 * is the next free byte of the wave area, so a wave's entry must be added before its layers, which
 * are laid after it. `write_s1m_sample` converts and writes each sample's points as it goes, and
 * `write_s1m_end` pads the file to a block. `rewind_s1m` followed by `write_s1m_header` writes the
 * patched image at the start of the bank.
 */
#include "s1m/s1m_writer.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include "core/errex.h"
#include "core/file_io.h"
#include "core/run_context.h"
#include "core/ssround.h"
#include "core/wave_records.h"
#include "core/byte_order.h"
#include "statements/categories.h"

// The header image that every `add_s1m_` function patches and `write_s1m_header` writes out.
unsigned char hdr[s1m_header_size];
// Bytes of the wave area in use: the next wave or layer entry goes at `wave_area_at + w_offset`.
int w_offset;

namespace {

// Names are padded with spaces, never terminated, in their 8-byte fields.
void put_name(unsigned char* dest, const char* name) {
  std::size_t n = std::strlen(name);
  // A three-character name, for example, is followed by five spaces.
  std::memcpy(dest, name, n);
  std::memset(dest + n, ' ', name_size - n);
}

// A write the stream accepts may still fail when its buffer reaches the
// disk: the flush after each stage names the stage that failed.
void write_block(run_context& m, const void* bytes, std::size_t size, const char* failure) {
  // Writing and then flushing makes a failure show up at the stage that caused it, and the run
  // ends there with that stage's message.
  if (!io_write(bytes, size, m.s1m_fp) || !io_flush(m.s1m_fp)) errex(m, 0, failure);
}

}  // namespace

void cp_rev_bytes(run_context& m, std::uint32_t value, unsigned char* dest, int n) {
  switch (n) {
    case 2: return put_be16(dest, value);
    case 3: return put_be24(dest, value);
    case 4: return put_be32(dest, value);
    default: errex(m, 0, "cp_rev_bytes called with n != 2, 3, or 4.");
  }
}

void init_s1m_header(run_context& m, const char* template_path) {
  // Every run starts from a blank image: a short template leaves zeros.
  std::memset(hdr, 0, sizeof hdr);
  w_offset = 0;
  // A pipe or a device might never end, or never begin: only a file (or a
  // folder, which then fails to read) is opened as a template.
  struct stat kind;
  // The type is checked before the open, so that the open is never attempted on anything but a
  // file or a folder.
  if (!io_stat(template_path, &kind) || !(S_ISREG(kind.st_mode) || S_ISDIR(kind.st_mode)))
    errex(m, 0, "Cannot open init.s1m for reading.");
  int f = io_open_read(template_path);
  if (f < 0) errex(m, 0, "Cannot open init.s1m for reading.");
  // Reads at most the header's size, so a longer template cannot spill past `hdr`.
  bool failed = io_read(f, hdr, s1m_header_size) < 0;
  io_close_read(f);
  if (failed) errex(m, 0, "Failed to read init.s1m.");
}

void write_s1m_header(run_context& m) {
  // The wave area's bytes in use. For example, one wave with two layers gives 12 + 2 × 18 = 48.
  cp_rev_bytes(m, static_cast<std::uint32_t>(w_offset), hdr + wave_table_at, 2);
  write_block(m, hdr, s1m_header_size, "Failed to write s1m header.");
}

void add_s1m_wave(run_context& m, const wave& w) {
  // Wave n's slot lies at `wave_table_at + 4n`, so wave 1's slot is at 134, just past the 2-byte
  // count. It records where this entry starts, before `w_offset` moves past it.
  cp_rev_bytes(m, static_cast<std::uint32_t>(w_offset), hdr + wave_table_at + wave_slot_size * w.number, 4);
  unsigned char* e = hdr + wave_area_at + w_offset;
  put_name(e + wave_name_at, w.name);
  e[8] = 0;
  e[wave_layers_at] = static_cast<unsigned char>(w.layers);
  e[10] = 0;
  e[wave_category_at] = static_cast<unsigned char>(chkcat(w.cat));
  w_offset += wave_entry_size;
}

void add_s1m_sample(run_context& m, const sample& s) {
  unsigned char* e = hdr + sample_table_at + sample_entry_size * s.number;
  put_name(e + sample_name_at, s.name);
  // These ten bytes cover entry offsets 8 to 17, and the tune is element 5, which falls at offset
  // 13.
  const unsigned char fixed[] = {static_cast<unsigned char>(chkcat(s.cat)), 0, 252, 0, 0,
                                 static_cast<unsigned char>(s.tune), 0, 0, 0, 0};
  static_assert(sample_category_at + 5 == sample_tune_at, "the tune's place among the fixed bytes");
  std::memcpy(e + sample_category_at, fixed, sizeof fixed);
  cp_rev_bytes(m, static_cast<std::uint32_t>(s.cycle_len), e + sample_cycle_at, 3);
  e[sample_centre_at] = static_cast<unsigned char>(s.center);
  std::memset(e + 22, 0, 3);
  // Points stored beyond the cycle. For example, a length of 1002 with a cycle of 1000 stores 2.
  cp_rev_bytes(m, static_cast<std::uint32_t>(s.length - s.cycle_len), e + sample_extra_points_at, 3);
  cp_rev_bytes(m, static_cast<std::uint32_t>(s.number - 1), e + sample_index_at, 2);
  // Two bytes per point: 1000 points record 2000.
  cp_rev_bytes(m, static_cast<std::uint32_t>(2 * s.length),
               hdr + size_table_at + size_slot_size * s.number, 4);
}

void write_s1m_sample(run_context& m, const sample& s, const double* data,
                      unsigned char* scratch) {
  for (int i = 0; i < s.length; ++i) {
    long point = point_value(data[i]);
    // The mask keeps two's-complement bits, so -1 is stored as 0xFF 0xFF. `scratch` must hold `2 ×
    // length` bytes.
    cp_rev_bytes(m, static_cast<std::uint32_t>(point) & 0xffffu, scratch + 2 * i, 2);
  }
  write_block(m, scratch, 2 * static_cast<std::size_t>(s.length), "Failed to write sample data.");
  // Bytes of sample data written so far, across every sample.
  m.f_size += 2 * s.length;
}

long point_value(double normalised) { return static_cast<long>(ssround(normalised * full_scale)); }

void add_s1m_layer(run_context& m, const sample& s) {
  unsigned char* e = hdr + wave_area_at + w_offset;
  // The sample's number less one, in two bytes. Sample 1 stores 0x00 0x00, which the flag then
  // turns into 0x40 0x00.
  cp_rev_bytes(m, static_cast<std::uint32_t>(s.number - 1), e + layer_sample_at, 2);
  e[layer_sample_at] |= layer_flag;
  const unsigned char rest[] = {0, 0, static_cast<unsigned char>(s.low),
                                static_cast<unsigned char>(s.high), 1, 127, 64, 64, 64, 32,
                                0, 0, 0, 0, 0, 0};
  static_assert(layer_low_at == 4 && layer_high_at == 5, "the key range's place in the rest");
  // Fills entry offsets 2 to 17, which puts `s.low` at 4 and `s.high` at 5.
  std::memcpy(e + 2, rest, sizeof rest);
  w_offset += layer_entry_size;
}

void rewind_s1m(run_context& m) {
  if (!io_rewind(m.s1m_fp)) errex(m, 0, "Failed to write s1m header.");
}

void write_s1m_end(run_context& m) {
  long position = io_position(m.s1m_fp);
  if (position == -1) errex(m, 0, "Failed to get file position.");
  // The header is 69766 bytes, which leaves 6 past a block. With 2000 bytes of data the position
  // is 71766, and 42 zero bytes finish the block.
  if (position % s1m_block == 0) return;
  static const unsigned char zeros[s1m_block] = {};
  write_block(m, zeros, static_cast<std::size_t>(s1m_block - position % s1m_block),
              "Failed to write end of s1m file.");
}
