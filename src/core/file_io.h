// Every read of the description and the template and every open, write,
// flush, sync, close, rename and removal of the bank, the log, the plot
// scripts and the lock goes through here, and so does every allocation that
// a run can run out of. Each checks its result where it is called, and a
// call interrupted by a signal (EINTR) is made again: only a real failure
// ends a run. Tests make the n-th call fail to see that every failure ends
// the run in its documented form.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

// A file being written: a buffer in front of a descriptor, so that a write
// the system interrupts is simply made again, which stdio cannot promise.
struct out_file {
  int fd = -1;
  bool failed = false;  // some write since the file was opened did not arrive
  std::size_t used = 0;
  char path[48] = {};  // what the record of calls names it by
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

// Creates path for writing, never following a link and never opening a
// file that is already there: true when f is open.
bool io_create(out_file& f, const char* path);
// Standard output, or any descriptor the caller owns, written through f.
void io_attach(out_file& f, int fd);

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

// A fresh folder under $TMPDIR (or /tmp), named prefix-XXXXXX and open to
// its owner alone, for a job's files that nobody keeps; empty when it
// cannot be made.
std::string io_scratch_folder(const char* prefix);

bool io_rename(const char* from, const char* to);
bool io_unlink(const char* path);
// The folder that holds path on the disk, so that a rename in it lasts.
bool io_sync_folder(const char* path);

// An exclusive advisory lock held through the file at path, created if
// need be and never through a link; waits while another process holds it.
// The descriptor, or -1.
int io_lock(const char* path);

// Whether any write to the file has failed since it was opened.
bool io_failed(const out_file* f);

// Whether an existing path is the file that the stream reads, or that the
// other path names: kalvox never writes over its own inputs.
bool is_same_file(const char* path, std::FILE* stream);
bool is_same_file(const char* path, const char* other);

// Asks before an allocation of the run: false when it must fail.
bool allocation_allowed(std::size_t bytes);

// Test seams. The n-th I/O call (or allocation) from now fails with the
// given errno, counted over all kinds; 0 stops the failing. EINTR makes the
// call be interrupted once. The counts say how many calls a run made, so
// that a test can walk n over all of them.
void fail_io_call(long n, int error = 5 /* EIO */);
long io_calls();
void fail_allocation(long n);
long allocations();
// From now, allocations beyond this many bytes in all fail (0: no limit),
// so that a fuzzer's run stays within its memory.
void limit_allocations(std::size_t bytes);
// From now, every sync, rename and lock is recorded ("sync <path>",
// "rename <from> <to>", "sync folder <path>", "lock <path>"), until
// record_io_calls(false).
void record_io_calls(bool on);
const std::vector<std::string>& recorded_io_calls();
