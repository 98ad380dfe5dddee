// One file that an export writes, put in its place whole (see
// placed_file): a failed or interrupted export leaves the earlier file of
// that name as it was and no temporary behind. A name that is the bank
// itself, or any file the export reads, through any link, is refused.
#pragma once

#include <string>
#include <vector>

#include "core/file_io.h"
#include "core/placed_file.h"

struct bank;
struct held_file;

// A file an export reads, and so may not write over, and how a refusal
// names it: "the bank", or the name it was given by.
struct export_input {
  const held_file* file;
  std::string shown;
};

class export_file {
 public:
  export_file(const bank& b, const std::string& path);
  export_file(const std::vector<export_input>& inputs, const std::string& path);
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
  std::string path_;
  out_file file_;
  placed_file place_;
};
