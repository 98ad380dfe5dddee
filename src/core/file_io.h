// Every read of the description and the template and every open, write,
// flush, sync, close, rename and removal of the bank, the log, the plot
// scripts and the lock goes through here, and so does every allocation that
// a run can run out of. Each checks its result where it is called, and a
// call interrupted by a signal (EINTR) is made again: only a real failure
// ends a run. Tests make the n-th call fail to see that every failure ends
// the run in its documented form.
#pragma once

#include <dirent.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

// A file being written: a buffer in front of a descriptor, so that a write
// the system interrupts is simply made again, which stdio cannot promise.
struct out_file {
  int fd = -1;
  bool failed = false;  // some write since the file was opened did not arrive
  // Written to since it was last synced: such a file may not take its name.
  bool unsynced = false;
  std::size_t used = 0;
  std::string path;  // what the record of calls names it by
  unsigned char buf[8192];
};

// 1 when a line has been read into buf, 0 at the end of the file, -1 when
// the stream reports an error.
int io_read_line(char* buf, int size, std::FILE* f);

// A file opened for reading, as open(2); -1 when it cannot be.
int io_open_read(const char* path);
// Up to size bytes, fewer only at the end of the file; -1 on an error.
long io_read(int fd, void* bytes, std::size_t size);
void io_close_read(int fd);

// Standard output, or any descriptor the caller owns, written through f.
// shown: what the record of calls names it by.
void io_attach(out_file& f, int fd, const std::string& shown = "");

// The whole block written (or buffered): true.
bool io_write(const void* bytes, std::size_t size, out_file* f);

// Formatted text, as fprintf; false when it could not be written.
bool io_printf(out_file* f, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Buffered data handed to the system: true.
bool io_flush(out_file* f);

// Flushed, then on the disk (fsync): true.
bool io_sync(out_file* f);

// Flushed and closed: true when everything written arrived. The file is
// closed whatever the result.
bool io_close(out_file* f);

// The position of the next byte written, -1 when unknown.
long io_position(out_file* f);
// Back to the start, to write over what is there.
bool io_rewind(out_file* f);
// Anywhere, as lseek(2), after what is buffered is written: the new
// position, -1 when it cannot be reached.
long io_seek(out_file* f, long offset, int whence);
// How long the file is, what is buffered included; -1 when unknown.
long io_length(out_file* f);
// The file cut back to its first size bytes, and written on from there.
bool io_truncate(out_file* f, long size);

// The calls on names, each relative to an open folder (AT_FDCWD: the
// current one), so that a folder swapped for a link after it was opened is
// never followed. shown: the name as the record of calls gives it.
int io_open_folder(int at, const char* name, bool follow_link);
int io_create_at(int folder, const char* name, mode_t mode);
int io_open_at(int folder, const char* name, int flags);
bool io_rename_at(int folder, const char* from, const char* to, const std::string& shown_from,
                  const std::string& shown_to);
bool io_unlink_at(int folder, const char* name, int flags, const std::string& shown);
bool io_make_folder_at(int folder, const char* name, mode_t mode);
bool io_stat_at(int folder, const char* name, struct stat* st, int flags);
bool io_access_at(int folder, const char* name, int how);
// The target of a link, or empty when name is no link (errno EINVAL) or
// cannot be read.
std::string io_read_link_at(int folder, const char* name);
// The folder's entries one at a time: the next, or null at the end (or on
// an error). io_close_entries closes what io_open_entries opened.
DIR* io_open_entries(int folder);
const dirent* io_next_entry(DIR* d);
void io_close_entries(DIR* d);
bool io_sync_fd(int fd, const std::string& shown);
bool io_change_mode(int fd, mode_t mode);
bool io_change_owner(int fd, uid_t owner, gid_t group);
bool io_lock_fd(int fd);

bool io_stat(const char* path, struct stat* st);
bool io_fstat(int fd, struct stat* st);
bool io_lstat(const char* path, struct stat* st);
bool io_access(const char* path, int how);
bool io_unlink(const char* path);

// Whether any write to the file has failed since it was opened.
bool io_failed(const out_file* f);

// Whether a write of this process has failed for the file-size limit
// (EFBIG): a run stopped by its limit, not by a full disk.
bool io_met_size_limit();

// Asks before an allocation of the run: false when it must fail.
bool allocation_allowed(std::size_t bytes);

// Test seams. The n-th I/O call (or allocation) from now fails with the
// given errno, counted over all kinds; 0 stops the failing. EINTR makes the
// call be interrupted once. The counts say how many calls a run made, so
// that a test can walk n over all of them, and failed_io_call() what the
// failed one was ("fsync bank.s1m.tmp...", "sync folder .", "leftovers
// ...": the kind of call, then its file), empty while none has failed.
void fail_io_call(long n, int error = 5 /* EIO */);
// While it lasts, a failed call's name begins with what (as "leftovers "):
// the calls a program may do without say so.
class io_context {
 public:
  explicit io_context(const char* what);
  ~io_context();
  io_context(const io_context&) = delete;
  io_context& operator=(const io_context&) = delete;

 private:
  const char* before_;
};
long io_calls();
const std::string& failed_io_call();
// Instead of failing one: act runs just before the n-th I/O call from now,
// as another process could act at that moment (swap a folder for a link,
// say). Null act stops it.
void before_io_call(long n, void (*act)(void*), void* with);
void fail_allocation(long n);
long allocations();
// From now, allocations beyond this many bytes in all fail (0: no limit),
// so that a fuzzer's run stays within its memory.
void limit_allocations(std::size_t bytes);
// From now, every sync, rename, removal and lock is recorded ("sync
// <path>", "rename <from> <to>", "sync folder <path>", "unlink <path>",
// "lock <path>"), until record_io_calls(false).
void record_io_calls(bool on);
void record_io_call(const std::string& what);
const std::vector<std::string>& recorded_io_calls();
