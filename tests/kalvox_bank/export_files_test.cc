// How an export's files take their place: each synced under its
// temporary name, renamed over its own, then its folder synced; a name
// someone planted where a temporary goes is passed over and never written
// through; and the temporaries of exports that were killed go with the
// next export, or the next kalvox run, in that folder.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "kalvox_bank/bank_tools.h"
#include "core/file_io.h"
#include "core/leftovers.h"

namespace fs = std::filesystem;
using namespace kalvox_test;

namespace export_files_test {

// "<name>.tmp<pid>-<start>" of this process, as its exports name their
// temporaries.
std::string temporary_here(const std::string& name) {
  return name + ".tmp" + mark_of(this_process());
}

// The record of one file put in its place in folder.
std::vector<std::string> placed(const std::string& folder, const std::string& name) {
  const std::string file = folder + "/" + name, temporary = temporary_here(file);
  return {"sync " + temporary, "rename " + temporary + " " + file, "sync folder " + folder};
}

// $TMPDIR for the scratch folders of kalvox-bank run in this process.
class scratch_root_at {
 public:
  explicit scratch_root_at(const std::string& path) {
    if (const char* was = std::getenv("TMPDIR")) was_ = was, had_ = true;
    setenv("TMPDIR", path.c_str(), 1);
  }
  ~scratch_root_at() {
    if (had_)
      setenv("TMPDIR", was_.c_str(), 1);
    else
      unsetenv("TMPDIR");
  }

