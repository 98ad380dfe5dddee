// The .s1m bank byte by byte: header tables and entries, sample geometry,
// sample data and its normalisation, the zero fill, what passes through from
// the template, and what a run leaves behind when it fails. The larger
// cases compare the whole bank with the model in s1m/bank_model.h.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <ostream>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "s1m/bank_model.h"
#include "support/case_names.h"
#include "support/run_kalvox.h"

using namespace kalvox_test;

namespace bank_layout_test {

// Every run's log, complete or failed, starts with this line; the failing-run test checks that it
// is there before the error line.
const std::string log_head = "Output File:  bank.s1m\n";

// Copies n bytes from offset at into a string, so that 8-byte space-padded names compare as text.
// The caller keeps at + n within b.
std::string text(const std::vector<unsigned char>& b, std::size_t at, std::size_t n) {
  return std::string(b.begin() + static_cast<long>(at), b.begin() + static_cast<long>(at + n));
}

// A template whose every byte is different from its neighbours and from 0.
std::vector<unsigned char> patterned_template() {
  // One byte per header byte, so that a template is as long as the header the run writes over.
  std::vector<unsigned char> t(header_size);
  std::uint32_t x = 12345;
  for (auto& byte : t) {
    // A linear congruential step. Bits 16 to 23 are taken, and the low bit is set so that no byte
    // is 0. A zero in the output then shows that the run wrote it, not the template.
    x = x * 1103515245u + 12345u;
    byte = static_cast<unsigned char>((x >> 16) | 1);
  }
  return t;
}

run_result run_with_template(const std::string& description,
                             const std::vector<unsigned char>& tmpl) {
  temp_dir dir;
  dir.write("desc.txt", description);
  dir.write("init.s1m", tmpl);
  return run_in(dir, {"desc.txt"});
}

// ---------------------------------------------------------------------------

TEST(BankLayout, OneWaveOfOne441HzSample) {
  run_result r = run_description(minimal_bank_description);
  ASSERT_EQ(r.status, 0) << r.log;
  const auto& b = r.bank;
  // 69766 header bytes plus 102 points of 2 bytes give 69970, which rounds up to 547 × 128 =
  // 70016.
  ASSERT_EQ(b.size(), 70016u);

  // The 2-byte area size at 130 is 30: one 12-byte wave entry plus one 18-byte layer entry. The
  // 4-byte slot of wave 1 at 134 holds its offset into the area, 0.
  EXPECT_EQ(b[130], 0);
  EXPECT_EQ(b[131], 30);
  EXPECT_EQ(be32(b, 134), 0u);

  // wave entry
  EXPECT_EQ(text(b, 4230, 8), "Tone1   ");
  EXPECT_EQ(b[4238], 0);
  // Byte 9 of the wave entry is its sample count, and byte 11 the category index (21 for Wv here).
  EXPECT_EQ(b[4239], 1);
  EXPECT_EQ(b[4240], 0);
  EXPECT_EQ(b[4241], 21);

  // layer entry
  const unsigned char layer[18] = {0x40, 0, 0, 0, 69, 69, 1, 127, 64, 64, 64, 32, 0, 0, 0, 0, 0, 0};
  for (int i = 0; i < 18; ++i) EXPECT_EQ(b[4242 + i], layer[i]) << "layer byte " << i;

  // sample entry
  EXPECT_EQ(text(b, 34950, 8), "Tone145 ");
  // Offsets 8 + i within the entry. Byte 13 (index 5) is the tune, 0. Bytes 18 to 20 hold the
  // cycle length 100, byte 21 the centre 69. Bytes 25 to 27 hold the 2 extra points, and bytes 28
  // and 29 the index 0.
  const unsigned char entry[22] = {21, 0, 252, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                   100, 69, 0, 0, 0, 0, 0, 2, 0, 0};
  for (int i = 0; i < 22; ++i) EXPECT_EQ(b[34958 + i], entry[i]) << "entry byte " << 8 + i;
  // Size slot of sample 1: 2 bytes for each of the 100 + 2 points.
  EXPECT_EQ(be32(b, 65670), 204u);

  // Everything else of the blank template stays zero.
  for (std::size_t i = 0; i < header_size; ++i) {
    // The bytes the run owns: area size and wave 1's slot, the wave and layer entries, sample 1's
    // entry and its size slot.
    bool owned = (i >= 130 && i < 138) || (i >= 4230 && i < 4260) || (i >= 34950 && i < 34980) ||
                 (i >= 65670 && i < 65674);
    if (!owned) {
      ASSERT_EQ(b[i], 0) << "header byte " << i;
    }
  }

  // 102 points of one sine cycle of exactly 100 points, full scale.
  std::vector<int> x;
  // Points are 16-bit big-endian two's complement, as the raw bytes below show: 0x7FFF is 32767
  // and 0x8001 is -32767.
  for (int i = 0; i < 102; ++i) x.push_back(sample_point(b, header_size + 2 * i));
  EXPECT_EQ(x[0], 0);
  // A quarter cycle in, the sine peaks at full scale. The trough is -32767, not -32768, so the
  // scale is symmetric.
  EXPECT_EQ(x[25], 32767);
  EXPECT_EQ(b[header_size + 50], 0x7F);
  EXPECT_EQ(b[header_size + 51], 0xFF);
  EXPECT_EQ(x[50], 0);
  EXPECT_EQ(x[75], -32767);
  EXPECT_EQ(b[header_size + 150], 0x80);
  EXPECT_EQ(b[header_size + 151], 0x01);
  // The two points after the cycle repeat points 0 and 1.
  EXPECT_EQ(x[100], x[0]);
  EXPECT_EQ(x[101], x[1]);
  // A tolerance of 1 allows for rounding to whole points.
  for (int i = 0; i < 102; ++i)
    EXPECT_NEAR(x[i], 32767 * std::sin(2 * M_PI * i / 100), 1.0) << "point " << i;

  // 46 zero bytes after the data end at 69970.
  for (std::size_t i = 69970; i < 70016; ++i) EXPECT_EQ(b[i], 0) << "fill byte " << i;

  // The log is the head line and then the totals for 1 wave, 1 sample and 204 data bytes, with
  // nothing else.
  EXPECT_EQ(r.log, log_head + summary(1, 1, 204));
}

// The expected geometry follows p = 44100 / frequency. cycle_len is floor(p) + 1, and tune is 64 -
// round(64 × fraction of p); a tune of 64 becomes 0 with one point less. For centre 69 (440 Hz), p
// = 100.227: cycle 101, and 64 × 0.227 = 14.5 rounds to 15, giving tune 49.
struct geometry_case {
  unsigned center;
  const char* freq;  // the frequency word, or "" for the centre note's
  unsigned cycle_len, tune;
};

// The near-100 frequencies test the rounding edges. 100.005 gives 64 × 0.005 = 0.32, so tune 64,
// folded to 0 and cycle 100. 100.995 gives 63.68, which rounds to 64, so tune 0 while the cycle
// stays 101.
const geometry_case geometry_cases[] = {
    {0, "", 5394, 2},
    {57, "", 201, 35},
    {60, "", 169, 28},
    {69, "", 101, 49},
    {127, "", 4, 31},
    {69, "441", 100, 0},
    {60, "441", 100, 0},                 // the centre stays, the frequency is given
    {69, "440.9779511024449", 100, 0},   // 100.005 points
    {69, "436.65527996435463", 101, 0},  // 100.995 points
    {69, "438.8059701492537", 101, 32},  // 100.5 points
    {69, "22050", 2, 0},
    {69, "2100", 21, 0},
};

// The centre serves as low and high note too. For {69, "441"} the line is "sample 69 69 69 441".
std::string sample_line(const geometry_case& c) {
  std::string n = std::to_string(c.center);
  std::string line = "sample " + n + " " + n + " " + n;
  if (*c.freq) line += std::string(" ") + c.freq;
  return line;
}

TEST(BankLayout, SampleGeometryInEntriesAndSizes) {
  // All cases become samples of a single wave, in table order, each with one harmonic.
  std::string d = "file bank\nvoice Tone Wv\nwave\n";
  for (const geometry_case& c : geometry_cases) d += sample_line(c) + "\nharmonic 1 0\n";
  run_result r = run_description(d);
  ASSERT_EQ(r.status, 0) << r.log;
  std::size_t data = header_size;
  long total = 0;
  for (std::size_t k = 0; k < std::size(geometry_cases); ++k) {
    const geometry_case& c = geometry_cases[k];
    // Sample n's entry is at 34920 + 30n, so case k, sample k + 1, is at 34950 + 30k.
    std::size_t entry = 34950 + 30 * k;
    SCOPED_TRACE(sample_line(c));
    EXPECT_EQ(r.bank.at(entry + 13), c.tune);
    EXPECT_EQ(be24(r.bank, entry + 18), c.cycle_len);
    EXPECT_EQ(r.bank.at(entry + 21), c.center);
    // The 3 bytes at offset 25 hold the 2 extra points beyond the cycle. The 2 bytes at 28 hold
    // the zero-based sample index.
    EXPECT_EQ(be24(r.bank, entry + 25), 2u);
    EXPECT_EQ(be16(r.bank, entry + 28), k);
    EXPECT_EQ(be32(r.bank, 65670 + 4 * k), 2 * (c.cycle_len + 2));
    // The data of this sample start where those of the one before end: a
    // single sine starts at 0.
    EXPECT_EQ(sample_point(r.bank, data), 0);
    // 2 bytes per point, and cycle_len + 2 points per sample.
    data += 2 * (c.cycle_len + 2);
    total += 2 * (c.cycle_len + 2);
  }
  // The file ends at the data end rounded up to a multiple of 128.
  EXPECT_EQ(r.bank.size(), (data + 127) / 128 * 128);
  EXPECT_EQ(r.log, log_head + summary(1, static_cast<int>(std::size(geometry_cases)), total));
}

TEST(BankLayout, ModelOfGeometryAgreesWithTheKnownValues) {
  // Guards the model that the larger layout tests compare with.
  for (const geometry_case& c : geometry_cases) {
    // An empty frequency word becomes 0, which geometry_of takes as "use the centre note".
    double freq = *c.freq ? std::stod(c.freq) : 0;
    geometry g = geometry_of(tone(static_cast<int>(c.center), freq));
    EXPECT_EQ(g.cycle_len, c.cycle_len) << sample_line(c);
    EXPECT_EQ(g.tune, c.tune) << sample_line(c);
  }
}

// Level is in dB relative to full amplitude, and phase is in cycles.
TEST(BankLayout, SampleDataHoldTheWrittenHarmonics) {
  // 441 Hz: one cycle is exactly 100 points, so a transform of the first
  // 100 points recovers each harmonic's amplitude and phase.
  run_result r = run_description(
      "file bank\nvoice Tone Wv\nwave\nsample 69 69 69 441\n"
      "harmonic 1 0\nharmonic 3 -6 0.25\nharmonic 5 -20 0.5\nharmonic 12 -40 0.125\n");
  ASSERT_EQ(r.status, 0) << r.log;
  std::vector<double> x;
  for (int i = 0; i < 102; ++i) x.push_back(sample_point(r.bank, header_size + 2 * i));
  // Bin k of a discrete Fourier transform over one exact cycle, scaled by 2/100 so that a pure
  // sine of amplitude A gives magnitude A.
  auto component = [&](int k) {
    std::complex<double> sum = 0;
    for (int i = 0; i < 100; ++i) sum += x[i] * std::polar(1.0, -2 * M_PI * k * i / 100.0);
    return sum * (2.0 / 100);
  };
  std::complex<double> c1 = component(1);
  struct { int k; double level, phase; } expected[] = {
      {1, 0, 0}, {3, -6, 0.25}, {5, -20, 0.5}, {12, -40, 0.125}};
  for (const auto& h : expected) {
    std::complex<double> c = component(h.k);
    // Amplitudes are compared with the fundamental's, because normalisation changes the absolute
    // scale. For example, -6 dB gives 10^(-6/20) ≈ 0.501.
    EXPECT_NEAR(std::abs(c) / std::abs(c1), std::pow(10.0, h.level / 20), 0.001) << "harmonic " << h.k;
    // sin(a + 2 pi phase): the transform sees phase 2 pi phase - pi/2.
    double want = 2 * M_PI * h.phase - M_PI / 2;
    // std::remainder wraps the difference into [-π, π], so a phase near ±π is not counted as a
    // miss of 2π.
    double diff = std::remainder(std::arg(c) - want, 2 * M_PI);
    EXPECT_NEAR(diff, 0.0, 0.02) << "harmonic " << h.k;
  }
  // Harmonics that were not written must stay below 0.0002 of the fundamental.
  for (int k : {2, 4, 6, 7, 20, 49}) EXPECT_LT(std::abs(component(k)) / std::abs(c1), 0.0002) << k;
  EXPECT_EQ(x[100], x[0]);
  EXPECT_EQ(x[101], x[1]);
  int top = 0;
  // The largest magnitude among all 102 points must be exactly full scale, since each sample
  // without "voice" is scaled by its own peak.
  for (double v : x) top = std::max(top, static_cast<int>(std::fabs(v)));
  EXPECT_EQ(top, 32767);
}

// Two samples whose peaks are exactly 1 and 0.1, both starting at their peak.
struct norm_case {
  const char* what;
  const char* description;
  // Expected big-endian values: point 0, and point 50 half a cycle later, for sample 1, 2, … in
  // file order.
  std::vector<int> point0;  // point 0 of every sample, in order
  std::vector<int> point50;
};

// Gives gtest the case's name when it prints a failing parameter.
void PrintTo(const norm_case& c, std::ostream* os) { *os << c.what; }

// Phase 0.25 makes each sine start at its peak, so point 0 is +peak and point 50 is -peak; phase
// 0.75 flips both. With "voice", each sample is divided by the loudest peak in its voice, so the
// -20 dB one becomes 32767 × 0.1 → 3277. Otherwise each sample is divided by its own peak and
// reaches 32767.
const norm_case norm_cases[] = {
    {"per voice, one wave",
     "voice Tone Wv 0 0 127 voice\nwave\n"
     "sample 69 69 69 441\nharmonic 1 0 0.25\nsample 70 70 70 441\nharmonic 1 -20 0.25\n",
     {32767, 3277},
     {-32767, -3277}},
    {"per voice, across waves",
     "voice Tone Wv 0 0 127 voice\nwave\nsample 69 69 69 441\nharmonic 1 -20 0.25\n"
     "wave\nsample 70 70 70 441\nharmonic 1 0 0.25\n",
     {3277, 32767},
     {-3277, -32767}},
    {"per sample by word",
     "voice Tone Wv 0 0 127 sample\nwave\n"
     "sample 69 69 69 441\nharmonic 1 0 0.25\nsample 70 70 70 441\nharmonic 1 -20 0.25\n",
     {32767, 32767},
     {-32767, -32767}},
    {"per sample without a word",
     "voice Tone Wv\nwave\n"
     "sample 69 69 69 441\nharmonic 1 0 0.25\nsample 70 70 70 441\nharmonic 1 -20 0.25\n",
     {32767, 32767},
     {-32767, -32767}},
    {"the voice maximum starts again with each voice",
     "voice Loud Wv 0 0 127 voice\nwave\nsample 69 69 69 441\nharmonic 1 0 0.25\n"
     "voice Quiet Wv 0 0 127 voice\nwave\nsample 70 70 70 441\nharmonic 1 -20 0.25\n",
     {32767, 32767},
     {-32767, -32767}},
    {"per voice, three samples",
     "voice Tone Wv 0 0 127 voice\nwave\n"
     "sample 69 69 69 441\nharmonic 1 -20 0.25\nsample 70 70 70 441\nharmonic 1 0 0.25\n"
     "sample 71 71 71 441\nharmonic 1 -20 0.75\n",
     {3277, 32767, -3277},
     {-3277, -32767, 3277}},
};

class Normalisation : public ::testing::TestWithParam<norm_case> {};

TEST_P(Normalisation, ScalesEverySampleByItsOwnOrTheVoicePeak) {
  const norm_case& c = GetParam();
  run_result r = run_description(std::string("file bank\n") + c.description);
  ASSERT_EQ(r.status, 0) << r.log;
  for (std::size_t k = 0; k < c.point0.size(); ++k) {
    // Every case uses 441 Hz, so each sample is 102 points, or 204 bytes. Byte offsets 100 and 200
    // are points 50 and 100, and point 100 repeats point 0.
    std::size_t data = header_size + 204 * k;  // every sample is 102 points
    EXPECT_EQ(sample_point(r.bank, data), c.point0[k]) << "sample " << k + 1;
    EXPECT_EQ(sample_point(r.bank, data + 100), c.point50[k]) << "sample " << k + 1;
    EXPECT_EQ(sample_point(r.bank, data + 200), c.point0[k]) << "sample " << k + 1;
  }
}

INSTANTIATE_TEST_SUITE_P(BankLayout, Normalisation, ::testing::ValuesIn(norm_cases),
                         named_by_what());

// Header 69766 bytes, then the data, then zeros to a multiple of 128.
struct fill_case {
  // Samples are separated by ';'.
  const char* samples;  // each followed by "harmonic 1 0"
  std::size_t data_bytes, file_size;
};

// Sizes are 69766 header bytes plus data, rounded up to a multiple of 128. 2100 Hz gives 21 + 2
// points = 46 bytes, ending at 69812, so 69888. 735 Hz gives exactly 60 + 2 points = 124 bytes.
// Centre 1 without a frequency gives p ≈ 5091.3, so 5092 + 2 points. 124 + 204 + 10188 bytes end
// at 80282, rounded up to 80384.
const fill_case fill_cases[] = {
    {"sample 69 69 69 441", 204, 70016},                         // 46 fill bytes
    {"sample 69 69 69 441;sample 100 100 100 2100", 250, 70016},  // ends on 70016: none
    {"sample 69 69 69 2100", 46, 69888},                         // 76 fill bytes
    {"sample 69 69 69 735", 124, 70016},                         // 126 fill bytes
    {"sample 69 69 69 735;sample 69 69 69 441;sample 1 1 1", 124 + 204 + 2 * 5094, 80384},
};

TEST(BankLayout, ZeroFillToAMultipleOf128) {
  for (const fill_case& c : fill_cases) {
    SCOPED_TRACE(c.samples);
    std::string d = "file bank\nvoice Tone Wv\nwave\n";
    std::string s = c.samples;
    // pos <= size lets the piece after the last ';' through. pos = end + 1 then passes the end and
    // stops the loop.
    for (std::size_t pos = 0; pos <= s.size();) {
      std::size_t end = s.find(';', pos);
      if (end == std::string::npos) end = s.size();
      d += s.substr(pos, end - pos) + "\nharmonic 1 0\n";
      pos = end + 1;
    }
    // The patterned template has no zero bytes, so every zero checked in the fill comes from the
    // run.
    run_result r = run_with_template(d, patterned_template());
    ASSERT_EQ(r.status, 0) << r.log;
    EXPECT_EQ(r.bank.size(), c.file_size);
    std::size_t data_end = header_size + c.data_bytes;
    ASSERT_LE(data_end, r.bank.size());
    for (std::size_t i = data_end; i < r.bank.size(); ++i) ASSERT_EQ(r.bank[i], 0) << "byte " << i;
    // The byte count is right-aligned in 8 columns, so 204 follows "Sample Bytes:" and two spaces
    // plus 5 spaces of padding.
    EXPECT_NE(r.log.find("Sample Bytes:  " + std::string(8 - std::to_string(c.data_bytes).size(), ' ') +
                         std::to_string(c.data_bytes) + " .\n"),
              std::string::npos)
        << r.log;
  }
}

TEST(BankLayout, FinalHeaderCarriesTheAreaSizeAndEveryEntry) {
  // Two waves of 3 and 2 samples, in a patterned template: the size field
  // and the entries replace the template's bytes, and the header is written
  // once at the start of the file (the length is header + data + fill).
  std::vector<m_voice> voices = {
      {"Organ", "Or", 3, "", {{tone(48), tone(60), tone(72)}, {tone(50, 441), tone(52)}}}};
  std::vector<unsigned char> tmpl = patterned_template();
  run_result r = run_with_template(describe(voices), tmpl);
  ASSERT_EQ(r.status, 0) << r.log;
  // 12 bytes per wave entry and 18 per layer entry: 2 waves of 5 samples in all take 114 bytes.
  EXPECT_EQ(be16(r.bank, 130), 12u + 3 * 18 + 12 + 2 * 18);
  EXPECT_EQ(be32(r.bank, 134), 0u);
  // Wave 2 starts after wave 1's entry and its 3 layer entries, at offset 66 in the area.
  EXPECT_EQ(be32(r.bank, 138), 12u + 18 * 3);
  // The area size is 2 bytes at 130, so bytes 132 and 133 keep the template.
  EXPECT_EQ(r.bank[132], tmpl[132]);
  EXPECT_EQ(r.bank[133], tmpl[133]);
  EXPECT_EQ(r.bank[142], tmpl[142]);  // slot of wave 3, unused
  EXPECT_EQ(compare_bank(r.bank, expect_bank(voices, tmpl)), "");
}

TEST(BankLayout, TemplateBytesKeptWhereverTheRunWritesNothing) {
  std::vector<m_voice> voices = {
      {"Piano", "Pf", 1, "", {{tone(40), tone(64, 0, {{1, 0, 0}, {2, -6, 0.5}})}, {tone(80)}}},
      {"Bass", "Ba", 5, "voice", {{tone(28, 55), tone(33, 0, {{1, -10, 0}, {3, -3, 0.3}})}}},
  };
  std::vector<unsigned char> tmpl = patterned_template();
  run_result r = run_with_template(describe(voices), tmpl);
  ASSERT_EQ(r.status, 0) << r.log;
  EXPECT_EQ(compare_bank(r.bank, expect_bank(voices, tmpl)), "");
  // Spot checks beyond the model: the area after the last layer entry, the
  // next sample entry and size slot are the template's.
  std::size_t area_end = 4230 + be16(r.bank, 130);
  for (std::size_t i = area_end; i < area_end + 30; ++i) EXPECT_EQ(r.bank[i], tmpl[i]) << i;
  // These voices have 5 samples. Entry 6 (at 34920 + 30 × 6) and size slot 6 (at 65666 + 4 × 6)
  // are never written.
  for (std::size_t i = 34920 + 30 * 6; i < 34920 + 30 * 7; ++i) EXPECT_EQ(r.bank[i], tmpl[i]) << i;
  for (std::size_t i = 65666 + 4 * 6; i < 65666 + 4 * 7; ++i) EXPECT_EQ(r.bank[i], tmpl[i]) << i;
  // Bytes 0 and 129 are outside every table the run writes.
  EXPECT_EQ(r.bank[0], tmpl[0]);
  EXPECT_EQ(r.bank[129], tmpl[129]);
}

TEST(BankLayout, ShortTemplateIsFilledWithZeros) {
  std::vector<unsigned char> tmpl = patterned_template();
  // The model pads the shortened template with zeros up to the header size, so every header byte
  // past 1000 is expected to be 0.
  tmpl.resize(1000);
  std::vector<m_voice> voices = {{"Tone", "Wv", 21, "", {{tone(69, 441)}}}};
  run_result r = run_with_template(describe(voices), tmpl);
  ASSERT_EQ(r.status, 0) << r.log;
  EXPECT_EQ(compare_bank(r.bank, expect_bank(voices, tmpl)), "");
}

// 1024 samples in eight voices of four waves: the first wave has 128
// samples, the second one, and the rest share what is left.
std::vector<m_voice> full_bank() {
  const char* names[] = {"Alphabet", "ab", "Cello", "Drums", "Ensemble", "Fx", "Glass", "Harpsi"};
  const char* cats[] = {"--", "Pf", "St", "Dr", "En", "Fx", "Sq", "Wv"};
  const int cat_index[] = {0, 1, 6, 17, 7, 13, 22, 21};
  const char* norms[] = {"", "voice", "sample", "voice", "", "voice", "", "voice"};
  // 128 + 1 + 29 × 30 + 25 = 1024 samples over 32 waves, four per voice in order.
  std::vector<int> counts = {128, 1};
  for (int i = 0; i < 29; ++i) counts.push_back(30);
  counts.push_back(25);
  std::vector<m_voice> voices;
  int n = 0;
  for (int v = 0; v < 8; ++v) {
    m_voice voice{names[v], cats[v], cat_index[v], norms[v], {}};
    for (int w = 0; w < 4; ++w) {
      std::vector<m_sample> wave;
      for (int s = 0; s < counts[v * 4 + w]; ++s, ++n) {
        // Centres spread over 0 to 110. Low never goes below 0, and high is at most centre + 3.
        int centre = (n * 37) % 111;
        m_sample smp{centre, std::max(0, centre - n % 3), centre + n % 4, 0, {}};
        // For n = 3, 10, 17, … the sample gets an explicit frequency of 100 + n Hz.
        if (n % 7 == 3) smp.freq = 100 + n;  // some explicit frequencies
        // The fundamental's level steps 0, -3, …, -12 dB and its phase steps in eighths. Odd n add
        // harmonic 2, and n divisible by 3 add harmonic 3.
        smp.harmonics.push_back({1, -(n % 5) * 3.0, (n % 8) / 8.0});
        if (n % 2) smp.harmonics.push_back({2, -6, 0.1});
        if (n % 3 == 0) smp.harmonics.push_back({3, -(n % 40) * 1.0, 0.7});
        wave.push_back(smp);
      }
      voice.waves.push_back(wave);
    }
    voices.push_back(voice);
  }
  return voices;
}

TEST(BankLayout, FullBankOf1024SamplesPointsAtTheRightBytes) {
  std::vector<m_voice> voices = full_bank();
  std::vector<unsigned char> tmpl = patterned_template();
  run_result r = run_with_template(describe(voices), tmpl);
  ASSERT_EQ(r.status, 0) << r.log;
  expected_bank e = expect_bank(voices, tmpl);
  ASSERT_EQ(e.samples, 1024);
  ASSERT_EQ(e.waves, 32);
  EXPECT_EQ(r.log, log_head + summary(32, 1024, e.data_bytes));
  EXPECT_EQ(compare_bank(r.bank, e), "");
  // The ends of the tables.
  EXPECT_EQ(be16(r.bank, 130), 32u * 12 + 1024 * 18);
  std::size_t last_layer = 4230 + be16(r.bank, 130) - 18;
  // The last layer holds index 1023 = 0x3FF. Its high bits go into the flag byte as 0x40 | 0x03 =
  // 0x43, and the low byte is 0xFF.
  EXPECT_EQ(r.bank[last_layer], 0x43);
  EXPECT_EQ(r.bank[last_layer + 1], 0xFF);
  // Entry 1024 is at 34920 + 30 × 1024 = 65640, and its size slot at 65666 + 4 × 1024 = 69762.
  EXPECT_EQ(be16(r.bank, 65640 + 28), 1023u);
  EXPECT_EQ(be32(r.bank, 69762), 2u * (be24(r.bank, 65640 + 18) + 2));
  // Byte 9 of an entry found through a wave slot is its sample count: 128 for wave 1, 1 for wave
  // 2.
  EXPECT_EQ(r.bank[4230 + be32(r.bank, 134) + 9], 128);
  EXPECT_EQ(r.bank[4230 + be32(r.bank, 138) + 9], 1);
  // Wave 2 follows wave 1's entry and 128 layers. Wave 3 follows wave 2's entry and its one layer.
  EXPECT_EQ(be32(r.bank, 138), 12u + 128 * 18);
  EXPECT_EQ(be32(r.bank, 142), 12u + 128 * 18 + 12 + 18);
  // The slots of waves 33 and later keep the template.
  for (std::size_t i = 130 + 4 * 33; i < 4230; ++i) ASSERT_EQ(r.bank[i], tmpl[i]) << i;
  // Walking the size table finds every sample's data: each starts where the
  // sum of the sizes before it ends, and begins with the sample's point 0.
  std::size_t at = header_size;
  // Size slot n is at 65666 + 4n, so slot n gives the length of sample n and moves at to sample n
  // + 1.
  for (int n = 1; n <= 1024; ++n) {
    ASSERT_NEAR(sample_point(r.bank, at), e.points[n - 1][0], 1) << "sample " << n;
    at += be32(r.bank, 65666 + 4 * n);
  }
  EXPECT_EQ(at, header_size + static_cast<std::size_t>(e.data_bytes));
}

// ---------------------------------------------------------------------------
// Runs as a whole: allocation counts, failures and the summary.

struct count_case {
  const char* what;
  const char* body;
  // For "several voices": 3 waves, 4 samples, 1 + 2 + 1 + 2 harmonics and 4 data arrays, 17 in
  // all.
  int expected;  // waves + samples + harmonics + one data array per sample
};

const count_case count_cases[] = {
    {"one of each", "voice A Wv\nwave\nsample 69 69 69\nharmonic 1 0\n", 1 + 1 + 1 + 1},
    {"several harmonics",
     "voice A Wv\nwave\nsample 69 69 69\nharmonic 1 0\nharmonic 2 0\nharmonic 3 0\n",
     1 + 1 + 3 + 1},
    {"several voices",
     "voice A Wv\nwave\nsample 69 69 69\nharmonic 1 0\nsample 70 70 70\nharmonic 1 0\nharmonic 5 0\n"
     "wave\nsample 71 71 71\nharmonic 2 0\n"
     "voice B St 0 0 127 voice\nwave\nsample 40 40 40\nharmonic 1 0\nharmonic 2 0\n",
     3 + 4 + 6 + 4},
};

TEST(BankRun, DebugCountsEveryAllocationAndRelease) {
  for (const count_case& c : count_cases) {
    SCOPED_TRACE(c.what);
    run_result r = run_description(std::string("file bank\noption debug\n") + c.body);
    ASSERT_EQ(r.status, 0) << r.log;
    char counts[120];
    // Both counts are 9-digit zero-padded, and a complete run must free exactly as many blocks as
    // it allocated.
    std::snprintf(counts, sizeof counts, "Calls to malloc:  %09d .\nCalls to free  :  %09d .\n",
                  c.expected, c.expected);
    std::size_t pos = r.log.find("Calls to malloc:");
    ASSERT_NE(pos, std::string::npos) << r.log;
    std::string tail = r.log.substr(pos);
    EXPECT_EQ(tail.substr(0, std::strlen(counts)), counts);
    // The totals must start immediately after the two count lines.
    EXPECT_EQ(tail.find("Waves:"), std::strlen(counts)) << "the totals follow the counts";
  }
}

TEST(BankRun, DebugCountsForAFullBank) {
  std::vector<m_voice> voices = full_bank();
  int count = 0;
  for (const m_voice& v : voices)
    for (const auto& w : v.waves) {
      ++count;
      // Per sample: the sample itself, its data array and one allocation per harmonic.
      for (const m_sample& s : w) count += 2 + static_cast<int>(s.harmonics.size());
    }
  // describe puts the option line directly after "file bank".
  run_result r = run_description(describe(voices, "option debug\n"));
  ASSERT_EQ(r.status, 0) << r.log;
  char counts[120];
  std::snprintf(counts, sizeof counts, "Calls to malloc:  %09d .\nCalls to free  :  %09d .\n", count,
                count);
  EXPECT_NE(r.log.find(counts), std::string::npos) << r.log.substr(0, 400);
}

// Runs that fail once the bank is under way, or before.
struct failing_case {
  const char* what;
  std::string description;
  bool with_template;
  std::string last_log_line;
};

std::vector<failing_case> failing_cases() {
  // Two voices of 4 waves × 128 samples fill all 1024 sample entries, so the first sample of voice
  // More must fail.
  std::string full;  // 1024 samples, then one more
  full += "file bank\n";
  for (int v = 0; v < 2; ++v) {
    full += "voice Full" + std::to_string(v) + " Wv\n";
    for (int w = 0; w < 4; ++w) {
      full += "wave\n";
      for (int s = 0; s < 128; ++s) full += "sample 69 69 69\nharmonic 1 0\n";
    }
  }
  full += "voice More Wv\nwave\nsample 69 69 69\nharmonic 1 0\n";
  int full_lines = 1 + 2 * (1 + 4 * (1 + 128 * 2)) + 3;
  return {
      {"error in the first voice",
       "file bank\nvoice Tone Wv\nwave\nsample 69 69 69 441\nharmonic 1 2\n", true,
       "Error (line 5):  Level must be between -90.0 and 0.0 (dba).\n"},
      {"error after a voice has been written",
       "file bank\nvoice One Wv\nwave\nsample 69 69 69 441\nharmonic 1 0\n"
       "voice Two Wv\nwave\nsample 69 69 69 441\nharmonic 1 0\nharmonic 1 0\n",
       true, "Error (line 10):  Number must > 0 and increasing.\n"},
      {"end of file inside the last voice",
       "file bank\nvoice One Wv\nwave\nsample 69 69 69 441\nharmonic 1 0\nvoice Two Wv\nwave\n",
       true, "Error (line 7):  End of file while looking for sample.\n"},
      {"one sample too many", full, true,
       "Error (line " + std::to_string(full_lines) + "):  Too many samples in file.\n"},
      {"no template", minimal_bank_description, false, "Error:  Cannot open init.s1m for reading.\n"},
  };
}

// The earlier bank has a byte pattern of its own and a length different from any bank these runs
// produce, so a partial write or truncation shows.
TEST(BankRun, FailedRunLeavesAnEarlierBankUntouched) {
  std::vector<unsigned char> earlier(70144);
  for (std::size_t i = 0; i < earlier.size(); ++i) earlier[i] = static_cast<unsigned char>(i * 13 + 5);
  for (const failing_case& c : failing_cases()) {
    for (bool had_bank : {true, false}) {
      SCOPED_TRACE(std::string(c.what) + (had_bank ? ", earlier bank" : ", no earlier bank"));
      temp_dir dir;
      dir.write("desc.txt", c.description);
      std::vector<std::string> expected_files = {"bank.log", "desc.txt"};
      if (had_bank) {
        dir.write("bank.s1m", earlier);
        expected_files = {"bank.log", "bank.s1m", "desc.txt"};
      }
      if (c.with_template) {
        dir.write("init.s1m", std::vector<unsigned char>(header_size, 0));
        expected_files.push_back("init.s1m");
      }
      // EXPECT_EQ compares the vectors in order, so the expected names are sorted.
      std::sort(expected_files.begin(), expected_files.end());
      run_result r = run_in(dir, {"desc.txt"});
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.stdout_text, "");
      // Only the log may be added: no partial bank and no other file is left in the directory.
      EXPECT_EQ(r.files, expected_files);
      EXPECT_EQ(r.bank_exists, had_bank);
      if (had_bank) {
        EXPECT_TRUE(r.bank == earlier) << "the earlier bank changed";
      }
      ASSERT_GE(r.log.size(), c.last_log_line.size());
      EXPECT_EQ(r.log.substr(0, log_head.size()), log_head);
      // The run must stop on its error, so the error is the log's last line.
      EXPECT_EQ(r.log.substr(r.log.size() - c.last_log_line.size()), c.last_log_line);
    }
  }
}

