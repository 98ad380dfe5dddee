#include "core/file_io.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdarg>

namespace {

long io_count = 0;
long io_fail_at = 0;
long alloc_count = 0;
long alloc_fail_at = 0;
std::size_t alloc_limit = 0;
std::size_t alloc_used = 0;

// Streams whose write a test made fail: the stream itself knows nothing of
// it, so the failure is remembered here.
constexpr int remembered = 8;
std::FILE* failed_streams[remembered] = {};

void remember_failure(std::FILE* f) {
  for (std::FILE*& slot : failed_streams) {
    if (slot == f) return;
    if (slot == nullptr) {
      slot = f;
      return;
    }
  }
}

void forget(std::FILE* f) {
  for (std::FILE*& slot : failed_streams)
    if (slot == f) slot = nullptr;
}

// True when the seam makes this call fail.
bool injected() {
  ++io_count;
  return io_fail_at != 0 && io_count == io_fail_at;
}

}  // namespace

int io_read_line(char* buf, int size, std::FILE* f) {
  if (injected()) return -1;
  if (std::fgets(buf, size, f) != nullptr) return 1;
  return std::ferror(f) ? -1 : 0;
}

bool io_write(const void* bytes, std::size_t size, std::FILE* f) {
  if (injected() || std::fwrite(bytes, size, 1, f) != 1) {
    remember_failure(f);
    return false;
  }
  return true;
}

bool io_printf(std::FILE* f, const char* format, ...) {
  if (injected()) {
    remember_failure(f);
    return false;
  }
  va_list args;
  va_start(args, format);
  int written = std::vfprintf(f, format, args);
  va_end(args);
  return written >= 0;
}

bool io_flush(std::FILE* f) {
  if (injected() || std::fflush(f) != 0) {
    remember_failure(f);
    return false;
  }
  return true;
}

bool io_sync(std::FILE* f) {
  if (!io_flush(f)) return false;
  if (injected() || fsync(fileno(f)) != 0) {
    remember_failure(f);
    return false;
  }
  return true;
}

bool io_close(std::FILE* f) {
  bool ok = !injected();
  ok = std::fclose(f) == 0 && ok;
  forget(f);
  return ok;
}

bool io_rename(const char* from, const char* to) {
  if (injected()) return false;
  return std::rename(from, to) == 0;
}

void io_start_run() {
  for (std::FILE*& slot : failed_streams) slot = nullptr;
}

bool io_failed(std::FILE* f) {
  for (std::FILE* slot : failed_streams)
    if (slot == f) return true;
  return std::ferror(f) != 0;
}

namespace {

bool same(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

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

void fail_io_call(long n) {
  io_count = 0;
  io_fail_at = n;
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
