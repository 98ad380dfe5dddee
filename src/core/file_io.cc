#include "core/file_io.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

long io_count = 0;
long io_fail_at = 0;
int io_fail_errno = EIO;
long alloc_count = 0;
long alloc_fail_at = 0;
std::size_t alloc_limit = 0;
std::size_t alloc_used = 0;
bool recording = false;
std::vector<std::string> record;

// True when the seam makes this call fail; errno then says how.
bool injected() {
  ++io_count;
  if (io_fail_at == 0 || io_count != io_fail_at) return false;
  errno = io_fail_errno;
  return true;
}

// A call the test seam fails, for the calls that reach the system only
// through a buffer: an interruption there is no failure.
bool failed_here() { return injected() && errno != EINTR; }

// One system call, made again for as long as a signal interrupts it.
template <class Call>
long retried(Call call) {
  for (;;) {
    long r = injected() ? -1 : static_cast<long>(call());
    if (r == -1 && errno == EINTR) continue;
    return r;
  }
}

void note(const std::string& what) {
  if (recording) record.push_back(what);
}

bool write_all(int fd, const unsigned char* bytes, std::size_t size) {
  while (size > 0) {
    long n = retried([&] { return ::write(fd, bytes, size); });
    if (n <= 0) return false;
    bytes += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool drain(out_file* f) {
  bool ok = f->fd >= 0 && write_all(f->fd, f->buf, f->used);
  f->used = 0;
  if (!ok) f->failed = true;
  return ok;
}

bool append(out_file* f, const void* bytes, std::size_t size) {
  if (f->fd < 0) return false;
  if (size <= sizeof f->buf - f->used) {
    std::memcpy(f->buf + f->used, bytes, size);
    f->used += size;
    return true;
  }
  if (!drain(f)) return false;
  if (size < sizeof f->buf) return append(f, bytes, size);
  if (write_all(f->fd, static_cast<const unsigned char*>(bytes), size)) return true;
  f->failed = true;
  return false;
}

bool same(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

int io_read_line(char* buf, int size, std::FILE* f) {
  if (retried([] { return 0; }) != 0) return -1;
  // fgets loses what it had read of a line when a read is interrupted;
  // a character at a time, the read is simply made again.
  int n = 0;
  while (n < size - 1) {
    errno = 0;
    int c = getc_unlocked(f);
    if (c == EOF) {
      if (std::ferror(f) && errno == EINTR) {
        std::clearerr(f);
        continue;
      }
      break;
    }
    buf[n++] = static_cast<char>(c);
    if (c == '\n') break;
  }
  buf[n] = '\0';
  if (std::ferror(f)) return -1;
  return n > 0 ? 1 : 0;
}

int io_open_read(const char* path) {
  return static_cast<int>(retried([&] { return ::open(path, O_RDONLY | O_CLOEXEC); }));
}

long io_read(int fd, void* bytes, std::size_t size) {
  unsigned char* at = static_cast<unsigned char*>(bytes);
  std::size_t got = 0;
  while (got < size) {
    long n = retried([&] { return ::read(fd, at + got, size - got); });
    if (n < 0) return -1;
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return static_cast<long>(got);
}

void io_close_read(int fd) { ::close(fd); }

bool io_create(out_file& f, const char* path) {
  int fd = static_cast<int>(retried([&] {
    return ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  }));
  if (fd < 0) return false;
  f.fd = fd;
  f.failed = false;
  f.used = 0;
  std::snprintf(f.path, sizeof f.path, "%s", path);
  return true;
}

void io_attach(out_file& f, int fd) {
  f.fd = fd;
  f.failed = false;
  f.used = 0;
  std::snprintf(f.path, sizeof f.path, "(descriptor %d)", fd);
}

bool io_write(const void* bytes, std::size_t size, out_file* f) {
  if (failed_here() || !append(f, bytes, size)) {
    f->failed = true;
    return false;
  }
  return true;
}

bool io_printf(out_file* f, const char* format, ...) {
  if (failed_here()) {
    f->failed = true;
    return false;
  }
  char text[1024];
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  int n = std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  bool ok = n >= 0;
  if (ok && static_cast<std::size_t>(n) < sizeof text) {
    ok = append(f, text, static_cast<std::size_t>(n));
  } else if (ok) {
    std::vector<char> longer(static_cast<std::size_t>(n) + 1);
    std::vsnprintf(longer.data(), longer.size(), format, again);
    ok = append(f, longer.data(), static_cast<std::size_t>(n));
  }
  va_end(again);
  if (!ok) f->failed = true;
  return ok;
}

bool io_flush(out_file* f) {
  if (failed_here()) {
    f->failed = true;
    return false;
  }
  return drain(f);
}

bool io_sync(out_file* f) {
  if (!io_flush(f)) return false;
  if (retried([&] { return ::fsync(f->fd); }) != 0) {
    f->failed = true;
    return false;
  }
  note(std::string("sync ") + f->path);
  return true;
}

bool io_close(out_file* f) {
  bool ok = f->fd >= 0 && drain(f);
  ok = !failed_here() && ok;
  // Linux has let go of the descriptor even when close reports EINTR:
  // closing it again could close another file's.
  if (f->fd >= 0 && ::close(f->fd) != 0 && errno != EINTR) ok = false;
  f->fd = -1;
  return ok && !f->failed;
}

long io_position(out_file* f) {
  long at = retried([&] { return ::lseek(f->fd, 0, SEEK_CUR); });
  return at < 0 ? -1 : at + static_cast<long>(f->used);
}

bool io_rewind(out_file* f) {
  return io_flush(f) && retried([&] { return ::lseek(f->fd, 0, SEEK_SET); }) == 0;
}

long io_seek(out_file* f, long offset, int whence) {
  if (!io_flush(f)) return -1;
  return retried([&] { return ::lseek(f->fd, offset, whence); });
}

long io_length(out_file* f) {
  struct stat kind;
  if (!io_flush(f) || ::fstat(f->fd, &kind) != 0) return -1;
  return static_cast<long>(kind.st_size);
}

bool io_truncate(out_file* f, long size) {
  return io_flush(f) && retried([&] { return ::ftruncate(f->fd, size); }) == 0 &&
         retried([&] { return ::lseek(f->fd, size, SEEK_SET); }) == size;
}

std::string io_scratch_folder(const char* prefix) {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/" +
                        prefix + "-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  return mkdtemp(name.data()) != nullptr ? name.data() : "";
}

bool io_rename(const char* from, const char* to) {
  if (retried([&] { return ::rename(from, to); }) != 0) return false;
  note(std::string("rename ") + from + " " + to);
  return true;
}

bool io_unlink(const char* path) { return retried([&] { return ::unlink(path); }) == 0; }

bool io_sync_folder(const char* path) {
  std::string folder = path;
  std::size_t slash = folder.rfind('/');
  folder = slash == std::string::npos ? "." : folder.substr(0, slash);
  int fd = static_cast<int>(
      retried([&] { return ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
  if (fd < 0) return false;
  bool ok = retried([&] { return ::fsync(fd); }) == 0;
  ::close(fd);
  if (ok) note("sync folder " + folder);
  return ok;
}

int io_lock(const char* path) {
  for (;;) {
    // Whether this run made the file: only then may it take it away again
    // when the lock cannot be had.
    bool made = true;
    int fd = static_cast<int>(retried([&] {
      return ::open(path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    }));
    if (fd < 0 && errno == EEXIST) {
      made = false;
      fd = static_cast<int>(
          retried([&] { return ::open(path, O_RDWR | O_NOFOLLOW | O_CLOEXEC); }));
      if (fd < 0 && errno == ENOENT) continue;
    }
    if (fd < 0) return -1;
    if (retried([&] { return ::flock(fd, LOCK_EX); }) != 0) {
      if (made) ::unlink(path);
      ::close(fd);
      return -1;
    }
    // The run that held the lock removes its file before it lets go: a
    // lock on a file no longer under that name holds nothing, and the
    // waiting run takes it again under the name.
    struct stat held, named;
    if (::fstat(fd, &held) == 0 && ::lstat(path, &named) == 0 && same(held, named)) {
      note(std::string("lock ") + path);
      return fd;
    }
    ::close(fd);
  }
}

bool io_failed(const out_file* f) { return f->failed; }

bool is_same_file(const char* path, std::FILE* stream) {
  struct stat a, b;
  return stream != nullptr && stat(path, &a) == 0 && fstat(fileno(stream), &b) == 0 && same(a, b);
}

bool is_same_file(const char* path, const char* other) {
  struct stat a, b;
  return other != nullptr && stat(path, &a) == 0 && stat(other, &b) == 0 && same(a, b);
}

bool allocation_allowed(std::size_t bytes) {
  ++alloc_count;
  if (alloc_fail_at != 0 && alloc_count == alloc_fail_at) return false;
  if (alloc_limit != 0) {
    if (bytes > alloc_limit - alloc_used) return false;
    alloc_used += bytes;
  }
  return true;
}

void fail_io_call(long n, int error) {
  io_count = 0;
  io_fail_at = n;
  io_fail_errno = error;
}

long io_calls() { return io_count; }

void fail_allocation(long n) {
  alloc_count = 0;
  alloc_fail_at = n;
}

long allocations() { return alloc_count; }

void limit_allocations(std::size_t bytes) {
  alloc_limit = bytes;
  alloc_used = 0;
}

void record_io_calls(bool on) {
  recording = on;
  if (on) record.clear();
}

const std::vector<std::string>& recorded_io_calls() { return record; }
