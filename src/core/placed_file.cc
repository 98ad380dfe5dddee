#include "core/placed_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <mutex>
#include <utility>

#include "core/file_registry.h"
#include "core/interrupts.h"
#include "core/leftovers.h"

// A folder opened once for every file placed in it: the registry's
// signal handler and every create, rename and sync work relative to it.
struct open_folder {
  int fd = -1;
  ~open_folder() {
    if (fd >= 0) close(fd);
  }
};

namespace {

// The folders open now, by device and inode: a run's thousand plot scripts
// share one descriptor.
std::mutex folders_lock;
std::map<std::pair<dev_t, ino_t>, std::weak_ptr<open_folder>> folders;

// Opens the folder part of a path (empty: the current folder). A folder
// opened anew is cleared of the temporaries that dead processes left.
std::shared_ptr<open_folder> open_folder_of(const std::string& folder, bool no_link_on_the_way) {
  int fd = -1;
  if (folder.empty()) {
    fd = io_open_folder(AT_FDCWD, ".", true);
  } else if (!no_link_on_the_way) {
    fd = io_open_folder(AT_FDCWD, folder.c_str(), true);
  } else {
    // One step at a time, none of them through a link.
    fd = io_open_folder(AT_FDCWD, folder[0] == '/' ? "/" : ".", true);
    for (std::size_t at = 0; fd >= 0 && at < folder.size();) {
      std::size_t end = folder.find('/', at);
      if (end == std::string::npos) end = folder.size();
      const std::string step = folder.substr(at, end - at);
      at = end + 1;
      if (step.empty() || step == ".") continue;
      const int next = io_open_folder(fd, step.c_str(), false);
      const int why = errno;
      close(fd);
      fd = next;
      errno = why;
    }
  }
  if (fd < 0) return nullptr;
  struct stat st;
  if (!io_fstat(fd, &st)) {
    close(fd);
    return nullptr;
  }
  std::lock_guard<std::mutex> hold(folders_lock);
  std::weak_ptr<open_folder>& known = folders[{st.st_dev, st.st_ino}];
  if (std::shared_ptr<open_folder> shared = known.lock()) {
    close(fd);
    return shared;
  }
  auto opened = std::make_shared<open_folder>();
  opened->fd = fd;
  known = opened;
  remove_dead_temporaries(fd, folder.empty() ? "." : folder.substr(0, folder.size() - 1));
  return opened;
}

// Follows the links at path to the file they lead to, for a file to be
// replaced beside its target; a path that is no link stays. False when
// the way cannot be looked at: taken for "no link", the link would give
// way to a file of its own and the file it led to keep its old text.
bool through_links(std::string& path) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    if (!io_stat_at(AT_FDCWD, path.c_str(), &st, AT_SYMLINK_NOFOLLOW)) return errno == ENOENT;
    if (!S_ISLNK(st.st_mode)) return true;
    const std::string to = io_read_link_at(AT_FDCWD, path.c_str());
    if (to.empty()) return false;
    std::string folder, name;
    split_path(path, folder, name);
    path = to[0] == '/' ? to : folder + to;
  }
  errno = ELOOP;
  return false;
}

// Removes a name the registry no longer covers.
void remove_quietly(int folder, const std::string& name) {
  while (unlinkat(folder, name.c_str(), 0) != 0 && errno == EINTR) {
  }
}

}  // namespace

void split_path(const std::string& path, std::string& folder, std::string& name) {
  const std::size_t slash = path.rfind('/');
  folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  name = slash == std::string::npos ? path : path.substr(slash + 1);
}

folder_in_use::folder_in_use(const std::string& folder)
    : folder_(open_folder_of(folder.empty() || folder.back() == '/' ? folder : folder + "/", false)) {}

placed_file::~placed_file() { discard(); }

int placed_file::folder() const { return folder_ ? folder_->fd : -1; }

bool placed_file::create(out_file& f, const std::string& target, const placement& how) {
  discard();
  finished_ = false;
  committed_ = false;
  target_ = target;
  if (how.beside_link_target && !through_links(target_)) return false;
  std::string folder;
  split_path(target_, folder, base_);
  folder_name_ = folder.empty() ? "." : folder.substr(0, folder.size() - 1);
  if (base_.empty() || base_ == "." || base_ == "..") {
    errno = EISDIR;
    return false;
  }
  folder_ = open_folder_of(folder, how.no_link_on_the_way);
  if (!folder_) return false;

  // The mode it will have, from its creation on: never wider for a moment.
  mode_t mode = 0666;
  struct stat was {};
  bool keeping = false;
  if (how.keep_mode_and_owner) {
    if (io_stat_at(folder_->fd, base_.c_str(), &was, AT_SYMLINK_NOFOLLOW))
      keeping = S_ISREG(was.st_mode);
    else if (errno != ENOENT)
      return false;
    if (keeping) mode = was.st_mode & 0777;
  }
  int fd = -1;
  for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
    const std::string name = temporary_name(base_, attempt);
    const int slot = reserve_file(registered_kind::temporary, folder_->fd, name.c_str());
    if (slot < 0) return false;
    publish_file(slot);
    fd = io_create_at(folder_->fd, name.c_str(), mode);
    if (fd >= 0) {
      slot_ = slot;
      temporary_ = name;
      break;
    }
    const int why = errno;
    release_file(slot);
    errno = why;
    // A name taken (by a planted file, say) is left alone: the next one.
    if (why != EEXIST) return false;
  }
  if (fd < 0) return false;
  io_attach(f, fd, (folder_name_ == "." ? "" : folder) + temporary_);
  if (keeping) {
    // The owner first: a change of owner clears the set-id bits that the
    // mode then puts back. Only the superuser may give a file away.
    struct stat made;
    bool ok = io_fstat(fd, &made);
    if (ok && (made.st_uid != was.st_uid || made.st_gid != was.st_gid))
      ok = io_change_owner(fd, was.st_uid, was.st_gid) || errno == EPERM;
    ok = ok && io_change_mode(fd, was.st_mode & 07777);
    if (!ok) {
      const int why = errno;
      io_close(&f);
      discard();
      errno = why;
      return false;
    }
  }
  return true;
}

