/*
 * Reads a built bank the way a sampler would. A wave's entry is found through its 32-bit
 * big-endian slot in the wave table, which is added to the start of the wave area. Its layer
 * entries follow it directly, and a sample's entry sits at a fixed stride. wave_entries walks the
 * wave area in order and checks each slot against where it finds the entry.
 */
#include "support/bank_view.h"

#include <gtest/gtest.h>

#include "support/run_kalvox.h"

namespace kalvox_test {

std::size_t wave_entry_at(const bank_bytes& bank, int wave) {
  // The slot holds an offset relative to wave_area_at, not an absolute position, and the wave
  // number is used directly as the slot index.
  return wave_area_at + be32(bank, wave_table_at + wave_slot_size * static_cast<std::size_t>(wave));
}

std::size_t layer_entry_at(const bank_bytes& bank, int wave, int layer) {
  // Layers count from 1, so layer 1 sits right after the wave entry, and layer 3 starts two layer
  // entries further on.
  return wave_entry_at(bank, wave) + wave_entry_size +
         layer_entry_size * static_cast<std::size_t>(layer - 1);
}

std::size_t sample_entry_at(int sample) {
  return sample_table_at + sample_entry_size * static_cast<std::size_t>(sample);
}

std::string bytes_at(const bank_bytes& bank, std::size_t at, std::size_t n) {
  // If the range passes the end of the bank, this returns readable text naming the bank's size
  // instead of throwing, so a comparison fails with a message.
  if (at + n > bank.size()) return "(beyond the bank's " + std::to_string(bank.size()) + " bytes)";
  return std::string(bank.begin() + static_cast<std::ptrdiff_t>(at),
                     bank.begin() + static_cast<std::ptrdiff_t>(at + n));
}

std::string name_at(const bank_bytes& bank, std::size_t entry) {
  return bytes_at(bank, entry, name_size);
}

std::string sample_name(const bank_bytes& bank, int sample) {
  return name_at(bank, sample_entry_at(sample) + sample_name_at);
}

std::uint32_t sample_bytes(const bank_bytes& bank, int sample) {
  return be32(bank, size_table_at + size_slot_size * static_cast<std::size_t>(sample));
}

bank_bytes sample_data(const bank_bytes& bank, int sample) {
  std::size_t at = s1m_header_size;
  // A sample's points follow the header and the points of samples 1 to sample-1. For sample 3,
  // that is the header plus the sizes from slots 1 and 2.
  for (int k = 1; k < sample; ++k) at += sample_bytes(bank, k);
  const std::size_t size = sample_bytes(bank, sample);
  // Returns an empty result rather than a partial one when the size slots point past the bank's
  // end.
  if (at + size > bank.size()) return {};
  return bank_bytes(bank.begin() + static_cast<std::ptrdiff_t>(at),
                    bank.begin() + static_cast<std::ptrdiff_t>(at + size));
}

std::vector<wave_entry> wave_entries(const bank_bytes& bank, int count) {
  std::vector<wave_entry> waves;
  std::size_t at = wave_area_at;
  for (int n = 1; n <= count; ++n) {
    // Requires the waves to lie one after another in wave order, each followed by its layers and
    // nothing else.
    EXPECT_EQ(wave_entry_at(bank, n), at) << "wave " << n;
    wave_entry w;
    w.name = name_at(bank, at + wave_name_at);
    w.layers = bank.at(at + wave_layers_at);
    w.category = bank.at(at + wave_category_at);
    at += wave_entry_size;
    for (int l = 0; l < w.layers; ++l, at += layer_entry_size) {
      // The stored sample field is zero-based in its low 14 bits, so a stored 0x4002 gives sample
      // 3.
      w.samples.push_back((be16(bank, at + layer_sample_at) & 0x3FFF) + 1);
      w.keys.push_back({bank.at(at + layer_low_at), bank.at(at + layer_high_at)});
    }
    waves.push_back(w);
  }
  return waves;
}

}  // namespace kalvox_test
