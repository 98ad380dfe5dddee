/*
 * Wraps each system call of a run so that EINTR is retried and a test can fail, or act just
 * before, the n-th call. Each wrapper goes through retried or injected, which share one call
 * counter. An out_file buffers in its fixed array: append fills it, drain passes it to write_all,
 * and any lost write sets failed so that io_close reports it. Syncs, renames and removals are
 * noted while recording is on. The allocation gate keeps its own counter and byte budget, apart
 * from the I/O count.
 */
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

// Prefix of failed_call, set by io_context and put back by its destructor.
thread_local const char* context = "";

// Counts every call that passes through injected, of all kinds; fail_io_call and before_io_call
// reset it, so their n counts from then. A fail_at or act_at of 0 never matches, since the count
// is at least 1.
long io_count = 0;
long io_fail_at = 0;
long io_act_at = 0;
void (*io_act)(void*) = nullptr;
void* io_act_with = nullptr;
int io_fail_errno = EIO;
long alloc_count = 0;
long alloc_fail_at = 0;
std::size_t alloc_limit = 0;
std::size_t alloc_used = 0;
std::string failed_call;
bool recording = false;
std::vector<std::string> record;

// True when the seam makes this call fail; errno then says how. kind and
// name say what the call was, for the test that failed it.
bool injected(const char* kind, const std::string& name) {
  ++io_count;
  // The act runs before the failure check, so with both set to 3 the third call is acted on and
  // then fails.
  if (io_act != nullptr && io_count == io_act_at) io_act(io_act_with);
  if (io_fail_at == 0 || io_count != io_fail_at) return false;
  // Context, then kind, then the name after one space; with an empty name no space is added.
  failed_call = std::string(context) + kind + (name.empty() ? "" : " " + name);
  errno = io_fail_errno;
  return true;
}

// A call the test seam fails, for the calls that reach the system only
// through a buffer: an interruption there is no failure.
bool failed_here(const char* kind, const out_file* f) {
  // An injected EINTR lets the call go ahead: only the buffer is touched here, so there is nothing
  // to make again.
  return injected(kind, f->path) && errno != EINTR;
}

// One system call, made again for as long as a signal interrupts it.
template <class Call>
long retried(const char* kind, const std::string& name, Call call) {
  for (;;) {
    // An injected failure takes the place of the real call, which is not made. With EINTR the loop
    // comes round, the count has moved past the failing number, and the second try is real:
    // interrupted once.
    long r = injected(kind, name) ? -1 : static_cast<long>(call());
    if (r == -1 && errno == EINTR) continue;
    return r;
  }
}


void note(const std::string& what) {
  if (recording) record.push_back(what);
}

bool size_limit_met = false;

