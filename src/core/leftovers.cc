#include "core/leftovers.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/file_io.h"

namespace {

// The programs whose scratch folders these are.
const char* const scratch_prefixes[] = {"kalvox-bank", "kalvox-live"};

// The start time of a process, from the 22nd field of /proc/<pid>/stat;
// false when it cannot be read. The command's name may hold blanks and
// parentheses: the fields are counted from the last ')'.
bool start_of(long pid, unsigned long long& start) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%ld/stat", pid);
  std::FILE* f = std::fopen(path, "re");
  if (f == nullptr) return false;
  char text[1024];
  const std::size_t n = std::fread(text, 1, sizeof text - 1, f);
  std::fclose(f);
  text[n] = '\0';
  const char* at = std::strrchr(text, ')');
  if (at == nullptr) return false;
  // After ')': the state (field 3), then fields 4 to 21, then the start;
  // each after a blank.
  for (int field = 3; field <= 22; ++field) {
    at = std::strchr(at + 1, ' ');
    if (at == nullptr) return false;
  }
  char* end = nullptr;
  start = std::strtoull(at + 1, &end, 10);
  return end != at + 1;
}

// Digits from text on: their value, and text moved past them; false when
// there are none.
bool digits(const char*& text, unsigned long long& value) {
  if (*text < '0' || *text > '9') return false;
  char* end = nullptr;
  errno = 0;
  value = std::strtoull(text, &end, 10);
  text = end;
  return errno == 0;
}

bool ours(const struct stat& st) { return st.st_uid == geteuid(); }

// "<pid>-<start>" at text, and the rest after it.
bool mark_at(const char*& text, process_mark& p) {
  unsigned long long pid = 0;
  if (!digits(text, pid) || *text != '-') return false;
  ++text;
  p.pid = static_cast<long>(pid);
  return digits(text, p.start) && pid > 0 && pid <= static_cast<unsigned long long>(INT_MAX);
}

}  // namespace

process_mark this_process() {
  static process_mark mark;
  const long pid = getpid();
  if (mark.pid != pid) {
    process_mark now;
    now.pid = pid;
    if (!start_of(pid, now.start)) now.start = 0;
    mark = now;
  }
  return mark;
}

bool still_running(const process_mark& p) {
  if (p.pid == this_process().pid) return p.start == 0 || p.start == this_process().start;
  unsigned long long start = 0;
  if (start_of(p.pid, start)) return p.start == 0 || start == p.start;
  // No /proc to read it in: whether the id is taken at all.
  return kill(static_cast<pid_t>(p.pid), 0) == 0 || errno == EPERM;
}

std::string temporary_name(const std::string& final_name, int attempt) {
  const process_mark p = this_process();
  std::string ending = ".tmp" + std::to_string(p.pid) + "-" + std::to_string(p.start);
  if (attempt > 0) ending += "-" + std::to_string(attempt);
  const std::size_t room = NAME_MAX - ending.size();
  return final_name.substr(0, room) + ending;
}

bool temporary_of(const std::string& name, process_mark& maker) {
  const std::size_t at = name.rfind(".tmp");
  if (at == std::string::npos || at == 0) return false;
  const char* rest = name.c_str() + at + 4;
  process_mark p;
  unsigned long long pid = 0;
  const char* after_pid = rest;
  if (!digits(after_pid, pid)) return false;
  // "<name>.tmp<pid>", as runs of earlier versions named them: the id
  // alone tells, and a file under our own id can only be an earlier
  // process's.
  if (*after_pid == '\0') {
    if (pid == 0 || pid > static_cast<unsigned long long>(INT_MAX)) return false;
    maker.pid = static_cast<long>(pid);
    maker.start = pid == static_cast<unsigned long long>(this_process().pid) ? ~0ULL : 0;
    return true;
  }
  if (!mark_at(rest, p)) return false;
  unsigned long long attempt = 0;
  if (*rest == '-' && !digits(++rest, attempt)) return false;
  if (*rest != '\0') return false;
  maker = p;
  return true;
}

void remove_dead_temporaries(int folder, const std::string& shown) {
  io_context leftovers("leftovers ");
  DIR* d = io_open_entries(folder);
  if (d == nullptr) return;
  while (const dirent* e = io_next_entry(d)) {
    process_mark maker;
    if (!temporary_of(e->d_name, maker) || still_running(maker)) continue;
    struct stat st;
    if (!io_stat_at(folder, e->d_name, &st, AT_SYMLINK_NOFOLLOW)) continue;
    if (!S_ISREG(st.st_mode) || !ours(st)) continue;
    io_unlink_at(folder, e->d_name, 0, shown == "." ? e->d_name : shown + "/" + e->d_name);
  }
  io_close_entries(d);
}

std::string scratch_root() {
  const char* tmp = std::getenv("TMPDIR");
  return tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
}

std::string scratch_name_start(const char* prefix) {
  const process_mark p = this_process();
  return std::string(prefix) + "-" + std::to_string(p.pid) + "-" + std::to_string(p.start) + "-";
}

bool remove_tree(int at, const char* name) {
  // Clearing away, as a discarded temporary is: no call here is one a test
  // fails, and an interrupted one is made again.
  int folder;
  while ((folder = openat(at, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)) < 0 &&
         errno == EINTR) {
  }
  if (folder < 0) return false;
  DIR* d;
  while ((d = fdopendir(folder)) == nullptr && errno == EINTR) {
  }
  if (d != nullptr) {
    for (;;) {
      errno = 0;
      const dirent* e = readdir(d);
      if (e == nullptr && errno == EINTR) continue;
      if (e == nullptr) break;
      if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
      if (unlinkat(folder, e->d_name, 0) != 0 && (errno == EISDIR || errno == EPERM))
        remove_tree(folder, e->d_name);
    }
    closedir(d);
  } else {
    close(folder);
  }
  int removed;
  while ((removed = unlinkat(at, name, AT_REMOVEDIR)) != 0 && errno == EINTR) {
  }
  return removed == 0;
}

void remove_dead_scratch_folders() {
  io_context leftovers("leftovers ");
  const int root = io_open_folder(AT_FDCWD, scratch_root().c_str(), true);
  if (root < 0) return;
  if (DIR* d = io_open_entries(root)) {
    while (const dirent* e = io_next_entry(d)) {
      for (const char* prefix : scratch_prefixes) {
        const std::size_t length = std::strlen(prefix);
        if (std::strncmp(e->d_name, prefix, length) != 0 || e->d_name[length] != '-') continue;
        const char* rest = e->d_name + length + 1;
        process_mark maker;
        if (!mark_at(rest, maker) || *rest != '-' || still_running(maker)) continue;
        struct stat st;
        if (!io_stat_at(root, e->d_name, &st, AT_SYMLINK_NOFOLLOW)) continue;
        if (S_ISDIR(st.st_mode) && ours(st)) remove_tree(root, e->d_name);
      }
    }
    io_close_entries(d);
  }
  close(root);
}
