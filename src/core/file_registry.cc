#include "core/file_registry.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>

namespace {

enum slot_state : int { free_slot = 0, reserved = 1, published = 2 };

// Room for a bank, its log, its lock and a plot script for each of 1,024
// waves, with some to spare for the other programs' few files at a time.
constexpr int slot_count = 1280;

struct slot {
  std::atomic<int> state{free_slot};
  registered_kind kind = registered_kind::temporary;
  int folder = -1;
  std::atomic<int> own{-1};
  char name[NAME_MAX + 1] = {};
};

slot slots[slot_count];
std::mutex reserving;

void remove_name(int folder, const char* name, int flags) {
  while (unlinkat(folder, name, flags) != 0 && errno == EINTR) {
  }
}

void remove_slot(slot& s) {
  const int own = s.own.load();
  switch (s.kind) {
    case registered_kind::temporary:
      remove_name(s.folder, s.name, 0);
      break;
    case registered_kind::lock:
      // Removed while still held: a run waiting for it takes it again
      // under the name.
      remove_name(s.folder, s.name, 0);
      if (own >= 0) close(own);
      break;
    case registered_kind::scratch_folder:
      if (own >= 0) {
        empty_folder(own);
        close(own);
      }
      remove_name(s.folder, s.name, AT_REMOVEDIR);
      break;
  }
}

}  // namespace

int reserve_file(registered_kind kind, int folder, const char* name) {
  if (std::strlen(name) > NAME_MAX) {
    errno = ENAMETOOLONG;
    return -1;
  }
  std::lock_guard<std::mutex> hold(reserving);
  for (int k = 0; k < slot_count; ++k) {
    slot& s = slots[k];
    if (s.state.load() != free_slot) continue;
    s.kind = kind;
    s.folder = folder;
    s.own = -1;
    std::strcpy(s.name, name);
    s.state = reserved;
    return k;
  }
  errno = EMFILE;
  return -1;
}

void publish_file(int slot_index, int own) {
  slot& s = slots[slot_index];
  s.own = own;
  // Everything the handler reads is in place before it may read it.
  s.state = published;
}

void set_own_descriptor(int slot_index, int own) { slots[slot_index].own = own; }

void unpublish_file(int slot_index) {
  slot& s = slots[slot_index];
  s.state = reserved;
  s.own = -1;
}

void release_file(int slot_index) {
  if (slot_index < 0) return;
  std::lock_guard<std::mutex> hold(reserving);
  slots[slot_index].state = free_slot;
}

void remove_registered_files() {
  for (registered_kind pass : {registered_kind::temporary, registered_kind::lock,
                               registered_kind::scratch_folder})
    for (slot& s : slots) {
      if (s.state.load() != published || s.kind != pass) continue;
      remove_slot(s);
      s.state = free_slot;
    }
}

void empty_folder(int folder) {
  // getdents64 rather than readdir: no allocation, so a signal handler may
  // do it. A folder of ours holds files only; a few passes catch what the
  // removals shift past the listing.
  alignas(8) char entries[4096];
  for (int pass = 0; pass < 4; ++pass) {
    bool removed = false;
    if (lseek(folder, 0, SEEK_SET) != 0) return;
    for (;;) {
      const long n = syscall(SYS_getdents64, folder, entries, sizeof entries);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      for (long at = 0; at < n;) {
        // struct linux_dirent64: inode, offset, record length, type, name.
        unsigned short length;
        std::memcpy(&length, entries + at + 16, sizeof length);
        const char* name = entries + at + 19;
        at += length;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
        if (unlinkat(folder, name, 0) == 0) removed = true;
      }
    }
    if (!removed) return;
  }
}
