#include "core/temporaries.h"

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

enum file_role : int { bank_or_log, plot_script, lock_file };

// Room for a bank, its log, its lock and a script for each of 1024 waves.
constexpr int slots = 1040;
constexpr int name_size = 64;

struct registered {
  char temporary[name_size];
  char final_name[name_size];
  char wave[8];
  file_role role;
  // Read by a signal handler: set only once the names are complete.
  volatile sig_atomic_t in_use;
};

registered files[slots];
int lock_fd = -1;

void make_temporary_name(char* out, const char* final_name) {
  std::snprintf(out, name_size, "%s.tmp%ld", final_name, static_cast<long>(getpid()));
}

registered* find(const char* final_name, file_role role) {
  for (registered& r : files)
    if (r.in_use && r.role == role && std::strcmp(r.final_name, final_name) == 0) return &r;
  return nullptr;
}

registered* enter(const char* final_name, const char* wave, file_role role) {
  registered* r = find(final_name, role);
  if (r != nullptr) return r;
  for (int k = 0; r == nullptr && k < slots; ++k)
    if (!files[k].in_use) r = &files[k];
  if (r == nullptr) return nullptr;
  r->in_use = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  if (role == lock_file)
    std::snprintf(r->temporary, name_size, "%s.lock", final_name);
  else
    make_temporary_name(r->temporary, final_name);
  std::snprintf(r->final_name, name_size, "%s", final_name);
  std::snprintf(r->wave, sizeof r->wave, "%s", wave);
  r->role = role;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  r->in_use = 1;
  return r;
}

void leave(registered* r) { r->in_use = 0; }

bool registered_temporary(const char* path) {
  for (const registered& r : files)
    if (r.in_use && std::strcmp(r.temporary, path) == 0) return true;
  return false;
}

// A run killed outright leaves its temporaries. Under our process id they
// can only be an earlier process's; under another's, they go once that
// process is gone.
void remove_leftovers(const char* final_name) {
  const char* slash = std::strrchr(final_name, '/');
  std::string folder = slash == nullptr ? "." : std::string(final_name, slash);
  std::string stem = std::string(slash == nullptr ? final_name : slash + 1) + ".tmp";
  DIR* d = opendir(folder.c_str());
  if (d == nullptr) return;
  while (const dirent* e = readdir(d)) {
    const char* name = e->d_name;
    if (std::strncmp(name, stem.c_str(), stem.size()) != 0) continue;
    const char* digits = name + stem.size();
    if (*digits == '\0' || std::strspn(digits, "0123456789") != std::strlen(digits)) continue;
    long pid = std::strtol(digits, nullptr, 10);
    std::string path = slash == nullptr ? name : folder + "/" + name;
    if (registered_temporary(path.c_str())) continue;
    bool alive = pid != getpid() && pid > 0 && (kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM);
    if (!alive) io_unlink(path.c_str());
  }
  closedir(d);
}

}  // namespace

void temporaries_start() {
  for (registered& r : files) r.in_use = 0;
}

bool create_temporary(out_file& f, const char* final_name, const char* wave) {
  file_role role = wave[0] == '\0' ? bank_or_log : plot_script;
  registered* r = enter(final_name, wave, role);
  if (r == nullptr) return false;
  remove_leftovers(final_name);
  // A script of a wave whose name an earlier wave of this run had: the
  // later one replaces it, as it would in place.
  if (io_create(f, r->temporary)) return true;
  if (errno == EEXIST && io_unlink(r->temporary) && io_create(f, r->temporary)) return true;
  leave(r);
  return false;
}

bool commit_temporary(const char* final_name) {
  registered* r = find(final_name, bank_or_log);
  if (r == nullptr || !io_rename(r->temporary, r->final_name)) return false;
  leave(r);
  return true;
}

void discard_temporary(const char* final_name) {
  if (registered* r = find(final_name, bank_or_log)) {
    unlink(r->temporary);
    leave(r);
  }
}

const char* commit_plot_scripts() {
  for (registered& r : files) {
    if (!r.in_use || r.role != plot_script) continue;
    if (!io_rename(r.temporary, r.final_name)) return r.wave;
    leave(&r);
  }
  return nullptr;
}

void discard_plot_scripts() {
  for (registered& r : files) {
    if (!r.in_use || r.role != plot_script) continue;
    unlink(r.temporary);
    leave(&r);
  }
}

bool take_lock(const char* bank_name) {
  registered* r = enter(bank_name, "", lock_file);
  if (r == nullptr) return -1;
  lock_fd = io_lock(r->temporary);
  if (lock_fd < 0) leave(r);
  return lock_fd >= 0;
}

void remove_temporaries() {
  // The lock's file goes while the lock is still held: a run waiting for
  // it then takes the lock again under the name (see io_lock).
  for (registered& r : files) {
    if (!r.in_use) continue;
    while (unlink(r.temporary) != 0 && errno == EINTR) {
    }
    r.in_use = 0;
  }
  if (lock_fd >= 0) close(lock_fd);
  lock_fd = -1;
}

bool replaceable(const char* final_name, std::FILE* description, const char* template_path) {
  struct stat kind;
  if (lstat(final_name, &kind) != 0) return errno == ENOENT;
  if (is_same_file(final_name, description) || is_same_file(final_name, template_path))
    return false;
  if (S_ISLNK(kind.st_mode)) return true;
  return S_ISREG(kind.st_mode) && access(final_name, W_OK) == 0;
}
