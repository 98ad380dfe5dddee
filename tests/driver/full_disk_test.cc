// A real full disk, where the machine lets the test mount a small one: the
// run fails at the stage that ran out of room, and nothing is lost.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <vector>
#include <string>

#include "e2e/run_kalvox.h"

using namespace kalvox_test;

namespace {

// A folder on a tmpfs of the given size, unmounted when done.
class small_disk {
 public:
  explicit small_disk(const char* size, unsigned long flags = 0) {
    std::string options = std::string("size=") + size;
    mounted_ = mount("tmpfs", dir_.path().c_str(), "tmpfs", flags, options.c_str()) == 0;
  }
  ~small_disk() {
    if (mounted_) umount(dir_.path().c_str());
  }
  bool mounted() const { return mounted_; }
  const temp_dir& dir() const { return dir_; }

 private:
  temp_dir dir_;
  bool mounted_ = false;
};

const std::string earlier_bank = "the earlier bank, whole";

TEST(FullDisk, RunOutOfRoomLeavesTheEarlierBank) {
  struct {
    const char* size;
    const char* description;
    const char* message;
  } const cases[] = {
      // The placeholder header alone does not fit.
      {"64k", "file bank\nvoice Tone Wv\nwave\nsample 69 69 69 441\nharmonic 1 0\n",
       "Error:  Failed to write s1m header.\n"},
      // The header fits; a wave of 128 samples does not.
      {"100k", "file bank\nvoice Str St 0 0 127\nset\nsplit 1\ncondition < 3\n",
       "Error (wave Str1):  Failed to write sample data.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    small_disk disk(c.size);
    if (!disk.mounted()) GTEST_SKIP() << "this machine does not let the test mount a tmpfs";
    const temp_dir& dir = disk.dir();
    dir.write("desc.txt", std::string(c.description));
    dir.write("bank.s1m", earlier_bank);
    // The template lives elsewhere: only the run's own files use the disk.
    temp_dir elsewhere;
    elsewhere.write("init.s1m", std::vector<unsigned char>(header_size, 0));
    run_result r = run_in(dir, {"desc.txt", elsewhere.file("init.s1m")});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.log, std::string("Output File:  bank.s1m\n") + c.message);
    EXPECT_EQ(dir.read_text("bank.s1m"), earlier_bank);
    EXPECT_EQ(r.files, (std::vector<std::string>{"bank.log", "bank.s1m", "desc.txt"}));
  }
}

// A folder that cannot be written even by root: a read-only disk.
TEST(FullDisk, ReadOnlyFolder) {
  small_disk disk("64k", MS_RDONLY);
  if (!disk.mounted()) GTEST_SKIP() << "this machine does not let the test mount a tmpfs";
  temp_dir elsewhere;
  write_description_and_template(elsewhere, minimal_bank_description);
  run_result r =
      run_in(disk.dir(), {elsewhere.file("desc.txt"), elsewhere.file("init.s1m")}, "bank");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.stdout_text, error_line(1, "Cannot open log file."));
  EXPECT_EQ(r.files, std::vector<std::string>{});
}

}  // namespace