TEST(BankRun, CompleteRunReplacesALongerEarlierBank) {
  temp_dir dir;
  write_description_and_template(dir, minimal_bank_description);
  // 100000 bytes of 0xAA: the new bank must truncate the file, not only overwrite its start.
  dir.write("bank.s1m", std::vector<unsigned char>(100000, 0xAA));
  run_result r = run_in(dir, {"desc.txt"});
  ASSERT_EQ(r.status, 0) << r.log;
  EXPECT_EQ(r.bank.size(), 70016u);
  EXPECT_EQ(r.bank[0], 0);
  EXPECT_EQ(r.files, (std::vector<std::string>{"bank.log", "bank.s1m", "desc.txt", "init.s1m"}));
}

TEST(BankRun, SummaryCountsEveryVoice) {
  // 441 Hz: 204 bytes; centre 60: 342 bytes; centre 0: 10792 bytes.
  run_result r = run_description(
      "file bank\n"
      "voice One Pf\nwave\nsample 69 69 69 441\nharmonic 1 0\nsample 60 60 60\nharmonic 1 0\n"
      "wave\nsample 0 0 0\nharmonic 1 0\n"
      "voice Two St\nwave\nsample 60 60 60\nharmonic 1 0\n"
      "voice Three Br\nwave\nsample 69 69 69 441\nharmonic 1 0\nwave\nsample 69 69 69 441\n"
      "harmonic 1 0\nwave\nsample 0 0 0\nharmonic 2 0\nsample 60 60 60\nharmonic 1 0\n");
  ASSERT_EQ(r.status, 0) << r.log;
  // 441 Hz gives 100 + 2 points, 204 bytes. Centre 60 (≈261.6 Hz) gives p ≈ 168.6, so 169 + 2
  // points, 342 bytes. Centre 0 gives 5394 + 2 points, 10792 bytes.
  long bytes = 204 + 342 + 10792 + 342 + 204 + 204 + 10792 + 342;
  EXPECT_EQ(r.log,
            "Output File:  bank.s1m\n"
            "Waves:                6 .\n"
            "Samples:              8 .\n"
            "Sample Bytes:     " + std::to_string(bytes) + " .\n");
  EXPECT_EQ(r.bank.size(), (header_size + bytes + 127) / 128 * 128);
  // The second voice's wave is wave 3, its sample number 4.
  EXPECT_EQ(text(r.bank, 4230 + be32(r.bank, 142), 8), "Two1    ");
  // Sample 4's entry is at 34920 + 30 × 4. Centre 60 is 0x3c, appended in lowercase.
  EXPECT_EQ(text(r.bank, 34920 + 30 * 4, 8), "Two13c  ");
}

}  // namespace bank_layout_test
