/*
 * Prints a bank as text: one line with its wave count, sample count and file size, then for each
 * wave a header and a table of its samples. The rows are in layer order, each sample found through
 * the wave's index into the bank's samples.
 */
#include "bank/bank_listing.h"

#include "bank/bank_reader.h"
#include "statements/categories.h"

void list_bank(const bank& b, std::FILE* out) {
  std::fprintf(out, "%zu waves, %zu samples, %lld bytes\n", b.waves.size(), b.samples.size(),
               static_cast<long long>(b.file_size));
  for (const bank_wave& w : b.waves) {
    std::fprintf(out, "\nwave %4d  %-8s  %s  %zu samples\n", w.number, w.name.c_str(),
                 categories[w.category], w.samples.size());
    std::fprintf(
        out, "  sample  name      cat  keys     centre    cycle  tune  frequency Hz    bytes\n");
    for (int index : w.samples) {
      const bank_sample& s = b.samples[static_cast<std::size_t>(index)];
      char keys[16];
      std::snprintf(keys, sizeof keys, "%d-%d", s.low, s.high);
      // Bytes is two per 16-bit point, so a sample of 34 points shows 68.
      std::fprintf(out, "  %6d  %-8s  %s   %-7s  %6d  %7d  %4d  %12.4f  %7zu\n", s.number,
                   s.name.c_str(), categories[s.category], keys, s.center, s.cycle_len, s.tune,
                   s.frequency(), 2 * s.data.size());
    }
  }
}
