// The bank's limits: 1024 waves, 1024 samples, 4 waves a voice, 128
// samples a wave, and the longest cycle. At each limit a whole bank is
// made; one beyond it is refused with its message at its line.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "driver/hostile_runs.h"
#include "support/bank_view.h"
#include "support/run_kalvox.h"

using namespace kalvox_test;
using namespace std::string_literals;

namespace {

// Explicit waves of the given numbers of samples, four to a voice (V001,
// V002, ...); every sample a 441 Hz tone at its position in the wave.
std::string explicit_waves(const std::vector<int>& wave_sizes) {
  std::string d;
  for (std::size_t w = 0; w < wave_sizes.size(); ++w) {
    if (w % 4 == 0) {
      char name[24];
      std::snprintf(name, sizeof name, "V%03zu", w / 4 + 1);
      d += "voice "s + name + " Wv\n";
    }
    d += "wave\n";
    for (int s = 0; s < wave_sizes[w]; ++s) {
      const std::string note = std::to_string(s);
      d += "sample " + note + " " + note + " " + note + " 441\nharmonic 1 0\n";
    }
  }
  return d;
}

TEST(BankLimits, AThousandAndTwentyFourWavesAndSamples) {
  temp_dir dir;
  run_result r = run_over_earlier_bank(
      dir, "file bank\noption debug\n" + explicit_waves(std::vector<int>(1024, 1)));
  expect_whole_bank(dir, r, 1024, 1024, 1024 * 204);
  ASSERT_EQ(r.bank.size(), bank_size(1024 * 204));
  // The wave/layer area is exactly full.
  EXPECT_EQ(be16(r.bank, wave_table_at), static_cast<unsigned>(wave_area_size));
  EXPECT_EQ(wave_entry_at(r.bank, 1024), wave_area_at + 1023u * (wave_entry_size + layer_entry_size));
  EXPECT_EQ(name_at(r.bank, wave_entry_at(r.bank, 1024)), "V2564   ");
  EXPECT_EQ(be16(r.bank, layer_entry_at(r.bank, 1024, 1)), 0x43FFu);
  EXPECT_EQ(layer_entry_at(r.bank, 1024, 1) + layer_entry_size, static_cast<std::size_t>(wave_area_at + wave_area_size));
  // The last sample entry and size slot, the last bytes of the header.
  EXPECT_EQ(sample_name(r.bank, 1024), "V256400 ");
  EXPECT_EQ(be16(r.bank, sample_entry_at(1024) + sample_index_at), 1023u);
  EXPECT_EQ(sample_bytes(r.bank, 1024), 204u);
  EXPECT_EQ(size_table_at + size_slot_size * 1025, s1m_header_size);
}

TEST(BankLimits, AThousandAndTwentyFourSamplesInEightWaves) {
  temp_dir dir;
  run_result r = run_over_earlier_bank(
      dir, "file bank\noption debug\n" + explicit_waves(std::vector<int>(8, 128)));
  expect_whole_bank(dir, r, 8, 1024, 1024 * 204);
  ASSERT_EQ(r.bank.size(), bank_size(1024 * 204));
  EXPECT_EQ(be16(r.bank, wave_table_at), 8u * wave_entry_size + 1024u * layer_entry_size);
  const std::vector<wave_entry> waves = wave_entries(r.bank, 8);
  EXPECT_EQ(waves[0].layers, 128);
  // The 128th layer of the last wave: sample 1024, keys 127..127.
  EXPECT_EQ(waves[7].samples.back(), 1024u);
  EXPECT_EQ(waves[7].keys.back(), std::make_pair(127, 127));
  EXPECT_EQ(sample_name(r.bank, 1024), "V00247f ");
}

TEST(BankLimits, OneMoreThanTheLimitIsRefused) {
  const std::string head = "file bank\n";
  // 1023 waves of one sample, 1023 samples in eight waves.
  const std::string waves_1023 = head + explicit_waves(std::vector<int>(1023, 1));
  std::vector<int> sizes(8, 128);
  sizes.back() = 127;
  const std::string samples_1023 = head + explicit_waves(sizes);
  const std::string waves_1024 = head + explicit_waves(std::vector<int>(1024, 1));
  const std::string samples_1024 = head + explicit_waves(std::vector<int>(8, 128));
  const std::string one_split = "split 1\ncondition <= 1\n";
  struct {
    const char* what;
    std::string description;
    std::string error;
  } const cases[] = {
      {"the 1025th wave, written", waves_1024 + "voice Last Wv\nwave\n",
       error_line(lines_in(waves_1024) + 2, "Too many waves in file.")},
      {"the 1025th wave, generated",
       waves_1023 + "voice Gen Wv 0 60 60\nset\n" + one_split + one_split,
       "Error (wave Gen1):  Too many waves in file.\n"},
      {"the 1025th sample, written", samples_1024 + "voice Last Wv\nwave\nsample 69 69 69 441\n",
       error_line(lines_in(samples_1024) + 3, "Too many samples in file.")},
      {"the 1025th sample, generated", samples_1023 + "voice Gen Wv 0 60 61\nset\n" + one_split,
       "Error (wave Gen1):  Too many samples in file.\n"},
      {"the 129th sample of a wave",
       head + explicit_waves({128}) + "sample 69 69 69 441\n",
       error_line(lines_in(head + explicit_waves({128})) + 1, "Too many samples in wave.")},
      {"the 5th wave of a voice, written", head + explicit_waves({1, 1, 1, 1}) + "wave\n",
       error_line(lines_in(head + explicit_waves({1, 1, 1, 1})) + 1, "Too many waves in voice.")},
      {"the 5th wave of a voice, generated",
       head + "voice Gen Wv 0 60 60\nset\n" + repeated(one_split, 5),
       "Error (wave Gen4):  Too many waves in voice.\n"},
      {"a written 5th wave after 4 generated ones",
       head + "voice Gen Wv 0 60 60\nset\n" + repeated(one_split, 4) + "wave\n",
       error_line(3 + 2 * 4 + 1, "Too many waves in voice.")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    expect_refused_run(c.description, "", opened + c.error);
  }
}

TEST(BankLimits, FourWavesOfAVoiceAndAHundredAndTwentyEightSamplesOfAWave) {
  temp_dir dir;
  run_result r = run_over_earlier_bank(
      dir, "file bank\noption debug\n" + explicit_waves({128, 1, 1, 1}) +
               "voice Gen Wv 0 60 60\nset\n" + repeated("split 1\ncondition <= 1\n", 4));
  // Gen's four samples at 261.6 Hz: 171 points each.
  expect_whole_bank(dir, r, 8, 135, 131 * 204 + 4 * 342);
  ASSERT_EQ(r.bank.size(), bank_size(131 * 204 + 4 * 342));
  const std::vector<wave_entry> waves = wave_entries(r.bank, 8);
  EXPECT_EQ(waves[0].layers, 128);
  // Gen4 follows 7 waves and their 134 layers.
  EXPECT_EQ(wave_entry_at(r.bank, 8), wave_area_at + 7u * wave_entry_size + 134 * layer_entry_size);
  EXPECT_EQ(waves[7].name, "Gen4    ");
}

// At "option lowfreq 0.01" a sample of 0.01 Hz is one cycle of 4,410,000
// points: the longest a bank can hold.
TEST(BankLimits, TheLongestCycle) {
  temp_dir dir;
  run_result r = run_over_earlier_bank(dir,
                                       "file bank\noption debug\noption lowfreq 0.01\n"
                                       "voice Deep Ba\nwave\nsample 0 0 0 0.01\nharmonic 1 0\n");
  const long bytes = 2L * (4'410'000 + 2);
  expect_whole_bank(dir, r, 1, 1, bytes);
  ASSERT_EQ(r.bank.size(), bank_size(bytes));
  const std::size_t entry = sample_entry_at(1);
  EXPECT_EQ(be24(r.bank, entry + sample_cycle_at), 4'410'000u);
  EXPECT_EQ(r.bank.at(entry + sample_tune_at), 0);  // no fine tune: the period is whole
  EXPECT_EQ(be24(r.bank, entry + sample_extra_points_at), 2u);
  EXPECT_EQ(sample_bytes(r.bank, 1), static_cast<std::uint32_t>(bytes));
  // A quarter of the way round, the sine's peak.
  EXPECT_EQ(sample_point(r.bank, header_size + 2 * 1'102'500), 32767);
}

}  // namespace