bool write_all(out_file* f, const unsigned char* bytes, std::size_t size) {
  const int fd = f->fd;
  while (size > 0) {
    long n = retried("write", f->path, [&] { return ::write(fd, bytes, size); });
    // This flag is set process-wide and is never cleared here.
    if (n < 0 && errno == EFBIG) size_limit_met = true;
    // A write of 0 bytes counts as a failure, so the loop cannot spin without progress.
    if (n <= 0) return false;
    bytes += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool drain(out_file* f) {
  // The buffer is emptied even when the write fails, so later calls do not write the same bytes
  // again.
  bool ok = f->fd >= 0 && write_all(f, f->buf, f->used);
  f->used = 0;
  if (!ok) f->failed = true;
  return ok;
}

bool append(out_file* f, const void* bytes, std::size_t size) {
  if (f->fd < 0) return false;
  // Marked before anything is written, even when the write then fails.
  f->unsynced = true;
  if (size <= sizeof f->buf - f->used) {
    std::memcpy(f->buf + f->used, bytes, size);
    f->used += size;
    return true;
  }
  // Bytes already buffered go out first, which keeps the file's order. A block smaller than the
  // buffer then fits the empty buffer (used 8000, size 500: drain, then buffer the 500). A larger
  // block is written straight.
  if (!drain(f)) return false;
  if (size < sizeof f->buf) return append(f, bytes, size);
  if (write_all(f, static_cast<const unsigned char*>(bytes), size)) return true;
  f->failed = true;
  return false;
}

}  // namespace

int io_read_line(char* buf, int size, std::FILE* f) {
  // The seam can fail this read with a call that does nothing; an injected EINTR is simply
  // retried.
  if (retried("read line", "", [] { return 0; }) != 0) return -1;
  // fgets loses what it had read of a line when a read is interrupted;
  // a character at a time, the read is simply made again.
  int n = 0;
  while (n < size - 1) {
    // Cleared so that the EINTR tested below is this getc's own.
    errno = 0;
    int c = getc_unlocked(f);
    if (c == EOF) {
      // The bytes already stored are kept. A line longer than size-1 comes back in pieces, and
      // only the last piece ends in its newline.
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
  // A stream error gives -1 even when some bytes were stored.
  if (std::ferror(f)) return -1;
  return n > 0 ? 1 : 0;
}

int io_open_read(const char* path) {
  return static_cast<int>(retried("open", path, [&] { return ::open(path, O_RDONLY | O_CLOEXEC); }));
}

long io_read(int fd, void* bytes, std::size_t size) {
  unsigned char* at = static_cast<unsigned char*>(bytes);
  std::size_t got = 0;
  while (got < size) {
    long n = retried("read", "", [&] { return ::read(fd, at + got, size - got); });
    // Bytes read before an error are lost to the caller: the result is -1.
    if (n < 0) return -1;
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return static_cast<long>(got);
}

void io_close_read(int fd) { ::close(fd); }

void io_attach(out_file& f, int fd, const std::string& shown) {
  f.fd = fd;
  f.failed = false;
  f.unsynced = false;
  f.used = 0;
  // The record of calls names an unnamed descriptor as, for example, "(descriptor 1)".
  f.path = shown.empty() ? "(descriptor " + std::to_string(fd) + ")" : shown;
}

bool io_write(const void* bytes, std::size_t size, out_file* f) {
  if (failed_here("write", f) || !append(f, bytes, size)) {
    f->failed = true;
    return false;
  }
  return true;
}

bool io_printf(out_file* f, const char* format, ...) {
  if (failed_here("write", f)) {
    f->failed = true;
    return false;
  }
  char text[1024];
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  // vsnprintf gives the full length. A text of 1024 bytes or more is formatted again into a heap
  // buffer of n+1 (1500 becomes 1501) from the copied list, because args is used up.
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
  if (failed_here("flush", f)) {
    f->failed = true;
    return false;
  }
  return drain(f);
}

bool io_sync(out_file* f) {
  if (!io_flush(f)) return false;
  if (retried("fsync", f->path, [&] { return ::fsync(f->fd); }) != 0) {
    f->failed = true;
    return false;
  }
  f->unsynced = false;
  note("sync " + f->path);
  return true;
}

bool io_close(out_file* f) {
  // The descriptor is set to -1 whatever happens, so a second io_close returns false without
  // closing anything. The result also carries any earlier write failure.
  bool ok = f->fd >= 0 && drain(f);
  ok = !failed_here("close", f) && ok;
  // Linux has let go of the descriptor even when close reports EINTR:
  // closing it again could close another file's.
  if (f->fd >= 0 && ::close(f->fd) != 0 && errno != EINTR) ok = false;
  f->fd = -1;
  return ok && !f->failed;
}

long io_position(out_file* f) {
  long at = retried("lseek", f->path, [&] { return ::lseek(f->fd, 0, SEEK_CUR); });
  // The system's offset plus the bytes still buffered, found without flushing.
  return at < 0 ? -1 : at + static_cast<long>(f->used);
}

bool io_rewind(out_file* f) {
  // Flushed first, so that buffered bytes land at the old position.
  return io_flush(f) && retried("lseek", f->path, [&] { return ::lseek(f->fd, 0, SEEK_SET); }) == 0;
}

long io_seek(out_file* f, long offset, int whence) {
  if (!io_flush(f)) return -1;
  return retried("lseek", f->path, [&] { return ::lseek(f->fd, offset, whence); });
}

long io_length(out_file* f) {
  struct stat kind;
  if (!io_flush(f) || !io_fstat(f->fd, &kind)) return -1;
  return static_cast<long>(kind.st_size);
}

bool io_truncate(out_file* f, long size) {
  // After ftruncate the offset is moved to size, so the next write starts there and not at the
  // old, longer end.
  f->unsynced = true;
  return io_flush(f) && retried("ftruncate", f->path, [&] { return ::ftruncate(f->fd, size); }) == 0 &&
         retried("lseek", f->path, [&] { return ::lseek(f->fd, size, SEEK_SET); }) == size;
}

int io_open_folder(int at, const char* name, bool follow_link) {
  // Without follow_link, a name that is itself a link makes the open fail.
  const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (follow_link ? 0 : O_NOFOLLOW);
  return static_cast<int>(retried("open folder", name, [&] { return ::openat(at, name, flags); }));
}

int io_create_at(int folder, const char* name, mode_t mode) {
  return static_cast<int>(retried("create", name, [&] {
    // Fails when the name exists, a link included.
    return ::openat(folder, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  }));
}

int io_open_at(int folder, const char* name, int flags) {
  // The mode matters only when the caller passes O_CREAT.
  return static_cast<int>(
      retried("open", name, [&] { return ::openat(folder, name, flags | O_CLOEXEC, 0666); }));
}

bool io_rename_at(int folder, const char* from, const char* to, const std::string& shown_from,
                  const std::string& shown_to) {
  if (retried("rename", shown_from, [&] { return ::renameat(folder, from, folder, to); }) != 0)
    return false;
  // Noted only once the rename has succeeded.
  note("rename " + shown_from + " " + shown_to);
  return true;
}

bool io_unlink_at(int folder, const char* name, int flags, const std::string& shown) {
  if (retried("unlink", shown, [&] { return ::unlinkat(folder, name, flags); }) != 0) return false;
  note("unlink " + shown);
  return true;
}

bool io_make_folder_at(int folder, const char* name, mode_t mode) {
  return retried("mkdir", name, [&] { return ::mkdirat(folder, name, mode); }) == 0;
}

bool io_stat_at(int folder, const char* name, struct stat* st, int flags) {
  return retried("stat", name, [&] { return ::fstatat(folder, name, st, flags); }) == 0;
}

bool io_access_at(int folder, const char* name, int how) {
  return retried("access", name, [&] { return ::faccessat(folder, name, how, 0); }) == 0;
}

std::string io_read_link_at(int folder, const char* name) {
  // readlinkat neither ends the text with a zero nor says when it cut it short. A result that
  // fills the buffer may be cut, so the buffer doubles (256, 512, …) and the read is made again.
  std::vector<char> target(256);
  for (;;) {
    long n = retried("readlink", name,
                     [&] { return ::readlinkat(folder, name, target.data(), target.size()); });
    if (n < 0) return "";
    if (static_cast<std::size_t>(n) < target.size()) return std::string(target.data(), n);
    target.resize(2 * target.size());
  }
}

DIR* io_open_entries(int folder) {
  // Opening "." gives a descriptor of its own, so closedir later closes that one and not the
  // caller's folder.
  int fd = static_cast<int>(retried("opendir", "", [&] {
    return ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  }));
  if (fd < 0) return nullptr;
  // fdopendir looks at the descriptor first, and that too may be
  // interrupted.
  DIR* d;
  while ((d = ::fdopendir(fd)) == nullptr && errno == EINTR) {
  }
  // fdopendir did not take the descriptor, so it is closed here.
  if (d == nullptr) ::close(fd);
  return d;
}

const dirent* io_next_entry(DIR* d) {
  for (;;) {
    // Cleared so that the EINTR test sees only this readdir's errno. Any other injected failure
    // returns null, as at the end of the entries.
    errno = 0;
    if (injected("readdir", "")) {
      if (errno == EINTR) continue;
      return nullptr;
    }
    const dirent* e = ::readdir(d);
    if (e == nullptr && errno == EINTR) continue;
    return e;
  }
}

void io_close_entries(DIR* d) {
  if (d != nullptr) ::closedir(d);
}

bool io_sync_fd(int fd, const std::string& shown) {
  if (retried("sync folder", shown, [&] { return ::fsync(fd); }) != 0) return false;
  note("sync folder " + shown);
  return true;
}

bool io_change_mode(int fd, mode_t mode) {
  return retried("fchmod", "", [&] { return ::fchmod(fd, mode); }) == 0;
}

bool io_change_owner(int fd, uid_t owner, gid_t group) {
  return retried("fchown", "", [&] { return ::fchown(fd, owner, group); }) == 0;
}

bool io_lock_fd(int fd) { return retried("lock", "", [&] { return ::flock(fd, LOCK_EX); }) == 0; }

bool io_stat(const char* path, struct stat* st) {
  return retried("stat", path, [&] { return ::stat(path, st); }) == 0;
}

bool io_fstat(int fd, struct stat* st) {
  return retried("fstat", "", [&] { return ::fstat(fd, st); }) == 0;
}

bool io_lstat(const char* path, struct stat* st) {
  return retried("lstat", path, [&] { return ::lstat(path, st); }) == 0;
}

bool io_access(const char* path, int how) {
  return retried("access", path, [&] { return ::access(path, how); }) == 0;
}

bool io_unlink(const char* path) { return io_unlink_at(AT_FDCWD, path, 0, path); }

bool io_failed(const out_file* f) { return f->failed; }

bool io_met_size_limit() { return size_limit_met; }


// Every request is counted, even the refused ones, but a refused size is not added to the total.
// The test bytes > limit - used cannot wrap, because used never passes the limit (limit 100, used
// 90, bytes 20: 20 > 10, refused).
bool allocation_allowed(std::size_t bytes) {
  ++alloc_count;
  if (alloc_fail_at != 0 && alloc_count == alloc_fail_at) return false;
  if (alloc_limit != 0) {
    if (bytes > alloc_limit - alloc_used) return false;
    alloc_used += bytes;
  }
  return true;
}

io_context::io_context(const char* what) : before_(context) { context = what; }

io_context::~io_context() { context = before_; }

void fail_io_call(long n, int error) {
  // Resetting the counter makes n count from this call.
  io_count = 0;
  io_fail_at = n;
  io_fail_errno = error;
  // Stopping the failing keeps what failed last, for the test to ask.
  if (n != 0) failed_call.clear();
}

long io_calls() { return io_count; }

void before_io_call(long n, void (*act)(void*), void* with) {
  io_count = 0;
  // This shares the counter with fail_io_call, so setting one restarts the count for both.
  io_act_at = n;
  io_act = act;
  io_act_with = with;
}

const std::string& failed_io_call() { return failed_call; }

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
  // The record is cleared only when recording starts, so a test can still read it after stopping.
  if (on) record.clear();
}

void record_io_call(const std::string& what) { note(what); }

const std::vector<std::string>& recorded_io_calls() { return record; }
