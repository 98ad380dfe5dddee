#include "live/whole_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <iterator>

#include "core/file_io.h"

bool write_whole_file(const std::string& path, const std::string& bytes) {
  // Two saves at once each have a temporary of their own.
  static std::atomic<unsigned> serial{0};
  const std::string temporary =
      path + ".tmp" + std::to_string(getpid()) + "-" + std::to_string(serial++);
  out_file f;
  if (!io_create(f, temporary.c_str())) return false;
  // A description kept private stays private once saved.
  struct stat was;
  if (stat(path.c_str(), &was) == 0) fchmod(f.fd, was.st_mode & 07777);
  bool ok = io_write(bytes.data(), bytes.size(), &f) && io_sync(&f);
  ok = io_close(&f) && ok;
  ok = ok && io_rename(temporary.c_str(), path.c_str());
  if (!ok) {
    io_unlink(temporary.c_str());
    return false;
  }
  return io_sync_folder(path.c_str());
}

bool read_whole_file(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}
