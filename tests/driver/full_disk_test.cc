// A disk that fills up: the run fails at the stage that ran out of room,
// names the wave it was writing, and nothing is lost. A file-size limit
// makes every write beyond it fail as a full disk would, on any machine and
// without root; a real small disk is mounted where the machine allows it.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>
#include <string>

#include "support/run_kalvox.h"

using namespace kalvox_test;

namespace full_disk_test {

// kalvox run in a child whose files may grow to `limit` bytes, with the
// limit's signal ignored, so that writes beyond it fail with EFBIG.
run_result run_limited(const temp_dir& dir, long limit) {
  pid_t pid = fork();
  if (pid == 0) {
    struct rlimit size = {static_cast<rlim_t>(limit), static_cast<rlim_t>(limit)};
    if (chdir(dir.path().c_str()) != 0 || setrlimit(RLIMIT_FSIZE, &size) != 0) _exit(99);
    int out = open(".printed", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0 || dup2(out, 1) < 0) _exit(99);
    close(out);
    signal(SIGXFSZ, SIG_IGN);
    execl(KALVOX_BIN, KALVOX_BIN, "desc.txt", static_cast<char*>(nullptr));
    _exit(98);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  run_result r;
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.stdout_text = dir.read_text(".printed");
  std::remove(dir.file(".printed").c_str());
  r.log_exists = dir.exists("bank.log");
  r.bank_exists = dir.exists("bank.s1m");
  r.log = dir.read_text("bank.log");
  r.bank = dir.read_bytes("bank.s1m");
  r.files = dir.list();
  return r;
}

const std::string earlier_bank = "the earlier bank, whole";
const std::string earlier_log = "the earlier log, whole";
const std::string earlier_script = "the earlier script, whole";

// A voice over the whole keyboard, a sample a note, every harmonic: many
// harmonics to list and plot for the data they make.
const std::string every_harmonic = "voice Big St 0 0 127\nset\nsplit 1\ncondition > 0\n";

TEST(FullDisk, FileSizeLimit) {
  const std::string opened = "Output File:  bank.s1m\n";
  struct {
    const char* what;
    long limit;
    std::string description;
    std::string printed;
    std::string log;  // empty: the earlier log stays
  } const cases[] = {
      {"the placeholder header", 60000,
       "file bank\nvoice Tone Wv\nwave\nsample 69 69 69 441\nharmonic 1 0\n", "",
       opened + "Error:  Failed to write s1m header.\n"},
      {"a wave of 128 samples", 100000, "file bank\nvoice Str St 0 0 127\nset\nsplit 1\ncondition < 3\n",
       "", opened + "Error (wave Str1):  Failed to write sample data.\n"},
      // 4,046 bytes of data that the buffer takes whole: only handing them
      // to the system shows that they do not fit.
      {"data that fail only at the flush", 72000,
       "file bank\nvoice Low Wv\nwave\nsample 69 69 69 21.83\nharmonic 1 0\n", "",
       opened + "Error (wave Low1):  Failed to write sample data.\n"},
      // The first wave of the last voice fails, not its last.
      {"the first of two waves", 70300, "file bank\nvoice Choir Vo 2 36 84\nset\nsplit 24\n"
       "condition < 3\nset\nsplit 12\ncondition < 4\n",
       "", opened + "Error (wave Choir1):  Failed to write sample data.\n"},
      // A log that cannot take its lines cannot tell of it either.
      {"the log", 1000000, "file bank\noption debug\noption logws\n" + every_harmonic,
       "Error:  Failed to write log file.\n", ""},
      // The script of the voice before the last, named after its wave.
      {"a plot script", 600000, "file bank\noption mkplot\n" + every_harmonic +
       "voice Tone Wv\nwave\nsample 69 69 69 441\nharmonic 1 0\n",
       "", opened + "Error (wave Big1):  Cannot open plot file.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    temp_dir dir;
    write_description_and_template(dir, c.description);
    dir.write("bank.s1m", earlier_bank);
    dir.write("bank.log", earlier_log);
    dir.write("Big1.plt", earlier_script);
    run_result r = run_limited(dir, c.limit);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.stdout_text, c.printed);
    EXPECT_EQ(r.log, c.log.empty() ? earlier_log : c.log);
    EXPECT_EQ(dir.read_text("bank.s1m"), earlier_bank);
    EXPECT_EQ(dir.read_text("Big1.plt"), earlier_script);
    EXPECT_EQ(r.files, (std::vector<std::string>{"Big1.plt", "bank.log", "bank.s1m", "desc.txt",
                                                 "init.s1m"}));
  }
}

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
    if (!disk.mounted())
      GTEST_SKIP() << "mounting a tmpfs needs root; the file-size limit covers the same cases";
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
  if (!disk.mounted()) GTEST_SKIP() << "mounting a read-only tmpfs needs root";
  temp_dir elsewhere;
  write_description_and_template(elsewhere, minimal_bank_description);
  run_result r =
      run_in(disk.dir(), {elsewhere.file("desc.txt"), elsewhere.file("init.s1m")}, "bank");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.stdout_text, error_line(1, "Cannot open log file."));
  EXPECT_EQ(r.files, std::vector<std::string>{});
}

}  // namespace full_disk_test
