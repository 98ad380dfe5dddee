#include "kalvox_bank/sound_file.h"

#include <cstring>

#include "kalvox_bank/export_file.h"
#include "core/file_io.h"

namespace {

out_file* file_of(void* user) { return static_cast<export_file*>(user)->file(); }

// A file whose length or position is lost can no longer be trusted to be
// whole: the failure is remembered, and the commit refuses it.
long noted(out_file* f, long result) {
  if (result < 0) f->failed = true;
  return result;
}

sf_count_t length_of(void* user) { return noted(file_of(user), io_length(file_of(user))); }

sf_count_t seek_to(sf_count_t offset, int whence, void* user) {
  return noted(file_of(user), io_seek(file_of(user), static_cast<long>(offset), whence));
}

sf_count_t read_from(void*, sf_count_t, void*) { return 0; }

// A failed write is remembered by the seam and reported at the commit; no
// exception may cross the library.
sf_count_t write_to(const void* bytes, sf_count_t n, void* user) {
  if (n <= 0) return 0;
  return io_write(bytes, static_cast<std::size_t>(n), file_of(user)) ? n : 0;
}

sf_count_t position(void* user) { return noted(file_of(user), io_position(file_of(user))); }

SF_VIRTUAL_IO through_the_seam = {length_of, seek_to, read_from, write_to, position};

}  // namespace

SNDFILE* open_wav(export_file& out, int rate, int channels) {
  SF_INFO info;
  std::memset(&info, 0, sizeof info);
  info.samplerate = rate;
  info.channels = channels;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  return sf_open_virtual(&through_the_seam, SFM_WRITE, &info, &out);
}
