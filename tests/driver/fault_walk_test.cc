// Disks fill up and memory runs out: every read, write, flush, sync, close,
// rename, lock and removal of a run, of the bank, the log, the plot scripts
// and the lock alike, and every allocation, is made to fail in turn. Each
// time the run either completes, or ends with status 1 and one documented
// message, leaving the earlier bank, log and script byte for byte and no
// temporary file behind; the summary is in the log exactly when the new
// bank is in place. A call that is only interrupted changes nothing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "core/file_io.h"
#include "driver/run.h"
#include "e2e/run_kalvox.h"

using namespace kalvox_test;

namespace {

const std::string description = every_call_description;

struct outcome {
  int status;
  std::string printed;  // standard output
  std::string log;
  std::vector<std::string> files;
  std::string bank;
  std::string script;  // Tone1.plt
};

// One run in-process, in a folder of its own that holds the description,
// the template and an earlier bank.
outcome run_once() {
  temp_dir dir;
  write_description_and_template(dir, description);
  write_earlier_run(dir);
  char here[4096];
  EXPECT_NE(getcwd(here, sizeof here), nullptr);
  EXPECT_EQ(chdir(dir.path().c_str()), 0);
  std::FILE* out = std::tmpfile();
  char arg0[] = "kalvox", arg1[] = "desc.txt";
  char* argv[] = {arg0, arg1, nullptr};
  outcome o;
  o.status = kalvox_run(2, argv, out);
  EXPECT_EQ(chdir(here), 0);
  std::rewind(out);
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, out)) > 0) o.printed.append(buf, n);
  std::fclose(out);
  o.log = dir.read_text("bank.log");
  o.files = dir.list();
  o.bank = dir.read_text("bank.s1m");
  o.script = dir.read_text("Tone1.plt");
  return o;
}

// The one error line of a failed run, from the log or standard output.
std::string error_of(const outcome& o) {
  std::string text = o.log + o.printed;
  std::size_t at = text.find("Error");
  if (at == std::string::npos) return "no error";
  EXPECT_EQ(text.find("Error", at + 1), std::string::npos) << "more than one error:\n" << text;
  return text.substr(at, text.find('\n', at) - at);
}

void expect_nothing_lost(const outcome& o, const outcome& whole) {
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.bank, earlier_run::bank);
  // The scripts take their names one after the other, before the log and
  // the bank, once the whole run is written: only a failure of one of those
  // renames leaves some of them new (and whole).
  const std::string e = error_of(o);
  const bool written_to_the_end =
      o.log.find("end generated waves for voice Str") != std::string::npos;
  const bool renaming_failed =
      o.script == whole.script &&
      ((e == "Error (wave Str1):  Cannot open plot file." && written_to_the_end) ||
       e == "Error:  Cannot open outputfile (s1m)." || e == "Error:  Failed to write log file.");
  if (!renaming_failed) {
    EXPECT_EQ(o.script, earlier_run::script) << e;
  }
  EXPECT_EQ(unfinished(o.files), std::vector<std::string>{});
  EXPECT_EQ(o.log.find("Waves:"), std::string::npos) << "a failed run logged its summary";
  // The log that failed to take the message keeps the earlier run's.
  if (o.log == earlier_run::log) {
    EXPECT_EQ(o.printed.rfind("Error", 0), 0u) << o.printed;
  }
}

// Whole, the run's own: everything as a run without a fault leaves it.
void expect_same(const outcome& o, const outcome& whole) {
  EXPECT_EQ(o.status, 0) << o.log << o.printed;
  EXPECT_EQ(o.printed, "");
  EXPECT_EQ(o.log, whole.log);
  EXPECT_TRUE(o.bank == whole.bank) << "the bank differs";
  EXPECT_EQ(o.script, whole.script);
  EXPECT_EQ(o.files, whole.files);
}

