/*
 * Builds the whole SoundFont in memory and then writes it in one piece. One pass over the waves
 * and their samples appends a record to each table chunk and appends each loop's points to a
 * shared point chunk. The indices written rely on each preset having one bag and one generator,
 * and each zone having one bag and four generators. Terminal records close each table before the
 * lists are wrapped.
 */
#include "bank/sf2_writer.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "bank/bank_reader.h"
#include "bank/cycle_loop.h"
#include "output/byte_order.h"

// The file is RIFF 'sfbk' with three lists: INFO (version and names), sdta
// (the 16-bit points of every sample, each followed by 46 zero points) and
// pdta (presets, instruments and sample headers, each table closed by a
// terminal record). Every integer is little-endian.

namespace {

// Points of a sample's loop repeated before and after it, so that a
// player interpolating across the loop's ends reads the loop's own points.
constexpr int guard = 8;
// Zero points after every sample's data in the point chunk: the least the SoundFont 2 format asks
// for.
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
    // The field's last byte is always zero: a name of 20 letters or more in a 20-byte field keeps
    // its first 19.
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
  // The size field keeps the body's own length and only the pad byte is added, so a 5-byte body
  // takes 8 + 6 bytes.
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

}  // namespace

void write_sf2(const bank& b, const std::string& bank_name, const std::string& path) {
  chunk points, phdr, pbag, pgen, inst, ibag, igen, shdr, pmod, imod;
  std::uint32_t point_at = 0;
  int zone = 0;
  for (std::size_t w = 0; w < b.waves.size(); ++w) {
    const bank_wave& wave = b.waves[w];
    // One preset per wave, 128 to a bank of presets.
    phdr.name(wave.name, 20);
    // Preset number, then bank number: the wave at index 130 becomes preset 2 of bank 1.
    phdr.u16(static_cast<std::uint32_t>(w % 128));
    phdr.u16(static_cast<std::uint32_t>(w / 128));
    // The preset's first bag; with one bag per preset, it is the wave's index.
    phdr.u16(static_cast<std::uint32_t>(w));
    phdr.u32(0);
    phdr.u32(0);
    phdr.u32(0);
    // The bag's first generator is again w, with one generator per preset; its first modulator is
    // 0, since there are none.
    pbag.u16(static_cast<std::uint32_t>(w));
    pbag.u16(0);
    pgen.u16(gen_instrument);
    pgen.u16(static_cast<std::uint32_t>(w));

    inst.name(wave.name, 20);
    // The instrument's first bag is the number of zones made so far, since each sample adds one.
    inst.u16(static_cast<std::uint32_t>(zone));
    for (int index : wave.samples) {
      const bank_sample& s = b.samples[static_cast<std::size_t>(index)];
      cycle_loop loop = make_loop(s);
      const int length = static_cast<int>(loop.points.size());
      // The last eight loop points go before the loop; make_loop gives at least 32 points, so the
      // index stays in range.
      for (int j = 0; j < guard; ++j)
        points.u16(static_cast<std::uint16_t>(loop.points[length - guard + j]));
      for (std::int16_t p : loop.points) points.u16(static_cast<std::uint16_t>(p));
      for (int j = 0; j < guard; ++j) points.u16(static_cast<std::uint16_t>(loop.points[j]));
      for (int j = 0; j < zero_points_after; ++j) points.u16(0);

      // Each zone has four generators, so zone 3 begins at generator 12.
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
      // A sample header is written for every zone in the same order, so the zone number is its
      // sample's index.
      igen.u16(static_cast<std::uint32_t>(zone));

      shdr.name(s.name, 20);
      shdr.u32(point_at);
      // With the sample at 0 and a 40-point loop, end, loop start and loop end are 56, 8 and 48,
      // so only the points between the guards loop.
      shdr.u32(point_at + guard + length + guard);
      shdr.u32(point_at + guard);
      shdr.u32(point_at + guard + length);
      shdr.u32(44100);
      shdr.u8(static_cast<unsigned>(s.center));
      // The loop sounds sharp of the sample's frequency: tuned down.
      shdr.u8(static_cast<unsigned char>(static_cast<signed char>(-std::lround(loop.sharp_cents))));
      shdr.u16(0);
      shdr.u16(1);  // a mono sample
      // The next sample begins after both guards and the zeros: a 40-point loop moves it 102
      // points on.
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
  // Zeros fill the rest of the 46-byte header record after its 20-byte name.
  for (int i = 0; i < 26; ++i) shdr.u8(0);

  chunk version;
  version.u16(2);
  version.u16(1);
  std::vector<unsigned char> info =
      list("INFO", {wrap("ifil", version.bytes()), wrap("isng", zstring("Generic")),
                    wrap("INAM", zstring(bank_name)), wrap("ISFT", zstring("kalvox-bank"))});
  std::vector<unsigned char> sdta = list("sdta", {wrap("smpl", points.bytes())});
  std::vector<unsigned char> pdta = list(
      "pdta", {wrap("phdr", phdr.bytes()), wrap("pbag", pbag.bytes()), wrap("pmod", pmod.bytes()),
               wrap("pgen", pgen.bytes()), wrap("inst", inst.bytes()), wrap("ibag", ibag.bytes()),
               wrap("imod", imod.bytes()), wrap("igen", igen.bytes()), wrap("shdr", shdr.bytes())});
  chunk body;
  for (char c : std::string("sfbk")) body.u8(static_cast<unsigned char>(c));
  body.raw(info);
  body.raw(sdta);
  body.raw(pdta);
  std::vector<unsigned char> file = wrap("RIFF", body.bytes());

  // Written with one fwrite only after the whole file is built; a failed write and a failed close
  // both report as cannot write.
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) throw bank_error("cannot create " + path);
  bool written = std::fwrite(file.data(), file.size(), 1, f) == 1;
  if (std::fclose(f) != 0 || !written) throw bank_error("cannot write " + path);
}
