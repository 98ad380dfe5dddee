/*
 * Prints a bank's summary line, then for each wave a heading and one row per sample it plays.
 * Everything comes from the tables read_bank filled, and no sample data are read.
 */
#include "kalvox_bank/bank_listing.h"

#include "kalvox_bank/bank_reader.h"
#include "kalvox_bank/sample_names.h"
#include "statements/categories.h"

void list_bank(const bank& b, std::FILE* out) {
  // Indexed like b.samples, so each index in a wave's sample list picks both the sample and its
  // file name.
  const std::vector<std::string> files = wav_file_names(b);
  std::fprintf(out, "%zu waves, %zu samples, %lld bytes\n", b.waves.size(), b.samples.size(),
               static_cast<long long>(b.file_size));
  for (const bank_wave& w : b.waves) {
    std::fprintf(out, "\nwave %4d  %-8s  %s  %zu samples\n", w.number,
                 escaped_name(w.name).c_str(), categories[w.category], w.samples.size());
    std::fprintf(out,
                 "  sample  name      cat  keys     centre    cycle  tune  frequency Hz    bytes"
                 "  wav file\n");
    for (int index : w.samples) {
      const bank_sample& s = b.samples[static_cast<std::size_t>(index)];
      char keys[16];
      std::snprintf(keys, sizeof keys, "%d-%d", s.low, s.high);
      std::fprintf(out, "  %6d  %-8s  %s   %-7s  %6d  %7d  %4d  %12.4f  %7lld  %s\n", s.number,
                   escaped_name(s.name).c_str(), categories[s.category], keys, s.center,
                   s.cycle_len, s.tune, s.frequency(), 2 * static_cast<long long>(s.points()),
                   files[static_cast<std::size_t>(index)].c_str());
    }
  }
}
