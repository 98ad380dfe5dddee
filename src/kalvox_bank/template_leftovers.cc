/*
 * Tells whether a bank's header holds bytes the template left, by looking for any nonzero byte in
 * the gaps around the bytes that the bank's own waves and samples fill: the wave slots, the wave
 * area in use, the sample entries and the size slots.
 */
#include "kalvox_bank/template_leftovers.h"

#include <cstddef>

#include "core/byte_order.h"
#include "kalvox_bank/bank_reader.h"
#include "s1m/s1m_layout.h"

namespace {

// Checks the bytes from `from` up to but not including `to`; an empty range counts as all zero.
bool all_zero(const std::vector<unsigned char>& h, std::size_t from, std::size_t to) {
  for (std::size_t i = from; i < to; ++i)
    if (h[i] != 0) return false;
  return true;
}

}  // namespace

template_marks template_marks_of(const bank& b, const std::vector<unsigned char>& h) {
  const std::size_t waves = b.waves.size(), samples = b.samples.size();
  // The first two bytes of the wave table, big-endian, are taken as how many bytes of the wave
  // area are in use.
  const std::size_t area = get_be16(&h[wave_table_at]);
  template_marks marks;
  marks.holds_settings = !all_zero(h, 0, wave_table_at) ||
                         !all_zero(h, wave_table_at + 2, wave_table_at + wave_slot_size);
  // Each range starts one slot past the bank's own entries, so with 3 waves the wave-table check
  // starts four slots in.
  marks.holds_waves = !all_zero(h, wave_table_at + wave_slot_size * (waves + 1), wave_area_at) ||
                      !all_zero(h, wave_area_at + area, sample_table_at + sample_entry_size) ||
                      !all_zero(h, sample_table_at + sample_entry_size * (samples + 1),
                                size_table_at + size_slot_size) ||
                      !all_zero(h, size_table_at + size_slot_size * (samples + 1), s1m_header_size);
  return marks;
}
