#include "kalvox_bank/export_file.h"

#include "kalvox_bank/bank_reader.h"

export_file::export_file(const bank& b, const std::string& path)
    : export_file(std::vector<export_input>{{b.file.get(), "the bank"}}, path) {}

export_file::export_file(const std::vector<export_input>& inputs, const std::string& path)
    : path_(path) {
  for (const export_input& in : inputs)
    if (is_held_file(*in.file, path)) throw bank_error(path + " is " + in.shown + " itself");
  if (!place_.create(file_, path)) throw bank_error(with_reason("cannot create " + path));
}

export_file::~export_file() {
  // An export given up: what it wrote no longer matters.
  if (file_.fd >= 0) {
    file_.used = 0;
    io_close(&file_);
  }
}

void export_file::write(const void* bytes, std::size_t size) {
  if (size > 0 && !io_write(bytes, size, &file_)) fail();
}

void export_file::fail() const { throw bank_error("cannot write " + path_); }

void export_file::commit() {
  if (!place_.finish(file_) || !place_.commit()) fail();
  // Some file systems cannot sync a folder; the file is in place all the same.
  place_.sync_folder();
}
