// The built kalvox under strace, with a failure, an interruption or a
// signal put into one system call after another, of every kind a run
// makes: below the file seam, as the system would do it. Whatever happens,
// the run's files stand together: either the new bank, log and script,
// whole, or the earlier ones as they were, and never a temporary file or a
// lock left behind. The summary is in the log exactly when the new bank is
// in place.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/run_kalvox.h"

using namespace kalvox_test;

namespace strace_walk_test {

const std::string description = every_call_description;

struct traced {
  bool exited = false;
  int status = -1;      // exit status, when it exited
  int signal = 0;       // the signal that ended it, otherwise
  bool injected = false;  // strace did put the fault in
  bool before_description = false;  // ... before the description was opened
  std::string printed;
  std::string log, bank, script;
  std::vector<std::string> files;
};


// One run in a fresh folder over an earlier bank, log and script, under
// strace with these injections.
traced run_traced(const std::vector<std::string>& injections) {
  temp_dir dir;
  write_description_and_template(dir, description);
  write_earlier_run(dir);
  const std::string trace = dir.path() + ".trace";
  // The sanitizers' leak check cannot run under a tracer.
  std::string cmd = "cd '" + dir.path() + "' && ASAN_OPTIONS=detect_leaks=0 strace -f -qq -o '" +
                    trace + "'";
  for (const std::string& i : injections) cmd += " -e inject=" + i;
  cmd += " '" KALVOX_BIN "' desc.txt </dev/null 2>/dev/null >printed.txt";
  int status = std::system(cmd.c_str());
  traced t;
  // The shell reports a child that a signal ended as 128 + the signal.
  int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  t.exited = code >= 0 && code < 128;
  t.status = code;
  t.signal = code > 128 ? code - 128 : 0;
  std::string text;
  if (std::FILE* f = std::fopen(trace.c_str(), "r")) {
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    std::fclose(f);
  }
  std::remove(trace.c_str());
  // A fault shows as "(INJECTED)", a signal as sent by the kernel.
  std::size_t hit = std::min(text.find("(INJECTED"), text.find("si_code=SI_KERNEL"));
  t.injected = hit != std::string::npos;
  std::size_t opened = text.find("\"desc.txt\", O_RDONLY");
  t.before_description = t.injected && (opened == std::string::npos || hit < opened);
  t.printed = dir.read_text("printed.txt");
  t.log = dir.read_text("bank.log");
  t.bank = dir.read_text("bank.s1m");
  t.script = dir.read_text("Tone1.plt");
  for (const std::string& f : dir.list())
    if (f != "printed.txt") t.files.push_back(f);
  return t;
}

// lock_may_stay: when removing files fails, the lock's file stays; the
// next run on the bank takes the lock through it and removes it.
void expect_earlier_or_whole(const traced& t, const traced& whole, bool lock_may_stay = false) {
  const std::vector<std::string> left = unfinished(t.files);
  EXPECT_EQ(left, lock_may_stay && !left.empty() ? std::vector<std::string>{"bank.s1m.lock"}
                                                  : std::vector<std::string>{});
  if (t.bank == whole.bank) {
    EXPECT_EQ(t.log, whole.log) << "a new bank without its own log";
    EXPECT_EQ(t.script, whole.script);
    return;
  }
  EXPECT_EQ(t.bank, earlier_run::bank);
  EXPECT_EQ(t.log.find("Waves:"), std::string::npos) << "the summary of a bank not in place";
  EXPECT_FALSE(t.exited && t.status == 0) << "status 0 without the bank";
  if (t.signal != 0) {
    // Stopped from outside: everything as it was.
    EXPECT_EQ(t.log, earlier_run::log);
    EXPECT_EQ(t.script, earlier_run::script);
  }
}

struct walk {
  const char* syscall;
  const char* fault;  // what strace puts in, after "syscall:"
};

// Every call of each kind in turn, until strace finds no such call left.
void walk_over(const walk& w, const traced& whole, bool interrupted_only) {
  for (int n = 1; n < 500; ++n) {
    SCOPED_TRACE(std::string(w.syscall) + ":" + w.fault + " at call " + std::to_string(n));
    traced t = run_traced({std::string(w.syscall) + ":" + w.fault + ":when=" + std::to_string(n)});
    if (!t.injected) {
      EXPECT_GT(n, 1) << "a run makes no such call";
      return;
    }
    if (interrupted_only && !t.before_description) {
      // An interrupted call is made again: nothing changes.
      EXPECT_TRUE(t.exited && t.status == 0) << t.printed;
      EXPECT_EQ(t.bank, whole.bank);
      EXPECT_EQ(t.log, whole.log);
      EXPECT_EQ(t.script, whole.script);
      EXPECT_EQ(t.files, whole.files);
    }
    expect_earlier_or_whole(t, whole, std::string(w.syscall) == "unlinkat");
  }
  ADD_FAILURE() << "more calls than the walk expected";
}

class StraceWalk : public testing::Test {
 protected:
  void SetUp() override {
    if (!strace_works()) GTEST_SKIP() << "strace is missing or may not trace here";
    whole_ = run_traced({});
    ASSERT_TRUE(whole_.exited && whole_.status == 0) << whole_.printed;
    ASSERT_NE(whole_.log.find("Waves:"), std::string::npos);
  }
  traced whole_;
};

const walk every_call[] = {
    {"openat", "error=EIO"},     {"read", "error=EIO"},       {"write", "error=ENOSPC"},
    {"close", "error=EIO"},      {"fsync", "error=EIO"},      {"lseek", "error=EIO"},
    {"renameat", "error=EIO"},   {"flock", "error=ENOLCK"},   {"unlinkat", "error=EIO"},
    {"write", "error=EDQUOT"},   {"newfstatat", "error=EIO"}, {"access", "error=EIO"},
    {"getdents64", "error=EIO"},
};

TEST_F(StraceWalk, EveryCallFailing) {
#ifdef KALVOX_SANITIZE
  // Their runtime writes through pipes of its own and gives up when such a
  // write fails: the ordinary build walks these failures.
  GTEST_SKIP() << "the sanitizers' own writes cannot take a failure";
#endif
  for (const walk& w : every_call) walk_over(w, whole_, false);
}

TEST_F(StraceWalk, EveryCallInterrupted) {
  for (const char* call : {"openat", "read", "write", "close", "fsync", "lseek", "renameat",
                           "flock", "unlinkat", "newfstatat", "access", "getdents64"})
    walk_over({call, "error=EINTR"}, whole_, true);
}

// A signal at every call, from the first to the last: the one between the
// summary and the bank's rename among them.
TEST_F(StraceWalk, SignalAtEveryCall) {
  for (const char* sig : {"SIGINT", "SIGTERM", "SIGHUP"})
    for (const char* call : {"openat", "read", "write", "close", "fsync", "lseek", "renameat",
                             "flock", "unlinkat"})
      walk_over({call, (std::string("signal=") + sig).c_str()}, whole_, false);
}

// The bank's rename fails, and so does cutting the summary back out of the
// log: the log then goes, rather than call the run a success, and standard
// output tells of it.
TEST_F(StraceWalk, BankAndLogBothFailingAtTheEnd) {
  int renames = 0;
  for (int n = 1; n < 20; ++n) {
    traced t = run_traced({"renameat:error=EIO:when=" + std::to_string(n)});
    if (!t.injected) break;
    renames = n;
  }
  ASSERT_GT(renames, 0);
  // The bank takes its name last.
  traced t = run_traced({"renameat:error=EIO:when=" + std::to_string(renames),
                         "truncate,ftruncate:error=EIO"});
  EXPECT_EQ(t.status, 1);
  EXPECT_EQ(t.bank, earlier_run::bank);
  EXPECT_EQ(t.log.find("Waves:"), std::string::npos) << t.log;
  EXPECT_EQ(t.printed, "Error:  Failed to write log file.\n");
  expect_earlier_or_whole(t, whole_);
}

}  // namespace strace_walk_test