bool placed_file::finish(out_file& f) {
  const bool synced = !io_failed(&f) && io_sync(&f);
  const bool closed = io_close(&f);
  finished_ = synced && closed;
  if (!finished_ && errno == 0) errno = EIO;
  return finished_;
}

bool placed_file::commit(const out_file* still_open) {
  const bool whole = still_open != nullptr
                         ? !io_failed(still_open) && !still_open->unsynced && still_open->used == 0
                         : finished_;
  if (slot_ < 0 || !whole) {
    errno = EIO;
    return false;
  }
  const std::string shown_folder = folder_name_ == "." ? "" : folder_name_ + "/";
  if (!io_rename_at(folder_->fd, temporary_.c_str(), base_.c_str(), shown_folder + temporary_,
                    shown_folder + base_))
    return false;
  release_file(slot_);
  slot_ = -1;
  committed_ = true;
  return true;
}

bool placed_file::sync_folder() {
  if (!folder_) return false;
  return io_sync_fd(folder_->fd, folder_name_);
}

void placed_file::discard() {
  if (slot_ < 0) return;
  remove_quietly(folder_->fd, temporary_);
  release_file(slot_);
  slot_ = -1;
}

bool placed_file::withdraw() {
  if (!committed_) return false;
  committed_ = false;
  const std::string shown = folder_name_ == "." ? base_ : folder_name_ + "/" + base_;
  return io_unlink_at(folder_->fd, base_.c_str(), 0, shown);
}

held_lock::~held_lock() { release(); }

bool held_lock::take(const std::string& path, const placement& how) {
  release();
  std::string folder;
  split_path(path, folder, name_);
  folder_ = open_folder_of(folder, how.no_link_on_the_way);
  if (!folder_) return false;
  // Its slot is had before the lock, and published only once the lock is
  // held: a signal before then must not remove another run's lock file.
  slot_ = reserve_file(registered_kind::lock, folder_->fd, name_.c_str());
  if (slot_ < 0) return false;
  for (;;) {
    // Whether this process made the file: only then may it take it away
    // again when the lock cannot be had. A file it made is registered the
    // moment it exists, one it found only once the lock on it is held.
    bool made = true;
    int fd;
    {
      signals_held waiting;
      fd = io_open_at(folder_->fd, name_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW);
      if (fd >= 0) publish_file(slot_, fd);
    }
    if (fd < 0 && errno == EEXIST) {
      made = false;
      fd = io_open_at(folder_->fd, name_.c_str(), O_RDWR | O_NOFOLLOW);
      if (fd < 0 && errno == ENOENT) continue;
    }
    if (fd < 0) break;
    // The process that held the lock removes its file before it lets go: a
    // lock on a file no longer under that name holds nothing, and the
    // waiting process takes it again under the name.
    struct stat held {}, named {};
    const bool looked = io_lock_fd(fd) && io_fstat(fd, &held) &&
                        (io_stat_at(folder_->fd, name_.c_str(), &named, AT_SYMLINK_NOFOLLOW) ||
                         errno == ENOENT);
    if (!looked) {
      const int why = errno;
      {
        signals_held waiting;
        if (made) remove_quietly(folder_->fd, name_);
        unpublish_file(slot_);
        close(fd);
      }
      errno = why;
      break;
    }
    if (named.st_nlink > 0 && held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
      fd_ = fd;
      publish_file(slot_, fd);
      const std::string shown = folder.empty() ? name_ : folder + name_;
      record_io_call("lock " + shown);
      return true;
    }
    {
      signals_held waiting;
      unpublish_file(slot_);
      close(fd);
    }
  }
  const int why = errno;
  release_file(slot_);
  slot_ = -1;
  errno = why;
  return false;
}

void held_lock::release() {
  if (fd_ >= 0) {
    // Unregistered first: a signal now must not close the descriptor again.
    release_file(slot_);
    slot_ = -1;
    remove_quietly(folder_->fd, name_);
    close(fd_);
    fd_ = -1;
  }
  if (slot_ >= 0) release_file(slot_);
  slot_ = -1;
}
