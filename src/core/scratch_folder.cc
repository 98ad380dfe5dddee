/*
 * Makes a private folder of the job's own under the scratch root and removes it, with everything
 * in it, when the object goes. The folder is registered before it exists and then keeps its own
 * descriptor in the registry. root_ stays open so that removal works relative to it. write creates
 * files relative to fd_, never by path.
 */
#include "core/scratch_folder.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>

#include "core/file_io.h"
#include "core/file_registry.h"
#include "core/leftovers.h"

namespace {

// Six letters or digits, as mkdtemp would choose them.
std::string random_ending() {
  static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  unsigned char bytes[6] = {};
  // Any failure or short read of getrandom falls back to the counter.
  if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
    // Without the system's randomness a counter does: the names are
    // created exclusively all the same.
    static unsigned counter = 0;
    for (unsigned char& b : bytes) b = static_cast<unsigned char>(counter++ * 37 + getpid());
  }
  std::string ending;
  // sizeof letters counts the closing null, so the modulus covers only the 62 characters before
  // it.
  for (unsigned char b : bytes) ending += letters[b % (sizeof letters - 1)];
  return ending;
}

}  // namespace

scratch_folder::scratch_folder(const char* prefix, const char* ending) {
  const std::string root = scratch_root();
  root_ = io_open_folder(AT_FDCWD, root.c_str(), true);
  if (root_ < 0) return;
  // Only a random ending is retried after EEXIST; a fixed ending, a full registry or any other
  // error ends the attempts.
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name = scratch_name_start(prefix) + (ending != nullptr ? ending : random_ending());
    // Registered before it exists: a signal at any moment finds it.
    const int slot = reserve_file(registered_kind::scratch_folder, root_, name.c_str());
    if (slot < 0) break;
    publish_file(slot);
    if (!io_make_folder_at(root_, name.c_str(), 0700)) {
      const int why = errno;
      release_file(slot);
      if (why == EEXIST && ending == nullptr) continue;
      break;
    }
    // A folder that was made but cannot be opened is removed again, so nothing is left behind.
    const int fd = io_open_folder(root_, name.c_str(), false);
    if (fd < 0) {
      release_file(slot);
      remove_tree(root_, name.c_str());
      break;
    }
    set_own_descriptor(slot, fd);
    slot_ = slot;
    fd_ = fd;
    name_ = name;
    path_ = root + "/" + name;
    return;
  }
  // Every failure ends here with path_ empty, so made() is false.
  close(root_);
  root_ = -1;
}

scratch_folder::~scratch_folder() {
  if (slot_ >= 0) {
    // The slot is released only after the tree is gone.
    remove_tree(root_, name_.c_str());
    release_file(slot_);
    close(fd_);
  }
  if (root_ >= 0) close(root_);
}

bool scratch_folder::write(const std::string& name, const std::string& bytes) const {
  if (fd_ < 0) return false;
  out_file f;
  const int fd = io_create_at(fd_, name.c_str(), 0600);
  if (fd < 0) return false;
  io_attach(f, fd, name);
  const bool written = io_write(bytes.data(), bytes.size(), &f);
  // The file is closed whatever the write did; the result is true only when both succeeded.
  return io_close(&f) && written;
}
