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

}  // namespace

void write_sf2(const bank& b, const std::string& bank_name, const std::string& path,
               std::FILE* report) {
  // The tables first: every loop's length and tuning follow from the
  // sample's entry alone, so the file's size is known before any point is
  // made, and a file past the format's 4 GiB is refused before it is begun.
  chunk phdr, pbag, pgen, inst, ibag, igen, shdr, pmod, imod;
  std::uint64_t point_at = 0;
  int zone = 0;
  for (std::size_t w = 0; w < b.waves.size(); ++w) {
    const bank_wave& wave = b.waves[w];
    // One preset per wave, 128 to a bank of presets.
    phdr.name(printable(wave.name), 20);
    phdr.u16(static_cast<std::uint32_t>(w % 128));
    phdr.u16(static_cast<std::uint32_t>(w / 128));
    phdr.u16(static_cast<std::uint32_t>(w));
    phdr.u32(0);
    phdr.u32(0);
    phdr.u32(0);
    pbag.u16(static_cast<std::uint32_t>(w));
    pbag.u16(0);
    pgen.u16(gen_instrument);
    pgen.u16(static_cast<std::uint32_t>(w));

    inst.name(printable(wave.name), 20);
    inst.u16(static_cast<std::uint32_t>(zone));
    for (int index : wave.samples) {
      const bank_sample& s = b.samples[static_cast<std::size_t>(index)];
      const loop_shape loop = shape_of_loop(s);
      const rate_and_cents tuning = soundfont_tuning(loop);
      const std::uint32_t length = static_cast<std::uint32_t>(loop.length);

      ibag.u16(static_cast<std::uint32_t>(4 * zone));
      ibag.u16(0);
      igen.u16(gen_key_range);
      igen.u8(static_cast<unsigned>(s.low));
      igen.u8(static_cast<unsigned>(s.high));
      igen.u16(gen_root_key);
      igen.u16(static_cast<std::uint32_t>(s.center));
      igen.u16(gen_sample_modes);
      igen.u16(loop_continuously);
      igen.u16(gen_sample_id);
      igen.u16(static_cast<std::uint32_t>(zone));

      // The loop is [start, end): the point at its end is its first point
      // again, as the format asks.
      const std::uint32_t at = static_cast<std::uint32_t>(point_at);
      shdr.name(printable(s.name), 20);
      shdr.u32(at);
      shdr.u32(at + guard + length + guard);
      shdr.u32(at + guard);
      shdr.u32(at + guard + length);
      shdr.u32(tuning.rate);
      shdr.u8(static_cast<unsigned>(s.center));
      shdr.u8(static_cast<unsigned char>(static_cast<signed char>(tuning.cents)));
      shdr.u16(0);
      shdr.u16(1);  // a mono sample
      point_at += guard + length + guard + zero_points_after;
      ++zone;
    }
  }
  // The terminal records.
  phdr.name("EOP", 20);
  phdr.u16(0);
  phdr.u16(0);
  phdr.u16(static_cast<std::uint32_t>(b.waves.size()));
  phdr.u32(0);
  phdr.u32(0);
  phdr.u32(0);
  pbag.u16(static_cast<std::uint32_t>(b.waves.size()));
  pbag.u16(0);
  for (int i = 0; i < 10; ++i) pmod.u8(0);
  pgen.u32(0);
  inst.name("EOI", 20);
  inst.u16(static_cast<std::uint32_t>(zone));
  ibag.u16(static_cast<std::uint32_t>(4 * zone));
  ibag.u16(0);
  for (int i = 0; i < 10; ++i) imod.u8(0);
  igen.u32(0);
  shdr.name("EOS", 20);
  for (int i = 0; i < 26; ++i) shdr.u8(0);

  chunk version;
  version.u16(2);
  version.u16(1);
  const std::vector<unsigned char> info =
      list("INFO", {wrap("ifil", version.bytes()), wrap("isng", zstring("Generic")),
                    wrap("INAM", zstring(printable(bank_name))),
                    wrap("ISFT", zstring("kalvox-bank"))});
  const std::vector<unsigned char> pdta = list(
      "pdta", {wrap("phdr", phdr.bytes()), wrap("pbag", pbag.bytes()), wrap("pmod", pmod.bytes()),
               wrap("pgen", pgen.bytes()), wrap("inst", inst.bytes()), wrap("ibag", ibag.bytes()),
               wrap("imod", imod.bytes()), wrap("igen", igen.bytes()), wrap("shdr", shdr.bytes())});
  const std::uint64_t smpl = 2 * point_at;
  const std::uint64_t riff = 4 + info.size() + 12 + 8 + smpl + pdta.size();
  if (riff + 8 > 0xffffffffu)
    throw bank_error("its SoundFont would take " + std::to_string(riff + 8) +
                     " bytes, more than the 4 GiB the format can hold");

  export_file out(b, path);
  chunk head;
  for (char ch : std::string("RIFF")) head.u8(static_cast<unsigned char>(ch));
  head.u32(static_cast<std::uint32_t>(riff));
  for (char ch : std::string("sfbk")) head.u8(static_cast<unsigned char>(ch));
  head.raw(info);
  for (char ch : std::string("LIST")) head.u8(static_cast<unsigned char>(ch));
  head.u32(static_cast<std::uint32_t>(4 + 8 + smpl));
  for (char ch : std::string("sdtasmpl")) head.u8(static_cast<unsigned char>(ch));
  head.u32(static_cast<std::uint32_t>(smpl));
  out.write(head.bytes().data(), head.bytes().size());

  // Each loop with the 8 points before its start and after its end that a
  // player interpolating across the ends reads, then the 46 zero points
  // that close every sample.
  loop_sink sink;
  sink.take = [&](const bank_sample&, const std::vector<std::int16_t>& loop) {
    chunk points;
    const std::size_t length = loop.size();
    for (std::size_t j = 0; j < guard; ++j) points.u16(static_cast<std::uint16_t>(loop[length - guard + j]));
    for (std::int16_t p : loop) points.u16(static_cast<std::uint16_t>(p));
    for (std::size_t j = 0; j < guard; ++j) points.u16(static_cast<std::uint16_t>(loop[j]));
    for (int j = 0; j < zero_points_after; ++j) points.u16(0);
    out.write(points.bytes().data(), points.bytes().size());
  };
  sink.wave_done = [&](const bank_wave& wave, double gain) { report_gain(report, wave, gain); };
  for_each_loop(b, sink);
  out.write(pdta.data(), pdta.size());
  out.commit();
}
