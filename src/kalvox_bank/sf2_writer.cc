#include "kalvox_bank/sf2_writer.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "kalvox_bank/bank_reader.h"
#include "kalvox_bank/cycle_loop.h"
#include "kalvox_bank/export_file.h"
#include "kalvox_bank/wave_loops.h"
#include "core/byte_order.h"

// The file is RIFF 'sfbk' with three lists: INFO (version and names), sdta
// (the 16-bit points of every sample, each followed by 46 zero points) and
// pdta (presets, instruments and sample headers, each table closed by a
// terminal record). Every integer is little-endian.

namespace {

// Points of a sample's loop repeated before and after it, so that a
// player interpolating across the loop's ends reads the loop's own points.
constexpr std::size_t guard = 8;
constexpr int zero_points_after = 46;

// Generator numbers.
constexpr int gen_instrument = 41;
constexpr int gen_key_range = 43;
constexpr int gen_sample_id = 53;
constexpr int gen_sample_modes = 54;
constexpr int gen_root_key = 58;
constexpr int loop_continuously = 1;

class chunk {
 public:
  void u8(unsigned v) { bytes_.push_back(static_cast<unsigned char>(v)); }
  void u16(std::uint32_t v) {
    unsigned char b[2];
    put_le16(b, v);
    bytes_.insert(bytes_.end(), b, b + 2);
  }
  void u32(std::uint32_t v) {
    unsigned char b[4];
    put_le32(b, v);
    bytes_.insert(bytes_.end(), b, b + 4);
  }
  // A name in a fixed field, zero-padded.
  void name(const std::string& s, std::size_t width) {
    for (std::size_t i = 0; i < width; ++i) u8(i < s.size() && i + 1 < width ? s[i] : 0);
  }
  void raw(const std::vector<unsigned char>& b) { bytes_.insert(bytes_.end(), b.begin(), b.end()); }
  const std::vector<unsigned char>& bytes() const { return bytes_; }

