#include "driver/bank_file.h"

#include <cstdio>
#include <system_error>
#include <filesystem>

#include "core/errex.h"
#include "core/run_context.h"

namespace fs = std::filesystem;

namespace {

const char* const cannot_open = "Cannot open outputfile (s1m).";

// An existing bank that could not be overwritten (a folder of that name, a
// file we may not write) stops the run before any work, as it always has.
bool replaceable(const std::string& path) {
  std::error_code ec;
  if (!fs::exists(fs::status(path, ec))) return true;
  std::FILE* f = std::fopen(path.c_str(), "r+b");
  if (f == nullptr) return false;
  std::fclose(f);
  return true;
}

}  // namespace

void open_bank(run_context& m, const std::string& s1m_name) {
  m.s1m_name = s1m_name;
  if (!replaceable(s1m_name)) errex(m, 1, cannot_open);
  // Exclusive creation: a file of the user's that happens to carry one of
  // these names is never touched.
  for (int k = 0; k < 100 && m.s1m_fp == nullptr; ++k) {
    std::string tmp = s1m_name + ".tmp" + (k == 0 ? std::string() : std::to_string(k));
    m.s1m_fp = std::fopen(tmp.c_str(), "wbx");
    if (m.s1m_fp != nullptr) m.s1m_tmp_name = tmp;
  }
  if (m.s1m_fp == nullptr) errex(m, 1, cannot_open);
}

void commit_bank(run_context& m) {
  std::FILE* f = m.s1m_fp;
  m.s1m_fp = nullptr;
  bool written = std::fclose(f) == 0;
  std::error_code ec;
  if (written) fs::rename(m.s1m_tmp_name, m.s1m_name, ec);
  if (!written || ec) {
    std::remove(m.s1m_tmp_name.c_str());
    m.s1m_tmp_name.clear();
    // Buffered data that never reached the disk, or a bank that cannot take
    // its name: either way the run must not look like a success.
    errex(m, 0, written ? cannot_open : "Failed to write s1m header.");
  }
  m.s1m_tmp_name.clear();
}
