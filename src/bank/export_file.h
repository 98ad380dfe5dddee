// One file that an export writes. It goes to a temporary file beside its
// name, made afresh and never through a link, and takes the name only when
// it is whole and on the disk, so that a failed or interrupted export
// leaves the earlier file of that name as it was and no temporary behind.
// A name that is the bank itself, through any link, is refused. Every
// write, flush, sync, close and rename goes through the file seam.
#pragma once

#include <string>

#include "core/file_io.h"

struct bank;

class export_file {
 public:
  export_file(const bank& b, const std::string& path);
  ~export_file();
  export_file(const export_file&) = delete;
  export_file& operator=(const export_file&) = delete;

  out_file* file() { return &file_; }
  void write(const void* bytes, std::size_t size);
  // Synced, closed and renamed into place, and the folder synced.
  void commit();
  // Throws the export's message for this file.
  [[noreturn]] void fail() const;

 private:
  std::string path_, temporary_;
  out_file file_;
  bool open_ = false;
  int slot_ = -1;
};

// From now on, SIGINT, SIGTERM and SIGHUP remove every temporary file that
// is still open before they end the process as they would have, and a
// write past a file-size limit fails instead of killing it.
void guard_exports_against_signals();