 private:
  std::vector<unsigned char> bytes_;
};

// A chunk with its id and size, padded to an even length.
std::vector<unsigned char> wrap(const char* id, const std::vector<unsigned char>& body) {
  chunk c;
  for (int i = 0; i < 4; ++i) c.u8(static_cast<unsigned char>(id[i]));
  c.u32(static_cast<std::uint32_t>(body.size()));
  c.raw(body);
  if (body.size() % 2 != 0) c.u8(0);
  return c.bytes();
}

std::vector<unsigned char> list(const char* type,
                                const std::vector<std::vector<unsigned char>>& parts) {
  chunk body;
  for (int i = 0; i < 4; ++i) body.u8(static_cast<unsigned char>(type[i]));
  for (const auto& p : parts) body.raw(p);
  return wrap("LIST", body.bytes());
}

std::vector<unsigned char> zstring(const std::string& s) {
  std::vector<unsigned char> b(s.begin(), s.end());
  b.push_back(0);
  if (b.size() % 2 != 0) b.push_back(0);
  return b;
}

std::string printable(const std::string& name) {
  std::string out = name;
  for (char& ch : out)
    if (static_cast<unsigned char>(ch) < 0x20 || static_cast<unsigned char>(ch) > 0x7e) ch = '_';
  return out;
}

// The nine tables of pdta, filled one record at a time. Every record type
// has one writer, used for the wave's records and the table's terminal
// record alike.
struct sf2_tables {
  chunk phdr, pbag, pmod, pgen, inst, ibag, imod, igen, shdr;
};

constexpr std::size_t name_width = 20;

void preset_header(chunk& c, const std::string& name, int preset, int preset_bank, int bag) {
  c.name(name, name_width);
  c.u16(static_cast<std::uint32_t>(preset));
  c.u16(static_cast<std::uint32_t>(preset_bank));
  c.u16(static_cast<std::uint32_t>(bag));
  c.u32(0);  // library, genre and morphology: unused
  c.u32(0);
  c.u32(0);
}

void instrument(chunk& c, const std::string& name, int bag) {
  c.name(name, name_width);
  c.u16(static_cast<std::uint32_t>(bag));
}

// A zone: where its generators and modulators begin.
void bag(chunk& c, int generator, int modulator) {
  c.u16(static_cast<std::uint32_t>(generator));
  c.u16(static_cast<std::uint32_t>(modulator));
}

void generator(chunk& c, int number, int amount) {
  c.u16(static_cast<std::uint32_t>(number));
  c.u16(static_cast<std::uint32_t>(amount));
}

void key_range(chunk& c, int low, int high) {
  c.u16(gen_key_range);
  c.u8(static_cast<unsigned>(low));
  c.u8(static_cast<unsigned>(high));
}

// A modulator table holds only its terminal record: ten zero bytes.
void no_modulator(chunk& c) {
  for (int i = 0; i < 10; ++i) c.u8(0);
}

struct sample_header_fields {
  std::uint32_t start = 0, end = 0, loop_start = 0, loop_end = 0, rate = 0;
  int root = 0, cents = 0, type = 0;
};

void sample_header(chunk& c, const std::string& name, const sample_header_fields& f) {
  c.name(name, name_width);
  c.u32(f.start);
  c.u32(f.end);
  c.u32(f.loop_start);
  c.u32(f.loop_end);
  c.u32(f.rate);
  c.u8(static_cast<unsigned>(f.root));
  c.u8(static_cast<unsigned char>(static_cast<signed char>(f.cents)));
  c.u16(0);  // no linked sample
  c.u16(static_cast<std::uint32_t>(f.type));
}

constexpr int mono_sample = 1;

// One preset per wave, 128 to a bank of presets, each playing the
// instrument of the same number.
void add_preset(sf2_tables& t, const bank_wave& wave, int w) {
  preset_header(t.phdr, printable(wave.name), w % 128, w / 128, w);
  bag(t.pbag, w, 0);
  generator(t.pgen, gen_instrument, w);
}

// One instrument zone per sample: its key range, root key and loop; the
// points it plays begin at point_at in sdta, which it moves past them.
void add_zone(sf2_tables& t, const bank_sample& s, int zone, std::uint64_t& point_at) {
  const loop_shape loop = shape_of_loop(s);
  const rate_and_cents tuning = soundfont_tuning(loop);
  const std::uint32_t length = static_cast<std::uint32_t>(loop.length);
  bag(t.ibag, 4 * zone, 0);
  key_range(t.igen, s.low, s.high);
  generator(t.igen, gen_root_key, s.center);
  generator(t.igen, gen_sample_modes, loop_continuously);
  generator(t.igen, gen_sample_id, zone);
  // The loop is [start, end): the point at its end is its first point
  // again, as the format asks.
  const std::uint32_t at = static_cast<std::uint32_t>(point_at);
  sample_header_fields f;
  f.start = at;
  f.end = at + guard + length + guard;
  f.loop_start = at + guard;
  f.loop_end = at + guard + length;
  f.rate = tuning.rate;
  f.root = s.center;
  f.cents = tuning.cents;
  f.type = mono_sample;
  sample_header(t.shdr, printable(s.name), f);
  point_at += guard + length + guard + zero_points_after;
}

// Every table closed by its terminal record, which points one past the
// last record's zones.
void close_tables(sf2_tables& t, int presets, int zones) {
  preset_header(t.phdr, "EOP", 0, 0, presets);
  bag(t.pbag, presets, 0);
  no_modulator(t.pmod);
  generator(t.pgen, 0, 0);
  instrument(t.inst, "EOI", zones);
  bag(t.ibag, 4 * zones, 0);
  no_modulator(t.imod);
  generator(t.igen, 0, 0);
  sample_header(t.shdr, "EOS", sample_header_fields());
}

std::vector<unsigned char> info_list(const std::string& bank_name) {
  chunk version;
  version.u16(2);
  version.u16(1);
  return list("INFO", {wrap("ifil", version.bytes()), wrap("isng", zstring("Generic")),
                       wrap("INAM", zstring(printable(bank_name))),
                       wrap("ISFT", zstring("kalvox-bank"))});
}

std::vector<unsigned char> pdta_list(const sf2_tables& t) {
  return list("pdta", {wrap("phdr", t.phdr.bytes()), wrap("pbag", t.pbag.bytes()),
                       wrap("pmod", t.pmod.bytes()), wrap("pgen", t.pgen.bytes()),
                       wrap("inst", t.inst.bytes()), wrap("ibag", t.ibag.bytes()),
                       wrap("imod", t.imod.bytes()), wrap("igen", t.igen.bytes()),
                       wrap("shdr", t.shdr.bytes())});
}

void four_cc(chunk& c, const char* id) {
  for (int i = 0; i < 4; ++i) c.u8(static_cast<unsigned char>(id[i]));
}

// Everything before the first point: the RIFF header, INFO, and the heads
// of the sdta list and of its smpl chunk of smpl bytes.
std::vector<unsigned char> head_before_points(std::uint64_t riff, const std::vector<unsigned char>& info,
                                              std::uint64_t smpl) {
  chunk head;
  four_cc(head, "RIFF");
  head.u32(static_cast<std::uint32_t>(riff));
  four_cc(head, "sfbk");
  head.raw(info);
  four_cc(head, "LIST");
  head.u32(static_cast<std::uint32_t>(4 + 8 + smpl));
  four_cc(head, "sdta");
  four_cc(head, "smpl");
  head.u32(static_cast<std::uint32_t>(smpl));
  return head.bytes();
}

// A loop with the 8 points before its start and after its end that a
// player interpolating across the ends reads, then the 46 zero points
// that close every sample.
std::vector<unsigned char> loop_points(const std::vector<std::int16_t>& loop) {
  chunk points;
  const std::size_t length = loop.size();
  for (std::size_t j = 0; j < guard; ++j) points.u16(static_cast<std::uint16_t>(loop[length - guard + j]));
  for (std::int16_t p : loop) points.u16(static_cast<std::uint16_t>(p));
  for (std::size_t j = 0; j < guard; ++j) points.u16(static_cast<std::uint16_t>(loop[j]));
  for (int j = 0; j < zero_points_after; ++j) points.u16(0);
  return points.bytes();
}

}  // namespace

