#include "kalvox_bank/described_file.h"

#include <sndfile.h>

#include "core/file_names.h"
#include "kalvox_bank/bank_reader.h"

bool reads_as_bank(const std::string& path, bank& b) {
  try {
    b = read_bank(path);
    return true;
  } catch (const bank_error&) {
    if (ends_in(path, ".s1m")) throw;
  }
  return false;
}

bool named_as_sound(const std::string& path) {
  // libsndfile's own list of the formats it reads, each with its ending,
  // so that a format it learns is known here too.
  int count = 0;
  sf_command(nullptr, SFC_GET_FORMAT_MAJOR_COUNT, &count, sizeof count);
  for (int k = 0; k < count; ++k) {
    SF_FORMAT_INFO info = {};
    info.format = k;
    if (sf_command(nullptr, SFC_GET_FORMAT_MAJOR, &info, sizeof info) != 0 ||
        info.extension == nullptr)
      continue;
    if (ends_in(path, std::string(".") + info.extension)) return true;
  }
  // Both spellings of the endings that the list gives one of.
  return ends_in(path, ".aif") || ends_in(path, ".aiff");
}