 private:
  std::string was_;
  bool had_ = false;
};

// An earlier export at each name, so that removing it first would show;
// a file is whole on the disk before it takes the name, and its name lasts
// once its folder is synced. render puts its SoundFont in place in its
// scratch folder first, for the synthesizer to load.
TEST(ExportFiles, EachFileIsSyncedThenRenamedThenItsFolderSynced) {
  temp_dir dir, scratch;
  make_bank(dir, minimal_bank_description);
  const std::string bank = dir.file("bank.s1m");
  struct {
    const char* what;
    std::vector<std::string> words;
    std::vector<std::string> record;  // after the scratch folder's, for render
  } const exports[] = {
      {"sf2", {"sf2", bank, dir.file("out.sf2")}, placed(dir.path(), "out.sf2")},
      {"wav", {"wav", bank, dir.file("w")}, placed(dir.file("w"), "Tone145.wav")},
      {"render", {"render", bank, dir.file("heard.wav")}, placed(dir.path(), "heard.wav")},
  };
  const scratch_root_at root(scratch.path());
  for (const auto& e : exports) {
    SCOPED_TRACE(e.what);
    ASSERT_EQ(run_here(e.words).status, 0);
    record_io_calls(true);
    const in_process r = run_here(e.words);
    record_io_calls(false);
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<std::string> expected = e.record;
    if (std::string(e.what) == "render") {
      // The scratch folder's name ends in six random characters.
      const std::string& first = recorded_io_calls().at(0);
      const std::string start = "sync " + scratch.file(scratch_name_start("kalvox-bank"));
      ASSERT_EQ(first.rfind(start, 0), 0u) << first;
      const std::string folder = first.substr(5, start.size() - 5 + 6);
      ASSERT_EQ(first, "sync " + temporary_here(folder + "/bank.sf2"));
      expected = placed(folder, "bank.sf2");
      expected.insert(expected.end(), e.record.begin(), e.record.end());
    }
    EXPECT_EQ(recorded_io_calls(), expected);
    EXPECT_EQ(files_in(scratch.path()), std::vector<std::string>{});
  }
}

// Someone's files planted at the names this process's export tries for
// its temporary: a hard link to a diary, a link to a file outside and a
// link to a file not there yet. Each name taken is passed over and the
// next tried; nothing is opened through them, and they stay as they were.
TEST(ExportFiles, APlantedFileAtTheTemporaryNameIsNeverWrittenThrough) {
  temp_dir clean;
  make_bank(clean);
  ASSERT_EQ(run_here({"sf2", clean.file("bank.s1m"), clean.file("out.sf2")}).status, 0);
  const std::vector<unsigned char> whole = clean.read_bytes("out.sf2");

  enum plant { hard_link, link_outside, link_to_nothing };
  struct {
    const char* what;
    std::vector<plant> at;  // what is planted at the first names, in turn
  } const cases[] = {
      {"a hard link", {hard_link}},
      {"a link to a file outside", {link_outside}},
      {"a link to a file not there", {link_to_nothing}},
      {"all three, one after the other", {hard_link, link_outside, link_to_nothing}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    temp_dir dir, elsewhere;
    make_bank(dir);
    elsewhere.write("diary", std::string("someone's diary"));
    elsewhere.write("notes", std::string("someone's notes"));
    std::vector<std::string> names = dir.list();
    for (std::size_t k = 0; k < c.at.size(); ++k) {
      std::string name = temporary_here("out.sf2");
      if (k > 0) name += "-" + std::to_string(k);
      names.push_back(name);
      const std::string at = dir.file(name);
      switch (c.at[k]) {
        case hard_link:
          ASSERT_EQ(link(elsewhere.file("diary").c_str(), at.c_str()), 0);
          break;
        case link_outside:
          ASSERT_EQ(symlink(elsewhere.file("notes").c_str(), at.c_str()), 0);
          break;
        case link_to_nothing:
          ASSERT_EQ(symlink(elsewhere.file("new").c_str(), at.c_str()), 0);
          break;
      }
    }
    const in_process r = run_here({"sf2", dir.file("bank.s1m"), dir.file("out.sf2")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(dir.read_bytes("out.sf2"), whole);
    EXPECT_EQ(elsewhere.list(), (std::vector<std::string>{"diary", "notes"}));
    EXPECT_EQ(elsewhere.read_text("diary"), "someone's diary");
    EXPECT_EQ(elsewhere.read_text("notes"), "someone's notes");
    names.push_back("out.sf2");
    std::sort(names.begin(), names.end());
    EXPECT_EQ(dir.list(), names);
    struct stat st;
    ASSERT_EQ(stat(elsewhere.file("diary").c_str(), &st), 0);
    EXPECT_EQ(st.st_nlink, c.at[0] == hard_link ? 2u : 1u);
  }
}

// Beside out.sf2, what killed processes left: the temporaries of one that
// is gone (of any attempt, and as earlier versions named them) and of one
// whose id another process has now, go. Those of a process still at work
// (this test, whose export has not begun yet) stay, and so does whatever
// only looks like a temporary, is no file, or is not ours.
TEST(ExportFiles, TheExportClearsTheTemporariesOfKilledProcesses) {
  const process_mark dead = ended_process();
  ASSERT_GT(dead.start, 0u);
  const process_mark here = this_process();
  const process_mark reused = {here.pid, here.start + 1};
  temp_dir dir, elsewhere;
  make_bank(dir);
  const std::vector<std::string> go = {
      "out.sf2.tmp" + mark_of(dead),          "out.sf2.tmp" + mark_of(dead) + "-1",
      "out.sf2.tmp" + mark_of(dead) + "-17",  "out.sf2.tmp" + std::to_string(dead.pid),
      "out.sf2.tmp" + mark_of(reused),        "Tone145.wav.tmp" + mark_of(dead),
  };
  const std::vector<std::string> stay = {
      "out.sf2.tmp" + mark_of(here),         "out.sf2.tmp" + mark_of(here) + "-1",
      "out.sf2.tmp" + std::to_string(here.pid), "out.sf2.tmp",
      "out.sf2.tmp" + mark_of(dead) + "x",   "out.sf2.tmp" + mark_of(dead) + "-",
      "out.sf2.tmp-" + mark_of(dead),        ".tmp" + mark_of(dead),
  };
  for (const std::string& f : go) dir.write(f, std::string("left by a killed export"));
  for (const std::string& f : stay) dir.write(f, std::string("left by a killed export"));
  // No file, or not ours: left alone, whatever the name says.
  const std::string folder = "out.sf2.tmp" + mark_of(dead) + "-2";
  const std::string linked = "out.sf2.tmp" + mark_of(dead) + "-3";
  const std::string others = "out.sf2.tmp" + mark_of(dead) + "-4";
  fs::create_directory(dir.file(folder));
  elsewhere.write("x", std::string("someone else's"));
  fs::create_symlink(elsewhere.file("x"), dir.file(linked));
  dir.write(others, std::string("another user's"));
  const bool others_planted = geteuid() == 0 && chown(dir.file(others).c_str(), 65534, 65534) == 0;

  const tool_run r = run_tool(dir, "sf2 bank.s1m out.sf2");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(dir.exists("out.sf2"));
  for (const std::string& f : go) EXPECT_FALSE(dir.exists(f)) << f;
  for (const std::string& f : stay) EXPECT_EQ(dir.read_text(f), "left by a killed export") << f;
  EXPECT_TRUE(fs::is_directory(dir.file(folder)));
  EXPECT_TRUE(fs::is_symlink(dir.file(linked)));
  EXPECT_EQ(elsewhere.read_text("x"), "someone else's");
  if (others_planted) {
    EXPECT_EQ(dir.read_text(others), "another user's");
  }
}

// An export killed outright, as it renames its file into place or syncs
// it: the earlier file stays and the temporary with it, until the next
// export, or the next kalvox run, in that folder clears it.
TEST(ExportFiles, AKilledExportsTemporaryGoesWithTheNextRun) {
  if (!strace_works()) GTEST_SKIP() << "strace is missing or may not trace here";
  temp_dir clean;
  make_bank(clean);
  ASSERT_EQ(run_tool(clean, "sf2 bank.s1m out.sf2").status, 0);
  const std::vector<unsigned char> whole = clean.read_bytes("out.sf2");
  for (const char* at : {"renameat", "fsync"})
    for (const char* next : {"kalvox-bank", "kalvox"}) {
      SCOPED_TRACE(std::string("killed at ") + at + ", then " + next);
      temp_dir dir;
      make_bank(dir);
      dir.write("out.sf2", std::string("earlier"));
      const tool_run killed = run_tool_traced(
          dir, "sf2 bank.s1m out.sf2", {std::string(at) + ":signal=SIGKILL:when=1"}, at);
      EXPECT_EQ(killed.signal, SIGKILL);
      EXPECT_EQ(dir.read_text("out.sf2"), "earlier");
      std::vector<std::string> left;
      for (const std::string& f : dir.list())
        if (f.rfind("out.sf2.tmp", 0) == 0) left.push_back(f);
      ASSERT_EQ(left.size(), 1u) << "the killed export left no temporary";
      EXPECT_EQ(dir.read_bytes(left[0]), whole);

      if (std::string(next) == "kalvox-bank") {
        const tool_run r = run_tool(dir, "sf2 bank.s1m out.sf2");
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(dir.read_bytes("out.sf2"), whole);
      } else {
        const run_result r = run_program_in(dir, {"desc.txt"});
        EXPECT_EQ(r.status, 0) << r.log;
        EXPECT_EQ(dir.read_text("out.sf2"), "earlier");
      }
      EXPECT_FALSE(dir.exists(left[0]));
      EXPECT_FALSE(temporaries_in(dir));
    }
}

}  // namespace export_files_test
