/*
 * Writes each sample's loop as a mono 16-bit WAV through libsndfile, with a hand-built sampler
 * chunk, into a temporary export file. The file is committed only if setting the chunk, writing
 * the points and closing all succeed. write_wavs makes the folder, and for_each_loop then hands it
 * each loop in the bank's order, and each wave's gain for the report.
 */
#include "kalvox_bank/wav_export.h"

#include <sndfile.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "kalvox_bank/bank_reader.h"
#include "kalvox_bank/cycle_loop.h"
#include "kalvox_bank/export_file.h"
#include "kalvox_bank/sample_names.h"
#include "kalvox_bank/sound_file.h"
#include "kalvox_bank/wave_loops.h"
#include "core/file_io.h"
#include "core/placed_file.h"
#include "core/byte_order.h"

namespace {


// The sampler chunk: unity note and pitch fraction, and one forward
// loop over the whole file (its end is its last point).
std::vector<unsigned char> sampler_chunk(const bank_sample& s, const rate_and_sharpness& tuning,
                                         std::uint32_t length) {
  // Sixty bytes: 36 of fixed fields, then one 24-byte loop record at 36, all little-endian; fields
  // not set stay zero.
  std::vector<unsigned char> c(60, 0);
  // For example, a rate of 44100 gives 22676 ns a point.
  put_le32(&c[8], static_cast<std::uint32_t>(std::lround(1e9 / tuning.rate)));  // ns a point
  put_le32(&c[12], static_cast<std::uint32_t>(s.center));
  // Counts 2^32 steps to a semitone: 0.02 cent is 0.0002 semitone, 858993 steps. A full semitone
  // is clamped to the field's largest value.
  const double fraction = std::round(tuning.sharp_cents / 100 * 4294967296.0);
  put_le32(&c[16], static_cast<std::uint32_t>(std::min(fraction, 4294967295.0)));
  put_le32(&c[28], 1);  // one loop
  put_le32(&c[36 + 4], 0);  // forward
  put_le32(&c[36 + 8], 0);
  put_le32(&c[36 + 12], length - 1);
  return c;
}

void write_wav(const bank& b, const bank_sample& s, const std::vector<std::int16_t>& loop,
               const std::string& path) {
  export_file out(b, path);
  const rate_and_sharpness tuning = wav_tuning(shape_of_loop(s));
  SNDFILE* f = nullptr;
  try {
    f = open_wav(out, static_cast<int>(tuning.rate), 1);
    if (f == nullptr) out.fail();
    std::vector<unsigned char> smpl =
        sampler_chunk(s, tuning, static_cast<std::uint32_t>(loop.size()));
    SF_CHUNK_INFO chunk;
    std::memset(&chunk, 0, sizeof chunk);
    std::memcpy(chunk.id, "smpl", 4);
    chunk.id_size = 4;
    chunk.datalen = static_cast<unsigned>(smpl.size());
    chunk.data = smpl.data();
    bool ok = sf_set_chunk(f, &chunk) == SF_ERR_NO_ERROR;
    const sf_count_t n = static_cast<sf_count_t>(loop.size());
    ok = ok && sf_write_short(f, loop.data(), n) == n;
    // f is cleared before sf_close, so that if out.fail throws afterwards the catch does not close
    // the same handle a second time.
    SNDFILE* closing = f;
    f = nullptr;
    ok = sf_close(closing) == 0 && ok;
    if (!ok) out.fail();
  } catch (...) {
    if (f != nullptr) sf_close(f);
    throw;
  }
  out.commit();
}

}  // namespace

void write_wavs(const bank& b, const std::string& folder, std::FILE* report) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (!std::filesystem::is_directory(folder, error)) throw bank_error("cannot make the folder " + folder);
  const std::vector<std::string> names = wav_file_names(b);
  const folder_in_use writing_into(folder);
  if (!writing_into.open()) throw bank_error("cannot make the folder " + folder);
  loop_sink sink;
  sink.take = [&](const bank_sample& s, const std::vector<std::int16_t>& loop) {
    // Sample numbers count from 1 and the names from 0.
    write_wav(b, s, loop, folder + "/" + names[static_cast<std::size_t>(s.number - 1)]);
  };
  sink.wave_done = [&](const bank_wave& wave, double gain) { report_gain(report, wave, gain); };
  for_each_loop(b, sink);
}
