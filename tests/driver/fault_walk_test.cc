// Disks fill up and memory runs out: every read, write, flush, sync, close,
// rename, lock and removal of a run, of the bank, the log, the plot scripts
// and the lock alike, and every allocation, is made to fail in turn. Each
// time the run either completes, or ends with status 1 and one documented
// message, leaving the earlier bank, log and script byte for byte and no
// temporary file behind; the summary is in the log exactly when the new
// bank is in place. A call that is only interrupted changes nothing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "core/file_io.h"
#include "core/leftovers.h"
#include "driver/run.h"
#include "support/run_kalvox.h"

using namespace kalvox_test;

namespace fault_walk_test {

const std::string description = every_call_description;

struct outcome {
  int status;
  std::string printed;  // standard output
  std::string log;
  std::vector<std::string> files;
  std::string bank;
  std::string script;  // Tone1.plt
};

// What a test does to the run's folder before the run, and looks at after.
using folder_step = std::function<void(const temp_dir&)>;

// One run in-process, in a folder of its own that holds the description,
// the template and an earlier bank.
outcome run_once(const std::string& text = description, const folder_step& prepare = nullptr,
                 const folder_step& look = nullptr) {
  temp_dir dir;
  write_description_and_template(dir, text);
  write_earlier_run(dir);
  if (prepare) prepare(dir);
  const run_result r = run_inside(dir, {"desc.txt"});
  outcome o;
  o.status = r.status;
  o.printed = r.stdout_text;
  o.log = dir.read_text("bank.log");
  o.files = dir.list();
  o.bank = dir.read_text("bank.s1m");
  o.script = dir.read_text("Tone1.plt");
  if (look) look(dir);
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

// The calls whose failure leaves a run whole all the same: once the files
// have their names, a folder that cannot be synced on this file system, or
// the log's close after its sync; and what a dead run left behind, which
// the next run will try again.
bool may_do_without(const std::string& call) {
  for (const char* kind : {"sync folder ", "in place ", "leftovers "})
    if (call.rfind(kind, 0) == 0) return true;
  return false;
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
    // Only a failure the run can do without (the sync of a folder, the
    // removal of a dead run's leftovers) lets it complete.
    if (o.status == 0) {
      EXPECT_TRUE(may_do_without(failed_io_call())) << failed_io_call() << " failed unheeded";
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
  // Each temporary is named after its file and the process and moment
  // that made it.
  const process_mark p = this_process();
  const std::string tmp = ".tmp" + std::to_string(p.pid) + "-" + std::to_string(p.start);
  const std::vector<std::string> expected = {
      "lock bank.s1m.lock",
      "sync Tone1.plt" + tmp,
      "sync Str1.plt" + tmp,
      "sync bank.s1m" + tmp,
      "sync bank.log" + tmp,
      "rename Tone1.plt" + tmp + " Tone1.plt",
      "rename Str1.plt" + tmp + " Str1.plt",
      "rename bank.log" + tmp + " bank.log",
      "rename bank.s1m" + tmp + " bank.s1m",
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

// The bank on the disk before it takes its name: a bank whose sync fails
// is no bank, and the earlier one stays.
TEST(FaultWalk, ABankThatCannotBeSyncedLeavesTheEarlierOne) {
  fail_io_call(0);
  ASSERT_EQ(run_once().status, 0);
  const long calls = io_calls();
  bool found = false;
  for (long n = 1; n <= calls && !found; ++n) {
    fail_io_call(n);
    outcome o = run_once();
    fail_io_call(0);
    if (failed_io_call().rfind("fsync bank.s1m.tmp", 0) != 0) continue;
    found = true;
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(error_of(o), "Error:  Failed to write s1m header.");
    EXPECT_EQ(o.bank, earlier_run::bank);
    EXPECT_EQ(o.log.find("Waves:"), std::string::npos);
    EXPECT_EQ(unfinished(o.files), std::vector<std::string>{});
  }
  EXPECT_TRUE(found) << "the bank was never synced";
}

// A file planted at the name a temporary will take (a hard link to a file
// of someone's, a link to anywhere) is left alone: the run takes another
// name, and the planted file's bytes stay theirs.
TEST(FaultWalk, AFilePlantedAtATemporarysNameIsNeverWrittenThrough) {
  const outcome whole = run_once();
  const process_mark p = this_process();
  const std::string tmp = ".tmp" + std::to_string(p.pid) + "-" + std::to_string(p.start);
  const std::string theirs = "someone else's";
  temp_dir elsewhere;
  elsewhere.write("theirs", theirs);
  std::string victim;
  const outcome o = run_once(
      description,
      [&](const temp_dir& dir) {
        dir.write("victim", theirs);
        ASSERT_EQ(link(dir.file("victim").c_str(), dir.file("bank.s1m" + tmp).c_str()), 0);
        ASSERT_EQ(link(dir.file("victim").c_str(), dir.file("bank.log" + tmp).c_str()), 0);
        ASSERT_EQ(symlink(elsewhere.file("theirs").c_str(), dir.file("Tone1.plt" + tmp).c_str()), 0);
      },
      [&](const temp_dir& dir) { victim = dir.read_text("victim"); });
  EXPECT_EQ(o.status, 0) << o.log;
  EXPECT_EQ(victim, theirs);
  EXPECT_EQ(elsewhere.read_text("theirs"), theirs);
  EXPECT_TRUE(o.bank == whole.bank);
  EXPECT_EQ(o.log, whole.log);
  EXPECT_EQ(o.script, whole.script);
}

// The folder on the way to the bank swapped for a link to another folder
// at any moment of the run, as another user could: nothing is ever
// written, replaced or removed where the link leads.
TEST(FaultWalk, AFolderSwappedForALinkIsNeverFollowed) {
  const std::string in_sub = "file sub/bank" + description.substr(description.find('\n'));
  const folder_step make_sub = [](const temp_dir& dir) {
    ASSERT_EQ(mkdir(dir.file("sub").c_str(), 0777), 0);
    dir.write("sub/bank.s1m", earlier_run::bank);
  };
  fail_io_call(0);
  ASSERT_EQ(run_once(in_sub, make_sub).status, 0);
  const long calls = io_calls();
  struct swap {
    std::string dir, to;
  } s;
  const auto swap_now = [](void* with) {
    const swap& s = *static_cast<const swap*>(with);
    if (rename((s.dir + "/sub").c_str(), (s.dir + "/sub.was").c_str()) == 0)
      symlink(s.to.c_str(), (s.dir + "/sub").c_str());
  };
  for (long n = 1; n <= calls; ++n) {
    SCOPED_TRACE("swapped before I/O call " + std::to_string(n) + " of " + std::to_string(calls));
    temp_dir elsewhere;
    elsewhere.write("bank.s1m", std::string("someone else's bank"));
    s.to = elsewhere.path();
    before_io_call(n, swap_now, &s);
    run_once(in_sub, [&](const temp_dir& dir) {
      make_sub(dir);
      s.dir = dir.path();
    });
    before_io_call(0, nullptr, nullptr);
    EXPECT_EQ(elsewhere.list(), std::vector<std::string>{"bank.s1m"});
    EXPECT_EQ(elsewhere.read_text("bank.s1m"), "someone else's bank");
  }
}

}  // namespace fault_walk_test
