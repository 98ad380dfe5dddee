#include "live/whole_file.h"

#include <cerrno>
#include <fstream>
#include <iterator>

#include "core/file_io.h"
#include "core/placed_file.h"

bool write_whole_file(const std::string& path, const std::string& bytes) {
  placement how;
  how.keep_mode_and_owner = true;
  how.beside_link_target = true;
  out_file f;
  placed_file place;
  if (!place.create(f, path, how)) return false;
  if (!io_write(bytes.data(), bytes.size(), &f) || !place.finish(f) || !place.commit()) {
    const int why = errno;
    if (f.fd >= 0) io_close(&f);
    place.discard();
    errno = why;
    return false;
  }
  // Some file systems cannot sync a folder; the file is in place all the
  // same.
  place.sync_folder();
  return true;
}

bool read_whole_file(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}
