// Where every field of a .s1m bank lies. The bank is a 69,766-byte header,
// then the 16-bit points of every sample in sample order, big-endian, then
// zeros to a whole block. Numbers of waves and samples count from 1; a
// table's entry for number n lies at its start plus n entries.
#pragma once

constexpr int s1m_header_size = 69766;
constexpr int s1m_block = 128;  // the file ends on a multiple of it

constexpr int most_waves = 1024;
constexpr int most_samples = 1024;
constexpr int most_layers = 128;  // in one wave

// The wave table: the bytes of the wave area in use (2 bytes), then one
// 4-byte slot per wave, the offset of its entry in the wave area.
constexpr int wave_table_at = 130;
constexpr int wave_slot_size = 4;

// The wave area: each wave's entry, followed by the entries of its layers.
constexpr int wave_area_at = 4230;
constexpr int wave_entry_size = 12;
constexpr int layer_entry_size = 18;
constexpr int wave_area_size = most_waves * wave_entry_size + most_samples * layer_entry_size;

// A wave entry's fields: its name, padded with spaces, its number of
// layers and its category.
constexpr int wave_name_at = 0;
constexpr int wave_layers_at = 9;
constexpr int wave_category_at = 11;

// A layer entry's fields: the sample it plays (its number less one, in 14
// bits under the flag 0x40 of the first byte), and its key range.
constexpr int layer_sample_at = 0;
constexpr int layer_flag = 0x40;
constexpr int layer_low_at = 4;
constexpr int layer_high_at = 5;

// The sample table: one entry per sample.
constexpr int sample_table_at = 34920;
constexpr int sample_entry_size = 30;

// A sample entry's fields: its name, category, fine tune in 64ths of a
// point, stored cycle in points (3 bytes), centre note, the points stored
// beyond the cycle (3 bytes) and its number less one (2 bytes).
constexpr int sample_name_at = 0;
constexpr int sample_category_at = 8;
constexpr int sample_tune_at = 13;
constexpr int sample_cycle_at = 18;
constexpr int sample_centre_at = 21;
constexpr int sample_extra_points_at = 25;
constexpr int sample_index_at = 28;

// The size table: one 4-byte slot per sample, the bytes of its points.
constexpr int size_table_at = 65666;
constexpr int size_slot_size = 4;

constexpr int name_size = 8;  // of a wave's or a sample's name

static_assert(wave_area_at + wave_area_size == sample_table_at + sample_entry_size,
              "the wave area ends where the first sample's entry begins");
static_assert(size_table_at + size_slot_size * (most_samples + 1) == s1m_header_size,
              "the size table ends the header");
