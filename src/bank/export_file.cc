#include "bank/export_file.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "bank/bank_reader.h"
#include "core/file_io.h"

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

void sync_folder(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  // Some file systems cannot sync a folder; the file is in place all the same.
  fsync(fd);
  close(fd);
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
  // Signals are blocked from the moment the temporary exists until its
  // name is in the handler's list.
  sigset_t all, before;
  sigfillset(&all);
  for (int n = 0; n < 100 && stream_ == nullptr; ++n) {
    temporary_ = path + ".tmp" + std::to_string(getpid()) + (n == 0 ? "" : "." + std::to_string(n));
    if (temporary_.size() >= PATH_MAX) break;
    sigprocmask(SIG_BLOCK, &all, &before);
    int fd;
    do
      fd = open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    while (fd < 0 && errno == EINTR);
    if (fd >= 0) {
      slot_ = take_slot(temporary_);
      stream_ = fdopen(fd, "wb");
      if (stream_ == nullptr) {
        close(fd);
        unlink(temporary_.c_str());
        if (slot_ >= 0) live[slot_] = 0;
      }
    }
    sigprocmask(SIG_SETMASK, &before, nullptr);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (stream_ == nullptr) throw bank_error("cannot create " + path);
}

export_file::~export_file() {
  if (stream_ != nullptr) {
    io_close(stream_);
    unlink(temporary_.c_str());
  }
  if (slot_ >= 0) live[slot_] = 0;
}

void export_file::write(const void* bytes, std::size_t size) {
  if (size > 0 && !io_write(bytes, size, stream_)) fail();
}

void export_file::fail() const { throw bank_error("cannot write " + path_); }

void export_file::commit() {
  if (io_failed(stream_) || !io_sync(stream_)) fail();
  std::FILE* f = stream_;
  stream_ = nullptr;
  if (!io_close(f)) {
    unlink(temporary_.c_str());
    fail();
  }
  if (!io_rename(temporary_.c_str(), path_.c_str())) {
    unlink(temporary_.c_str());
    fail();
  }
  if (slot_ >= 0) live[slot_] = 0;
  slot_ = -1;
  sync_folder(path_);
}
