#include "live/whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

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
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  bool read_all = fstat(fd, &st) == 0 && !S_ISDIR(st.st_mode);
  // Megabytes of description or bank come in a few reads, not a
  // character at a time; the size is a first guess, as a file may grow.
  text.clear();
  if (read_all && S_ISREG(st.st_mode)) text.reserve(static_cast<std::size_t>(st.st_size));
  char buffer[1 << 16];
  while (read_all) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) read_all = false;
    if (got <= 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
  }
  const int why = errno;
  close(fd);
  errno = why;
  return read_all;
}
