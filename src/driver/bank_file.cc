#include "driver/bank_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "core/errex.h"
#include "core/file_io.h"
#include "core/run_context.h"

namespace {

const char* const cannot_open = "Cannot open outputfile (s1m).";

// An existing bank that could not be overwritten (a folder of that name, a
// file we may not write) stops the run before any work, as it always has;
// so does a bank that would replace the description or the template.
bool replaceable(const run_context& m) {
  struct stat kind;
  if (stat(m.s1m_name, &kind) != 0) return true;
  if (is_same_file(m.s1m_name, m.in_fp) || is_same_file(m.s1m_name, m.template_path)) return false;
  std::FILE* f = std::fopen(m.s1m_name, "r+b");
  if (f == nullptr) return false;
  std::fclose(f);
  return true;
}

// The folder that holds the bank, so that the rename can be made durable.
void sync_folder(const char* path) {
  char folder[sizeof(run_context::s1m_name)];
  std::snprintf(folder, sizeof folder, "%s", path);
  if (char* slash = std::strrchr(folder, '/'))
    *slash = '\0';
  else
    std::snprintf(folder, sizeof folder, ".");
  int fd = open(folder, O_RDONLY | O_DIRECTORY);
  if (fd < 0) return;
  // Some file systems cannot sync a folder; the bank is in place all the same.
  fsync(fd);
  close(fd);
}

}  // namespace

void open_bank(run_context& m, const char* name) {
  std::snprintf(m.s1m_name, sizeof m.s1m_name, "%s.s1m", name);
  if (!replaceable(m)) errex(m, 1, cannot_open);
  // Exclusive creation: a file of the user's that happens to carry one of
  // these names is never touched.
  for (int k = 0; k < 100 && m.s1m_fp == nullptr; ++k) {
    char tmp[sizeof m.s1m_tmp_name];
    if (k == 0)
      std::snprintf(tmp, sizeof tmp, "%s.tmp", m.s1m_name);
    else
      std::snprintf(tmp, sizeof tmp, "%s.tmp%d", m.s1m_name, k);
    m.s1m_fp = std::fopen(tmp, "wbx");
    if (m.s1m_fp != nullptr) std::memcpy(m.s1m_tmp_name, tmp, sizeof tmp);
  }
  if (m.s1m_fp == nullptr) errex(m, 1, cannot_open);
}

void finish_bank(run_context& m) {
  // On the disk before it takes the bank's name: after a power loss the
  // name holds either the earlier bank or this one, whole.
  bool synced = io_sync(m.s1m_fp);
  std::FILE* f = m.s1m_fp;
  m.s1m_fp = nullptr;
  bool closed = io_close(f);
  if (!synced || !closed) errex(m, 0, "Failed to write s1m header.");
}

bool commit_bank(run_context& m) {
  if (!io_rename(m.s1m_tmp_name, m.s1m_name)) {
    discard_bank(m);
    return false;
  }
  m.s1m_tmp_name[0] = '\0';
  sync_folder(m.s1m_name);
  return true;
}
