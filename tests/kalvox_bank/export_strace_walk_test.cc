// kalvox-bank sf2 under strace, with a failure, an interruption or a
// signal put into each system call that touches the export's folder, one
// after another: below the file seam, as the system would do it. Whatever
// happens, the folder holds the earlier SoundFont or the whole new one and
// never a temporary; status 0 comes only with the whole new one, and an
// interrupted call changes nothing in the export. A dead process's
// temporary lies in the folder, so that clearing it is among the calls
// walked.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "kalvox_bank/bank_tools.h"

namespace fs = std::filesystem;
using namespace kalvox_test;

namespace export_strace_walk_test {

// A cycle of a 4 Hz sample is long enough that the SoundFont goes out in
// several writes.
const char* const description =
    "file bank\n"
    "voice Low Or 0 24 36\nwave\n"
    "sample 24 24 30\nharmonic 1 0\nharmonic 2 -6\n"
    "sample 36 31 36\nharmonic 1 0\nharmonic 3 -4 0.5\n"
    "voice Deep Wv 0 0 23\nwave\nsample 12 0 23 4\nharmonic 1 0\nharmonic 2 -6\n";

const char* const walked_calls = "openat,write,fsync,close,renameat,unlinkat,newfstatat,getdents64";

// One system call of the export, as strace numbers it: the n-th of its
// kind that the process made.
struct export_call {
  std::string kind;
  int n = 0;
  std::string line;
  bool of_the_file = false;  // on the export's own temporary: its failure fails the export
};

// The calls in the trace that touch folder, numbered per kind and process
// as strace counts them for its injections.
std::vector<export_call> calls_on(const std::string& trace, const std::string& folder) {
  std::vector<export_call> found;
  std::map<std::pair<std::string, std::string>, int> counts;
  std::string main_pid;
  std::istringstream in(trace);
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string pid, rest;
    words >> pid;
    std::getline(words >> std::ws, rest);
    const std::size_t open = rest.find('(');
    // Signals, the end, and the second half of a call another thread cut.
    if (rest.rfind("---", 0) == 0 || rest.rfind("+++", 0) == 0 || rest.rfind("<...", 0) == 0 ||
        open == std::string::npos)
      continue;
    if (main_pid.empty()) main_pid = pid;
    const std::string kind = rest.substr(0, open);
    const int n = ++counts[{pid, kind}];
    if (rest.find(folder) == std::string::npos) continue;
    EXPECT_EQ(pid, main_pid) << "another thread touches the export: " << line;
    // Its temporary carries the process's id; a dead process's does not.
    const bool own = rest.find(".tmp" + pid + "-") != std::string::npos || kind == "renameat";
    found.push_back({kind, n, rest, own});
  }
  return found;
}

// The call that strace put the fault into, from the trace of that run.
std::string hit_in(const std::string& trace) {
  std::istringstream in(trace);
  std::string before;
  for (std::string line; std::getline(in, line);) {
    if (line.find("(INJECTED)") != std::string::npos) return line;
    if (line.find("si_code=SI_KERNEL") != std::string::npos) return before;
    before = line;
  }
  return "";
}

class ExportStraceWalk : public testing::Test {
 protected:
  void SetUp() override {
    if (!strace_works()) GTEST_SKIP() << "strace is missing or may not trace here";
    make_bank(dir_, description);
    prepare();
    whole_run_ = run_tool_traced(dir_, args(), {}, walked_calls, scratch_root());
    ASSERT_EQ(whole_run_.status, 0) << whole_run_.err;
    whole_ = dir_.read_text("out/out.sf2");
    ASSERT_NE(whole_, earlier);
    EXPECT_EQ(files_in(dir_.file("out")), std::vector<std::string>{"out.sf2"});
    calls_ = calls_on(whole_run_.trace, dir_.file("out"));
    ASSERT_GT(calls_.size(), 10u);
    EXPECT_GT(std::count_if(calls_.begin(), calls_.end(),
                            [](const export_call& c) { return c.kind == "write"; }),
              1)
        << "the SoundFont in one write";
    for (const char* kind : {"openat", "write", "fsync", "close", "renameat", "unlinkat",
                             "newfstatat", "getdents64"})
      EXPECT_TRUE(std::any_of(calls_.begin(), calls_.end(),
                              [&](const export_call& c) { return c.kind == kind; }))
          << "no " << kind << " on the export's folder";
  }

