// The one way kalvox, kalvox-bank and kalvox-live put a file in its place:
// written under a temporary name beside it, synced, and renamed over the
// name only when whole, so that the name holds the earlier file or the new
// one, never a part. The temporary is made afresh (never through a link,
// never over a file that is there) with the file's final mode, relative to
// the folder opened once, so that a folder swapped for a link on the way
// is never followed. It is registered before it exists, and a failure, a
// discard or a signal removes it. Every call goes through the file seam.
#pragma once

#include <memory>
#include <string>

#include "core/file_io.h"

struct open_folder;

// How a file takes its place.
struct placement {
  // A name made from a description: no folder on the way may be a link.
  bool no_link_on_the_way = false;
  // A file that is there keeps its mode and owner: a private description
  // stays private once saved.
  bool keep_mode_and_owner = false;
  // A link at the name is the musician's own: the file it leads to is
  // replaced, beside itself, and the link stays.
  bool beside_link_target = false;
};

class placed_file {
 public:
  placed_file() = default;
  // Removes the temporary, unless it took its name.
  ~placed_file();
  placed_file(const placed_file&) = delete;
  placed_file& operator=(const placed_file&) = delete;

  // Creates the temporary of target into f; false (errno says why) when it
  // cannot be. Temporaries that dead processes left in the folder go first.
  bool create(out_file& f, const std::string& target, const placement& how = {});

  // Synced and closed, still under its temporary name: true when all of it
  // arrived.
  bool finish(out_file& f);

  // Renamed into place: only a finished file, or one still open (still_open)
  // that is synced since its last write. False when it stays temporary.
  bool commit(const out_file* still_open = nullptr);

  // The folder synced, so that the rename lasts; false on file systems
  // that cannot.
  bool sync_folder();

  // Removes the temporary, if there is one.
  void discard();

  // Takes the file out of its place again, once committed: a file that
  // would tell an untruth goes.
  bool withdraw();

  bool pending() const { return slot_ >= 0; }
  bool committed() const { return committed_; }
  // The name it takes, as given (or as its links lead, beside_link_target).
  const std::string& target() const { return target_; }
  // Its folder, for the record of calls: "." for the current one.
  const std::string& folder_name() const { return folder_name_; }
  // The folder, as the system knows it: a file placed twice in one folder
  // syncs it once.
  int folder() const;

 private:
  std::shared_ptr<open_folder> folder_;
  std::string target_, folder_name_, base_, temporary_;
  int slot_ = -1;
  bool finished_ = false;
  bool committed_ = false;
};

// An exclusive advisory lock held through a file, so that two runs on one
// bank take turns. The file is created if need be, never through a link.
class held_lock {
 public:
  held_lock() = default;
  ~held_lock();
  held_lock(const held_lock&) = delete;
  held_lock& operator=(const held_lock&) = delete;

  // Waits while another process holds it; false (errno says why) when it
  // cannot be had.
  bool take(const std::string& path, const placement& how = {});
  // Its file removed while the lock is still held, then let go: a process
  // waiting for it takes it again under the name.
  void release();
  bool held() const { return fd_ >= 0; }

 private:
  std::shared_ptr<open_folder> folder_;
  std::string name_;
  int fd_ = -1;
  int slot_ = -1;
};

// A folder held open while many files are placed in it one after another,
// so that it is opened, and cleared of what dead processes left, once.
class folder_in_use {
 public:
  explicit folder_in_use(const std::string& folder);
  bool open() const { return folder_ != nullptr; }

 private:
  std::shared_ptr<open_folder> folder_;
};

// The folder part of a path and its last part: ("sub/", "x.s1m"), ("",
// "x.s1m").
void split_path(const std::string& path, std::string& folder, std::string& name);
