// A run stopped from outside, or by a file-size limit, leaves no temporary
// file or lock, and an earlier bank and log as they were.
#include <gtest/gtest.h>
#include <signal.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "bench_banks.h"
#include "support/run_kalvox.h"

extern char** environ;

using namespace kalvox_test;

namespace interrupt_test {

const std::string earlier_bank = "the earlier bank, whole";
const std::string earlier_log = "the earlier log, whole";

bool temporary_bank(const temp_dir& dir) {
  for (const std::string& f : dir.list())
    if (f.rfind("bank.s1m.tmp", 0) == 0) return true;
  return false;
}

// A bank that takes seconds the straightforward way: time to interrupt it.
std::string long_run() {
  const std::string full = bench_bank_named("full").description;
  return "file bank\n" + full.substr(full.find('\n') + 1);
}

TEST(Interrupts, SignalRemovesTheTemporaryBank) {
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(sig);
    temp_dir dir;
    write_description_and_template(dir, long_run());
    dir.write("bank.s1m", earlier_bank);
    dir.write("bank.log", earlier_log);
    std::string desc = dir.file("desc.txt"), tmpl = dir.file("init.s1m");
    char* argv[] = {const_cast<char*>(KALVOX_EXACT_BIN), const_cast<char*>(desc.c_str()),
                    const_cast<char*>(tmpl.c_str()), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    // The bank and log land in the current folder: the child's is the test's.
    char here[4096];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    pid_t pid;
    int spawned = posix_spawn(&pid, KALVOX_EXACT_BIN, &actions, nullptr, argv, environ);
    ASSERT_EQ(chdir(here), 0);
    posix_spawn_file_actions_destroy(&actions);
    ASSERT_EQ(spawned, 0);
    // Wait for the run to be well into its synthesis.
    for (int k = 0; k < 500 && !temporary_bank(dir); ++k)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_TRUE(temporary_bank(dir));
    kill(pid, sig);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WIFSIGNALED(status) ? WTERMSIG(status) : 0, sig);
    EXPECT_EQ(unfinished(dir.list()), std::vector<std::string>{});
    EXPECT_EQ(dir.read_text("bank.s1m"), earlier_bank);
    EXPECT_EQ(dir.read_text("bank.log"), earlier_log);
  }
}

// Beyond the file-size limit a write fails, and says so, instead of the
// limit's signal killing the run.
TEST(Interrupts, FileSizeLimitEndsInTheWritersMessage) {
  temp_dir dir;
  write_description_and_template(dir,
                                 "file bank\nvoice Str St 0 0 127\nset\nsplit 1\ncondition < 3\n");
  dir.write("bank.s1m", earlier_bank);
  // 200 blocks of 512 bytes: the header fits, the samples do not.
  run_result r = run_in(dir, {"desc.txt"}, "bank", "ulimit -f 200");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.log, "Output File:  bank.s1m\nError (wave Str1):  Failed to write sample data.\n");
  EXPECT_EQ(r.files, (std::vector<std::string>{"bank.log", "bank.s1m", "desc.txt", "init.s1m"}));
  EXPECT_EQ(dir.read_text("bank.s1m"), earlier_bank);
}

}  // namespace interrupt_test
