// The files a run writes are its own, whole, and in its folder: links are
// replaced and never followed, the template's name is refused however it
// is spelt, two runs on one bank take turns, and what killed runs left
// behind is no obstacle.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench_banks.h"
#include "core/leftovers.h"
#include "support/run_kalvox.h"

namespace fs = std::filesystem;
using namespace kalvox_test;

namespace run_files_test {

const std::string opened = "Output File:  bank.s1m\n";
const std::string tone =
    "file bank\noption mkplot\n\nvoice Tone Wv\nwave\nsample 69 69 69 441\nharmonic 1 0\n";

// Every file under the folder, with its bytes.
std::vector<std::pair<std::string, std::string>> contents(const temp_dir& dir) {
  std::vector<std::pair<std::string, std::string>> found;
  for (const std::string& f : dir.list())
    found.emplace_back(f, fs::is_regular_file(dir.file(f)) ? dir.read_text(f) : "(not a file)");
  return found;
}

TEST(RunFiles, LinksAreReplacedNeverFollowed) {
  const temp_dir whole;
  write_description_and_template(whole, tone);
  ASSERT_EQ(run_in(whole, {"desc.txt"}).status, 0);

  enum target { outside, dangling, description, template_file };
  struct {
    const char* link;
    target to;
    std::string printed;
    std::string log;  // empty: a whole run
  } const cases[] = {
      {"bank.log", outside, "", ""},
      {"bank.log", dangling, "", ""},
      {"bank.log", description, error_line(1, "Cannot open log file."), "(none)"},
      {"bank.log", template_file, error_line(1, "Cannot open log file."), "(none)"},
      {"bank.s1m", outside, "", ""},
      {"bank.s1m", dangling, "", ""},
      {"bank.s1m", description, "", opened + error_line(4, "Cannot open outputfile (s1m).")},
      {"bank.s1m", template_file, "", opened + error_line(4, "Cannot open outputfile (s1m).")},
      {"Tone1.plt", outside, "", ""},
      {"Tone1.plt", dangling, "", ""},
      {"Tone1.plt", description, "", opened + "Error (wave Tone1):  Cannot open plot file.\n"},
      {"Tone1.plt", template_file, "", opened + "Error (wave Tone1):  Cannot open plot file.\n"},
      // The lock's file is never a link: one there was put by someone else.
      {"bank.s1m.lock", outside, error_line(1, "Cannot open log file."), "(none)"},
      {"bank.s1m.lock", dangling, error_line(1, "Cannot open log file."), "(none)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.link) + " to target " + std::to_string(c.to));
    temp_dir dir, elsewhere;
    write_description_and_template(dir, tone);
    elsewhere.write("x", std::string("someone else's"));
    const std::string to = c.to == outside       ? elsewhere.file("x")
                           : c.to == dangling    ? elsewhere.file("absent")
                           : c.to == description ? "desc.txt"
                                                 : "init.s1m";
    fs::create_symlink(to, dir.file(c.link));
    // A run that went round in circles would end here, not hang the suite.
    run_result r = run_in(dir, {"desc.txt"}, "bank", "ulimit -t 20");
    EXPECT_EQ(r.stdout_text, c.printed);
    EXPECT_EQ(contents(elsewhere),
              (std::vector<std::pair<std::string, std::string>>{{"x", "someone else's"}}));
    EXPECT_EQ(dir.read_text("desc.txt"), tone);
    EXPECT_TRUE(dir.read_bytes("init.s1m") == std::vector<unsigned char>(header_size, 0));
    if (c.log.empty()) {
      // The link gave way to the run's own file.
      EXPECT_EQ(r.status, 0);
      EXPECT_FALSE(fs::is_symlink(dir.file(c.link)));
      EXPECT_EQ(contents(dir), contents(whole));
    } else {
      EXPECT_EQ(r.status, 1);
      // A log that is a link is read through it here: it stays the link.
      if (c.log != "(none)") {
        EXPECT_EQ(r.log, c.log);
      }
      EXPECT_TRUE(fs::is_symlink(dir.file(c.link)));
      std::vector<std::string> left = unfinished(dir.list());
      left.erase(std::remove(left.begin(), left.end(), c.link), left.end());
      EXPECT_EQ(left, std::vector<std::string>{});
    }
  }
}

// "Filename cannot be init." is about the name the file takes, however the
// path to it is spelt.
TEST(RunFiles, TheTemplatesNameInAnySpelling) {
  for (const char* name : {"init", "./init", ".//init", "sub/init", "init/", "no/init"}) {
    SCOPED_TRACE(name);
    temp_dir dir;
    fs::create_directory(dir.file("sub"));
    write_description_and_template(dir, std::string("file ") + name + "\n" +
                                            "voice Tone Wv\nwave\nsample 69 69 69\nharmonic 1 0\n");
    dir.write("sub/init.s1m", std::string("a template of its own"));
    run_result r = run_in(dir, {"desc.txt"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.stdout_text, error_line(1, "Filename cannot be init."));
    EXPECT_TRUE(dir.read_bytes("init.s1m") == std::vector<unsigned char>(header_size, 0));
    EXPECT_EQ(dir.read_text("sub/init.s1m"), "a template of its own");
    EXPECT_EQ(dir.list(), (std::vector<std::string>{"desc.txt", "init.s1m", "sub"}));
  }
}

// A folder on the way to the bank that is a link could lead anywhere.
TEST(RunFiles, NoFolderOnTheWayMayBeALink) {
  temp_dir dir, elsewhere;
  write_description_and_template(dir, "file sub/x\nvoice Tone Wv\nwave\nsample 69 69 69\n"
                                      "harmonic 1 0\n");
  fs::create_directory_symlink(elsewhere.path(), dir.file("sub"));
  run_result r = run_in(dir, {"desc.txt"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.stdout_text, error_line(1, "Cannot open log file."));
  EXPECT_EQ(elsewhere.list(), std::vector<std::string>{});
}

pid_t spawn_in(const temp_dir& dir, const char* binary, const char* description) {
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.path().c_str()) != 0) _exit(99);
    if (std::freopen("/dev/null", "w", stdout) == nullptr) _exit(99);
    execl(binary, binary, description, static_cast<char*>(nullptr));
    _exit(98);
  }
  return pid;
}

int status_of(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool temporary_of(const temp_dir& dir, const std::string& name) {
  for (const std::string& f : dir.list())
    if (f.rfind(name + ".tmp", 0) == 0) return true;
  return false;
}

// Two runs on one bank: the second waits for the first, and the bank and
// log left are both the second's, the log with its summary alone.
TEST(RunFiles, TwoRunsOnOneBankTakeTurns) {
  const std::string heavy = bench_bank_named("heavy").description;
  ASSERT_FALSE(heavy.empty());
  const std::string slow = "file bank\n" + heavy.substr(heavy.find('\n') + 1);
  temp_dir dir;
  write_description_and_template(dir, slow);
  dir.write("fast.txt", std::string(minimal_bank_description));
  temp_dir alone;
  write_description_and_template(alone, minimal_bank_description);
  run_result fast_alone = run_in(alone, {"desc.txt"});
  ASSERT_EQ(fast_alone.status, 0);

  pid_t first = spawn_in(dir, KALVOX_EXACT_BIN, "desc.txt");
  for (int k = 0; k < 500 && !temporary_of(dir, "bank.s1m"); ++k)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(temporary_of(dir, "bank.s1m")) << "the first run never began its bank";
  pid_t second = spawn_in(dir, KALVOX_BIN, "fast.txt");
  EXPECT_EQ(status_of(first), 0);
  EXPECT_EQ(status_of(second), 0);
  EXPECT_EQ(dir.read_text("bank.log"), fast_alone.log);
  EXPECT_TRUE(dir.read_bytes("bank.s1m") == fast_alone.bank);
  EXPECT_EQ(dir.list(),
            (std::vector<std::string>{"bank.log", "bank.s1m", "desc.txt", "fast.txt", "init.s1m"}));
}

// "<pid>-<start>" of a process, as leftovers name their maker.
std::string mark_of(long pid, unsigned long long start) {
  return std::to_string(pid) + "-" + std::to_string(start);
}

// Killed runs, exports and live servers leave temporaries and scratch
// folders behind; they are no obstacle, and those of processes that are
// gone go, even when their process id has been given to another process
// since. Files that another process still at work may be writing stay, and
// so does anything that is not ours by its name or its kind.
TEST(RunFiles, LeftoversOfKilledProcesses) {
  // A process that has ended, its start time read before it is reaped.
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  pid_t gone = fork();
  if (gone == 0) {
    char c;
    close(ends[1]);
    _exit(read(ends[0], &c, 1) < 0 ? 1 : 0);
  }
  close(ends[0]);
  unsigned long long gone_start = 0;
  {
    const std::string text = file_bytes("/proc/" + std::to_string(gone) + "/stat");
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    for (int k = 3; k <= 22 && fields >> field; ++k) gone_start = std::strtoull(field.c_str(), nullptr, 10);
  }
  close(ends[1]);
  ASSERT_EQ(status_of(gone), 0);
  ASSERT_GT(gone_start, 0u);
  const process_mark here = this_process();
  const std::string dead = mark_of(gone, gone_start);
  const std::string reused = mark_of(here.pid, here.start + 1);  // our id, another start
  const std::string alive = mark_of(here.pid, here.start);

  temp_dir dir, tmp;
  write_description_and_template(dir, tone);
  const std::vector<std::string> go = {
      "bank.s1m.tmp" + dead,       "bank.log.tmp" + dead,  "Tone1.plt.tmp" + dead,
      "out.sf2.tmp" + dead + "-3", "desc.txt.tmp" + reused, "bank.s1m.tmp" + std::to_string(gone),
      "bank.s1m.lock"};
  const std::vector<std::string> stay = {
      "bank.s1m.tmp", "bank.s1m.tmp" + alive, "notes.tmp" + dead + "x", "bank.s1m.tmp12-",
      "bank.s1m.tmp" + std::to_string(here.pid)};
  for (const std::string& f : go) dir.write(f, std::string("left by a killed run"));
  for (const std::string& f : stay) dir.write(f, std::string("left by a killed run"));
  // A folder of that name is no temporary of ours.
  fs::create_directory(dir.file("sub.tmp" + dead));

  const std::vector<std::string> folders_go = {"kalvox-live-" + dead + "-a1B2c3",
                                               "kalvox-bank-" + reused + "-zzzzzz"};
  const std::vector<std::string> folders_stay = {"kalvox-live-" + alive + "-a1B2c3",
                                                 "kalvox-test-" + dead + "-a1B2c3"};
  for (const std::string& f : folders_go) {
    fs::create_directory(tmp.file(f));
    tmp.write(f + "/desc.txt", std::string("a render's description"));
  }
  for (const std::string& f : folders_stay) fs::create_directory(tmp.file(f));
  // A link of such a name is never followed.
  temp_dir elsewhere;
  elsewhere.write("x", std::string("someone else's"));
  fs::create_directory_symlink(elsewhere.path(), tmp.file("kalvox-live-" + dead + "-linked"));

  run_result r = run_in(dir, {"desc.txt"}, "bank", "export TMPDIR=" + tmp.path());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.stdout_text, "");
  EXPECT_EQ(r.log, opened + summary(1, 1, 204));
  for (const std::string& f : go) EXPECT_FALSE(dir.exists(f)) << f;
  for (const std::string& f : stay) EXPECT_EQ(dir.read_text(f), "left by a killed run") << f;
  EXPECT_TRUE(fs::is_directory(dir.file("sub.tmp" + dead)));
  for (const std::string& f : folders_go) EXPECT_FALSE(tmp.exists(f)) << f;
  for (const std::string& f : folders_stay) EXPECT_TRUE(fs::is_directory(tmp.file(f))) << f;
  EXPECT_TRUE(fs::is_symlink(tmp.file("kalvox-live-" + dead + "-linked")));
  EXPECT_EQ(elsewhere.read_text("x"), "someone else's");
}

// Standard output that cannot take the help, the version or the usage
// line: nothing was said, and the status says so.
TEST(RunFiles, StandardOutputThatIsFull) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full on this machine to fill";
  for (const char* args : {" --help", " --version", ""}) {
    SCOPED_TRACE(args);
    const std::string cmd = std::string("'") + KALVOX_BIN + "'" + args + " >/dev/full";
    int status = std::system(cmd.c_str());
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
  }
}

}  // namespace run_files_test
