// A folder of a job's own under $TMPDIR, open to its owner alone, for files
// nobody keeps: a SoundFont on its way to the synthesizer, a live render's
// description and bank. Its name carries the process that made it, so that
// the next run of any of the three programs removes it should this process
// be killed; a signal that ends the process removes it at once.
#pragma once

#include <string>

class scratch_folder {
 public:
  // prefix: the program's name, "kalvox-bank" or "kalvox-live". ending:
  // the name's last part, for the one folder of its kind that a process
  // keeps as long as it runs; random when null.
  explicit scratch_folder(const char* prefix, const char* ending = nullptr);
  // Removed with everything in it.
  ~scratch_folder();
  scratch_folder(const scratch_folder&) = delete;
  scratch_folder& operator=(const scratch_folder&) = delete;

  // False when it could not be made; path() is then empty.
  bool made() const { return !path_.empty(); }
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

  // A file of these bytes made in it, with no sync: it is thrown away with
  // the folder. False when it could not be written whole.
  bool write(const std::string& name, const std::string& bytes) const;

 private:
  std::string path_, name_;
  int root_ = -1, fd_ = -1, slot_ = -1;
};