void write_sf2(const bank& b, const std::string& bank_name, const std::string& path,
               std::FILE* report) {
  // The tables first: every loop's length and tuning follow from the
  // sample's entry alone, so the file's size is known before any point is
  // made, and a file past the format's 4 GiB is refused before it is begun.
  sf2_tables tables;
  std::uint64_t point_at = 0;
  int zone = 0;
  for (std::size_t w = 0; w < b.waves.size(); ++w) {
    const bank_wave& wave = b.waves[w];
    add_preset(tables, wave, static_cast<int>(w));
    instrument(tables.inst, printable(wave.name), zone);
    for (int index : wave.samples) add_zone(tables, b.samples[static_cast<std::size_t>(index)], zone++, point_at);
  }
  close_tables(tables, static_cast<int>(b.waves.size()), zone);

  const std::vector<unsigned char> info = info_list(bank_name);
  const std::vector<unsigned char> pdta = pdta_list(tables);
  const std::uint64_t smpl = 2 * point_at;
  const std::uint64_t riff = 4 + info.size() + 12 + 8 + smpl + pdta.size();
  if (riff + 8 > 0xffffffffu)
    throw bank_error("its SoundFont would take " + std::to_string(riff + 8) +
                     " bytes, more than the 4 GiB the format can hold");

  export_file out(b, path);
  const std::vector<unsigned char> head = head_before_points(riff, info, smpl);
  out.write(head.data(), head.size());
  loop_sink sink;
  sink.take = [&](const bank_sample&, const std::vector<std::int16_t>& loop) {
    const std::vector<unsigned char> points = loop_points(loop);
    out.write(points.data(), points.size());
  };
  sink.wave_done = [&](const bank_wave& wave, double gain) { report_gain(report, wave, gain); };
  for_each_loop(b, sink);
  out.write(pdta.data(), pdta.size());
  out.commit();
}