  // The earlier SoundFont and a killed export's temporary, before each run.
  void prepare() const {
    fs::remove_all(dir_.file("out"));
    fs::create_directory(dir_.file("out"));
    dir_.write("out/out.sf2", earlier);
    dir_.write("out/" + leftover_, std::string("left by a killed export"));
  }

  std::string args() const { return "sf2 bank.s1m " + quoted(dir_.file("out/out.sf2")); }

  // strace counts calls: every run makes the same ones only when the
  // scratch folders it looks over at its start are the same, none, rather
  // than those other programs make and remove meanwhile.
  std::string scratch_root() const { return "export TMPDIR=" + quoted(tmp_.path()); }

  // Each call of the export in turn with this fault; check says what the
  // run may have done.
  template <class Check>
  void walk(const std::string& fault, Check check) {
    for (const export_call& c : calls_) {
      SCOPED_TRACE(fault + " at " + c.kind + " " + std::to_string(c.n) + ": " + c.line);
      prepare();
      const tool_run t =
          run_tool_traced(dir_, args(), {c.kind + ":" + fault + ":when=" + std::to_string(c.n)},
                          c.kind, scratch_root());
      const std::string hit = hit_in(t.trace);
      ASSERT_NE(hit.find(dir_.file("out")), std::string::npos)
          << "the fault went into another call: " << hit;
      const std::string now = dir_.read_text("out/out.sf2");
      EXPECT_TRUE(now == earlier || now == whole_) << "a part of a SoundFont";
      std::vector<std::string> left = files_in(dir_.file("out"));
      left.erase(std::remove(left.begin(), left.end(), leftover_), left.end());
      EXPECT_EQ(left, std::vector<std::string>{"out.sf2"});
      if (t.signal == 0 && t.status == 0) {
        EXPECT_EQ(now, whole_) << "status 0 without the new SoundFont";
        EXPECT_EQ(t.err, "");
      }
      check(c, t, now);
    }
  }

  static constexpr const char* earlier = "the earlier SoundFont";
  temp_dir dir_, tmp_;
  // Left by a process of an id that no process can have, so that telling
  // it dead takes the same calls each time, whoever has which id meanwhile.
  const std::string leftover_ = "out.sf2.tmp2147483647-1";
  std::string whole_;
  tool_run whole_run_;
  std::vector<export_call> calls_;
};

// A failed call on the export's own temporary, or its rename, fails the
// export with its message; the folder's sync and clearing a dead
// process's leftovers the export may do without.
TEST_F(ExportStraceWalk, EveryCallFailing) {
  walk("error=EIO", [&](const export_call& c, const tool_run& t, const std::string& now) {
    EXPECT_EQ(t.signal, 0);
    if (t.status != 0) {
      EXPECT_EQ(t.status, 1);
      EXPECT_EQ(now, earlier) << "status " << t.status << " with the new SoundFont in place";
      const std::string head = "kalvox-bank: bank.s1m: cannot ";
      EXPECT_EQ(t.err.rfind(head, 0), 0u) << t.err;
      EXPECT_EQ(std::count(t.err.begin(), t.err.end(), '\n'), 1) << t.err;
    }
    if (c.of_the_file) {
      EXPECT_EQ(t.status, 1) << "a failure of the SoundFont itself unheeded";
    }
  });
}

// An interrupted call is made again: the export goes through as if
// nothing had happened, the dead process's temporary cleared as well.
TEST_F(ExportStraceWalk, EveryCallInterrupted) {
  walk("error=EINTR", [&](const export_call&, const tool_run& t, const std::string& now) {
    EXPECT_EQ(t.signal, 0);
    EXPECT_EQ(t.status, 0) << t.err;
    EXPECT_EQ(t.out, whole_run_.out);
    EXPECT_EQ(now, whole_);
    EXPECT_EQ(files_in(dir_.file("out")), std::vector<std::string>{"out.sf2"});
  });
}

TEST_F(ExportStraceWalk, SignalAtEveryCall) {
  for (auto [name, number] : {std::make_pair("SIGINT", SIGINT), std::make_pair("SIGTERM", SIGTERM),
                              std::make_pair("SIGHUP", SIGHUP)})
    walk(std::string("signal=") + name,
         [&, number = number](const export_call&, const tool_run& t, const std::string&) {
           EXPECT_EQ(t.signal, number) << "status " << t.status;
         });
}

}  // namespace export_strace_walk_test
