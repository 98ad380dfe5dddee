// The bank reader against banks that kalvox wrote, and against damaged,
// truncated and foreign files: every one of those refused with one message
// that names what is wrong, never a read outside the file.
#include "kalvox_bank/bank_reader.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/run_kalvox.h"

using namespace kalvox_test;

namespace bank_reader_test {

// A bank of two voices: an explicit wave of two samples and a generated
// wave of three.
const std::string description =
    "file bank\n"
    "voice Organ Or 0 36 84\n"
    "wave\n"
    "sample 48 36 59\nharmonic 1 0\nharmonic 2 -6\n"
    "sample 72 60 84 500\nharmonic 1 0\n"
    "voice Str St 0 60 96\nset\nfilter lowpass 0 -6\nsplit 12\ncondition < 6\n";

// The bank is built once, on the first call, by a static initialised from a lambda; each later
// call returns a copy by value, so a case that damages its bytes never touches the bank another
// case starts from. A failed run is reported only on that first call.
std::vector<unsigned char> a_bank() {
  static std::vector<unsigned char> bytes = [] {
    run_result r = run_description(description);
    EXPECT_EQ(r.status, 0) << r.log;
    return r.bank;
  }();
  return bytes;
}

// Each read gets a fresh folder of its own. The result is "read" when read_bank returns, or else
// the text of the bank_error it threw, so a case compares a single string; exceptions of any other
// type pass through to the test.
std::string read_message(const std::vector<unsigned char>& bytes) {
  temp_dir dir;
  dir.write("bank.s1m", bytes);
  try {
    read_bank(dir.file("bank.s1m"));
    return "read";
  } catch (const bank_error& e) {
    return e.what();
  }
}

// The Organ wave has its two explicit samples, 0 and 1. The Str wave is split every 12 keys from
// 60 to 96, which gives it samples 2 to 5, for 6 in all.
TEST(BankReader, ReadsWhatKalvoxWrote) {
  temp_dir dir;
  dir.write("bank.s1m", a_bank());
  bank b = read_bank(dir.file("bank.s1m"));
  ASSERT_EQ(b.waves.size(), 2u);
  ASSERT_EQ(b.samples.size(), 6u);
  EXPECT_EQ(b.waves[0].name, "Organ1");
  EXPECT_EQ(b.waves[0].category, 3);
  EXPECT_EQ(b.waves[1].name, "Str1");
  EXPECT_EQ(b.waves[1].samples, (std::vector<int>{2, 3, 4, 5}));
  const bank_sample& s = b.samples[1];
  EXPECT_EQ(s.name, "Organ148");
  EXPECT_EQ(s.low, 60);
  EXPECT_EQ(s.high, 84);
  EXPECT_EQ(s.center, 72);
  EXPECT_NEAR(s.frequency(), 500, 500 * (1.0 / 64 / 88.2));
  // A sample's points are its cycle and two more.
  EXPECT_EQ(read_points(b, s).size(), static_cast<std::size_t>(s.cycle_len + 2));
  EXPECT_EQ(b.samples[5].name, "Str160");
  EXPECT_EQ(b.samples[5].low, 96);
  EXPECT_EQ(b.samples[5].high, 96);
  // The data are the bank's own points, read when asked for.
  EXPECT_EQ(read_points(b, b.samples[0])[1], sample_point(a_bank(), header_size + 2));
  // The first sample's data takes cycle_len + 2 points of two bytes each, so the second sample's
  // data begins right after it.
  const std::size_t second = header_size + 2 * static_cast<std::size_t>(b.samples[0].cycle_len + 2);
  EXPECT_EQ(read_points(b, b.samples[1])[0], sample_point(a_bank(), second));
}

// Writes the value high byte first, keeping only its low 16 bits: 40000 is 0x9C40 and goes in as
// 0x9C, 0x40.
void put16(std::vector<unsigned char>& b, std::size_t at, unsigned v) {
  b[at] = static_cast<unsigned char>(v >> 8);
  b[at + 1] = static_cast<unsigned char>(v);
}

TEST(BankReader, DamagedFilesAreRefused) {
  // entry2 is the table entry two entry sizes past the start of the sample table.
  const std::size_t waves = wave_area_at, entry2 = sample_table_at + 2 * sample_entry_size;
  struct {
    const char* what;
    std::function<void(std::vector<unsigned char>&)> damage;
    const char* message;
  } const cases[] = {
      {"empty", [](auto& b) { b.clear(); },
       "not a bank: 0 bytes, fewer than the 69766 of a bank's header"},
      {"shorter than a header", [](auto& b) { b.resize(s1m_header_size - 1); },
       "not a bank: 69765 bytes, fewer than the 69766 of a bank's header"},
      {"truncated in the data", [](auto& b) { b.resize(s1m_header_size + 1000); },
       "truncated: its samples need 71282 bytes, the file has 70766"},
      {"longer than its samples need", [](auto& b) { b.resize(b.size() + 128, 0); },
       "142 bytes after the last sample's data"},
      {"an oversized wave area", [](auto& b) { put16(b, wave_table_at, 40000); },
       "its wave area is 40000 bytes, more than the 30720 it can hold"},
      {"an empty wave area", [](auto& b) { put16(b, wave_table_at, 0); }, "it holds no waves"},
      {"a wave area cut inside the second wave", [](auto& b) { put16(b, wave_table_at, 50); },
       "wave 2 runs past the end of the wave area"},
      {"a wave of no layers", [&](auto& b) { b[waves + wave_layers_at] = 0; },
       "wave 1 has 0 layers (1 to 128)"},
      {"a wave of 200 layers", [&](auto& b) { b[waves + wave_layers_at] = 200; },
       "wave 1 has 200 layers (1 to 128)"},
      {"more layers than the area holds", [&](auto& b) { b[waves + wave_layers_at] = 100; },
       "wave 1 runs past the end of the wave area"},
      {"a table slot that points elsewhere", [](auto& b) { b[wave_table_at + 2 * wave_slot_size + 3] = 7; },
       "wave 2: its table slot says 7, its entry is at 48"},
      {"an unknown category", [&](auto& b) { b[waves + wave_category_at] = 23; },
       "wave 1: unknown category 23"},
      {"a layer entry of another kind", [&](auto& b) { b[waves + wave_entry_size + layer_sample_at] = 0; },
       "wave 1, layer 1 is no layer entry"},
      {"samples out of order", [&](auto& b) { b[waves + wave_entry_size + layer_sample_at + 1] = 1; },
       "wave 1, layer 1 plays sample 2 where sample 1 comes next"},
      {"a key range upside down", [&](auto& b) { b[waves + wave_entry_size + layer_low_at] = 70; },
       "wave 1, layer 1 has the key range 70-59"},
      {"a tune past 63", [&](auto& b) { b[entry2 + sample_tune_at] = 64; }, "sample 2: a tune of 64 (0 to 63)"},
      {"a cycle of no points", [&](auto& b) { b[entry2 + sample_cycle_at] = b[entry2 + sample_cycle_at + 1] = b[entry2 + sample_cycle_at + 2] = 0; },
       "sample 2: a cycle of 0 points"},
      {"a cycle longer than any", [&](auto& b) { b[entry2 + sample_cycle_at] = 0xff; },
       "sample 2: a cycle of 16711769 points"},
      {"a size slot that disagrees", [](auto& b) { b[size_table_at + 2 * size_slot_size + 3] ^= 2; },
       "sample 2: its size slot says 180 bytes, its cycle needs 182"},
      {"an entry numbered as another", [&](auto& b) { b[entry2 + sample_index_at + 1] = 5; },
       "sample 2: its entry is numbered 6"},
  };
  // Each damage is applied to a fresh copy of the bank, so the cases never add up; every message
  // must match exactly, counts included.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<unsigned char> b = a_bank();
    c.damage(b);
    EXPECT_EQ(read_message(b), c.message);
  }
}

TEST(BankReader, ForeignFiles) {
  // Noise as long as a bank: its bytes mean nothing of the kind.
  std::vector<unsigned char> noise(200000);
  std::uint32_t x = 1;
  // A linear congruential generator with a fixed seed, keeping the top byte of each step, makes
  // the same noise on every run.
  for (auto& byte : noise) byte = static_cast<unsigned char>((x = x * 1664525u + 1013904223u) >> 24);
  EXPECT_NE(read_message(noise), "read");
  // Text.
  std::string text(100000, 'k');
  // The bytes read as the second wave's table slot are four 'k' bytes, 0x6B6B6B6B.
  EXPECT_EQ(read_message(std::vector<unsigned char>(text.begin(), text.end())),
            "wave 1: its table slot says 1802201963, its entry is at 0");
  temp_dir dir;
  // A file that does not exist and a path that is a folder must also end in bank_error, not in
  // some other exception.
  EXPECT_THROW(read_bank(dir.file("absent.s1m")), bank_error);
  EXPECT_THROW(read_bank(dir.path()), bank_error);
}

}  // namespace bank_reader_test
