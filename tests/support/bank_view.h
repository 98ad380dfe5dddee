// A made bank read as a sampler reads it: each wave's entry through its
// slot in the wave table, its layers after it, each sample's entry by its
// number. Tests of what a statement sets read the field by its name here.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "s1m/s1m_layout.h"

namespace kalvox_test {

using bank_bytes = std::vector<unsigned char>;

// Offsets of entries, waves, layers and samples counted from 1.
std::size_t wave_entry_at(const bank_bytes& bank, int wave);
std::size_t layer_entry_at(const bank_bytes& bank, int wave, int layer);
std::size_t sample_entry_at(int sample);

// A name's 8 bytes as stored, padding included ("Tone1   ").
std::string name_at(const bank_bytes& bank, std::size_t entry);
// Sample n's name, from its entry.
std::string sample_name(const bank_bytes& bank, int sample);
// Any n bytes as text.
std::string bytes_at(const bank_bytes& bank, std::size_t at, std::size_t n);

// The bytes of one sample's points, as its size slot gives them, and the
// points themselves, found after those of every sample before it.
std::uint32_t sample_bytes(const bank_bytes& bank, int sample);
bank_bytes sample_data(const bank_bytes& bank, int sample);

struct wave_entry {
  std::string name;  // padding included
  int layers = 0;
  int category = 0;
  std::vector<unsigned> samples;          // sample numbers of the layers
  std::vector<std::pair<int, int>> keys;  // low and high key of each layer
};

// The first count waves, walked from the start of the wave area, one entry
// and its layers after another; each wave's slot in the table is checked
// against where its entry is found.
std::vector<wave_entry> wave_entries(const bank_bytes& bank, int count);

}  // namespace kalvox_test
