// Every read of the description and every write, flush, sync, close and
// rename of the bank, the log and the plot scripts goes through here, and
// so does every allocation that a run can run out of. Each checks its
// result where it is called; tests make the n-th call fail to see that
// every failure ends the run in its documented form.
#pragma once

#include <cstddef>
#include <cstdio>

// 1 when a line has been read into buf, 0 at the end of the file, -1 when
// the stream reports an error.
int io_read_line(char* buf, int size, std::FILE* f);

// The whole block written: true.
bool io_write(const void* bytes, std::size_t size, std::FILE* f);

// Formatted text, as fprintf; false when it could not be written.
bool io_printf(std::FILE* f, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Buffered data handed to the system: true.
bool io_flush(std::FILE* f);

// Flushed, then on the disk (fsync): true.
bool io_sync(std::FILE* f);

// Closed, and everything written before reported written: true. The stream
// is closed whatever the result.
bool io_close(std::FILE* f);

bool io_rename(const char* from, const char* to);

// Whether any write to the stream has failed since it was opened.
bool io_failed(std::FILE* f);

// A run starts with no stream failed.
void io_start_run();

// Whether an existing path is the file that the stream reads, or that the
// other path names: kalvox never writes over its own inputs.
bool is_same_file(const char* path, std::FILE* stream);
bool is_same_file(const char* path, const char* other);

// Asks before an allocation of the run: false when it must fail.
bool allocation_allowed(std::size_t bytes);

// Test seams. The n-th I/O call (or allocation) from now fails, counted
// over all kinds; 0 stops the failing. The counts say how many calls a
// run made, so that a test can walk n over all of them.
void fail_io_call(long n);
long io_calls();
void fail_allocation(long n);
long allocations();
// From now, allocations beyond this many bytes in all fail (0: no limit),
// so that a fuzzer's run stays within its memory.
void limit_allocations(std::size_t bytes);