TEST(FaultWalk, EveryIoCallFailing) {
  fail_io_call(0);
  outcome whole = run_once();
  ASSERT_EQ(whole.status, 0) << whole.log;
  ASSERT_NE(whole.log.find("Waves:"), std::string::npos);
  ASSERT_NE(whole.script, earlier_run::script);
  const long calls = io_calls();
  ASSERT_GT(calls, 100);

  std::set<std::string> messages;
  for (long n = 1; n <= calls; ++n) {
    SCOPED_TRACE("I/O call " + std::to_string(n) + " of " + std::to_string(calls));
    fail_io_call(n);
    outcome o = run_once();
    // A failure the run can do without (the sync of a folder, the removal
    // of a dead run's leftovers) lets it complete.
    if (o.status == 0) {
      expect_same(o, whole);
      continue;
    }
    expect_nothing_lost(o, whole);
    messages.insert(error_of(o));
  }
  fail_io_call(0);
  // Every stage fails with its own message, in its own form, naming the
  // wave being written.
  const std::set<std::string> expected = {
      "Error:  Cannot open input file.",
      "Error (line 1):  Cannot read input file.",
      "Error (line 14):  Cannot read input file.",
      "Error (line 1):  Cannot open log file.",
      "Error (line 5):  Cannot open outputfile (s1m).",
      "Error:  Cannot open init.s1m for reading.",
      "Error:  Failed to read init.s1m.",
      "Error:  Failed to write s1m header.",
      "Error (wave Tone1):  Failed to write sample data.",
      "Error (wave Str1):  Failed to write sample data.",
      "Error:  Failed to get file position.",
      "Error:  Failed to write end of s1m file.",
      "Error (wave Tone1):  Cannot open plot file.",
      "Error (wave Str1):  Cannot open plot file.",
      "Error:  Failed to write log file.",
      "Error:  Cannot open outputfile (s1m).",
  };
  for (const std::string& m : expected) EXPECT_EQ(messages.count(m), 1u) << m;
  for (const std::string& m : messages)
    EXPECT_TRUE(expected.count(m) != 0 || m.find("Cannot read input file.") != std::string::npos)
        << "unexpected: " << m;
}

// Interrupted by a signal, a call is made again: every run completes as
// if nothing had happened.
TEST(FaultWalk, EveryIoCallInterrupted) {
  fail_io_call(0);
  outcome whole = run_once();
  ASSERT_EQ(whole.status, 0) << whole.log;
  const long calls = io_calls();
  for (long n = 1; n <= calls; ++n) {
    SCOPED_TRACE("I/O call " + std::to_string(n) + " of " + std::to_string(calls));
    fail_io_call(n, EINTR);
    expect_same(run_once(), whole);
  }
  fail_io_call(0);
}

// The order that makes a run's files stand together: each file on the disk
// before it takes its name, the scripts first, then the log with the
// summary, the bank last, and only then the folder.
TEST(FaultWalk, SyncRenameFolderSync) {
  record_io_calls(true);
  outcome whole = run_once();
  record_io_calls(false);
  ASSERT_EQ(whole.status, 0) << whole.log;
  const std::string pid = std::to_string(getpid());
  const std::vector<std::string> expected = {
      "lock bank.s1m.lock",
      "sync Tone1.plt.tmp" + pid,
      "sync Str1.plt.tmp" + pid,
      "sync bank.s1m.tmp" + pid,
      "sync bank.log.tmp" + pid,
      "rename Tone1.plt.tmp" + pid + " Tone1.plt",
      "rename Str1.plt.tmp" + pid + " Str1.plt",
      "rename bank.log.tmp" + pid + " bank.log",
      "rename bank.s1m.tmp" + pid + " bank.s1m",
      "sync folder .",
  };
  EXPECT_EQ(recorded_io_calls(), expected);
}

TEST(FaultWalk, EveryAllocationFailing) {
  fail_allocation(0);
  outcome whole = run_once();
  ASSERT_EQ(whole.status, 0) << whole.log;
  const long count = allocations();
  ASSERT_GT(count, 20);

  std::set<std::string> messages;
  for (long n = 1; n <= count; ++n) {
    SCOPED_TRACE("allocation " + std::to_string(n) + " of " + std::to_string(count));
    fail_allocation(n);
    outcome o = run_once();
    expect_nothing_lost(o, whole);
    std::string e = error_of(o);
    EXPECT_NE(e.find("Unable to allocate "), std::string::npos) << e;
    messages.insert(e);
  }
  fail_allocation(0);
  for (const char* m : {"Error:  Unable to allocate sample memory.",
                        "Error (line 7):  Unable to allocate sample struct.",
                        "Error (line 8):  Unable to allocate harmonic struct.",
                        "Error (line 11):  Unable to allocate wave set struct.",
                        "Error (wave Str1):  Unable to allocate note struct.",
                        "Error (wave Str1):  Unable to allocate harmonic struct.",
                        "Error (wave Str1):  Unable to allocate sample memory."})
    EXPECT_EQ(messages.count(m), 1u) << m;
}

}  // namespace
