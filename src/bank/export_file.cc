#include "bank/export_file.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "bank/bank_reader.h"

namespace {

// The temporaries open now, for the signal handler: a slot's name is
// complete before it is marked live.
constexpr int slots = 4;
char names[slots][PATH_MAX];
volatile sig_atomic_t live[slots];

void on_interrupt(int sig) {
  for (int k = 0; k < slots; ++k)
    if (live[k]) unlink(names[k]);
  signal(sig, SIG_DFL);
  raise(sig);
}

int take_slot(const std::string& name) {
  for (int k = 0; k < slots; ++k) {
    if (live[k]) continue;
    std::snprintf(names[k], sizeof names[k], "%s", name.c_str());
    live[k] = 1;
    return k;
  }
  return -1;
}

}  // namespace

void guard_exports_against_signals() {
  struct sigaction handle = {};
  handle.sa_handler = on_interrupt;
  sigemptyset(&handle.sa_mask);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &handle, nullptr);
  signal(SIGXFSZ, SIG_IGN);
}

export_file::export_file(const bank& b, const std::string& path) : path_(path) {
  if (is_bank_file(b, path)) throw bank_error(path + " is the bank itself");
  // The temporary's name is in the signal handler's list before the file
  // exists, so that a signal at any moment finds it.
  for (int n = 0; n < 100 && !open_; ++n) {
    temporary_ = path + ".tmp" + std::to_string(getpid()) + (n == 0 ? "" : "." + std::to_string(n));
    if (temporary_.size() >= PATH_MAX) break;
    slot_ = take_slot(temporary_);
    open_ = io_create(file_, temporary_.c_str());
    if (open_) break;
    const int why = errno;
    if (slot_ >= 0) live[slot_] = 0;
    slot_ = -1;
    if (why != EEXIST) break;
  }
  if (!open_) throw bank_error("cannot create " + path);
}

export_file::~export_file() {
  if (open_) {
    io_close(&file_);
    io_unlink(temporary_.c_str());
  }
  if (slot_ >= 0) live[slot_] = 0;
}

void export_file::write(const void* bytes, std::size_t size) {
  if (size > 0 && !io_write(bytes, size, &file_)) fail();
}

void export_file::fail() const { throw bank_error("cannot write " + path_); }

void export_file::commit() {
  if (io_failed(&file_) || !io_sync(&file_)) fail();
  open_ = false;
  if (!io_close(&file_) || !io_rename(temporary_.c_str(), path_.c_str())) {
    io_unlink(temporary_.c_str());
    fail();
  }
  if (slot_ >= 0) live[slot_] = 0;
  slot_ = -1;
  // Some file systems cannot sync a folder; the file is in place all the same.
  io_sync_folder(path_.c_str());
}
