// Save on the live page: the musician's description replaced whole or not
// at all, as private as it was, owned by whom it was, a link to it still a
// link; nothing written through a name another user planted, and a save
// that cannot be made says so and leaves the earlier text.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "core/file_io.h"
#include "support/run_kalvox.h"
#include "live/live_harness.h"
#include "live/whole_file.h"

using namespace kalvox_test;
using namespace live_test;

namespace live_save_test {

const std::string earlier = "# the earlier description, whole\n";
const std::string edited = std::string(minimal_bank_description) + "# edited\n";

// The name a save by this process gives its temporary in the folder of
// the description.
std::string temporary_name_of(const std::string& description, pid_t pid) {
  return description + ".tmp" + std::to_string(pid) + "-" + std::to_string(start_of(pid));
}

// The order that makes a save whole: on the disk under its temporary
// name, then renamed over the description (never the description removed
// first, which a crash would leave with no description at all), then the
// folder synced so that the rename lasts.
TEST(LiveSave, SyncsThenRenamesOverTheDescriptionThenSyncsTheFolder) {
  temp_dir dir;
  dir.write("tone.txt", earlier);
  const std::string tone = dir.file("tone.txt");
  record_io_calls(true);
  const bool saved = write_whole_file(tone, edited);
  record_io_calls(false);
  ASSERT_TRUE(saved);
  const std::string tmp = temporary_name_of(tone, getpid());
  const std::vector<std::string> expected = {
      "sync " + tmp,
      "rename " + tmp + " " + tone,
      "sync folder " + dir.path(),
  };
  EXPECT_EQ(recorded_io_calls(), expected);
  EXPECT_EQ(dir.read_text("tone.txt"), edited);
  EXPECT_EQ(dir.list(), std::vector<std::string>{"tone.txt"});
}

bool is_link(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// Every entry below folder, by its path from there, sorted.
std::vector<std::string> entries_under(const std::string& folder) {
  std::vector<std::string> found;
  for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
    found.push_back(e.path().string().substr(folder.size() + 1));
  std::sort(found.begin(), found.end());
  return found;
}

// Where the page's save goes: tone.txt itself, or the file a link of that
// name leads to.
struct description_layout {
  const char* what;
  bool linked;
  std::string file;                  // what holds the text, from the folder
  std::vector<std::string> entries;  // all there is once saved
};

const description_layout layouts[] = {
    {"a description", false, "tone.txt", {"tone.txt"}},
    {"a linked description", true, "notes/real.txt", {"notes", "notes/real.txt", "tone.txt"}},
};

struct save_outcome {
  bool saved = false;
  int error = 0;  // errno after the save
  std::string text;
  bool linked = false;
  std::vector<std::string> entries;
  std::string dead_leftover;
};

// One save by this process over the earlier text, beside a temporary that
// a killed save of another process left: that process's id is above any
// the system gives out, so it is certainly gone.
save_outcome save_once(const description_layout& l) {
  temp_dir dir;
  if (l.linked) {
    EXPECT_EQ(mkdir(dir.file("notes").c_str(), 0755), 0);
    EXPECT_EQ(symlink("notes/real.txt", dir.file("tone.txt").c_str()), 0);
  }
  dir.write(l.file, earlier);
  save_outcome o;
  o.dead_leftover = l.file + ".tmp2147483647-1";
  dir.write(o.dead_leftover, std::string("# half a desc"));
  errno = 0;
  o.saved = write_whole_file(dir.file("tone.txt"), edited);
  o.error = errno;
  o.text = dir.read_text(l.file);
  o.linked = is_link(dir.file("tone.txt"));
  o.entries = entries_under(dir.path());
  return o;
}

// Once the description has its new text, a folder that cannot be synced
// changes nothing of it; a dead process's leftover that cannot be removed
// now, a later save removes.
bool may_do_without(const std::string& call) {
  return call.rfind("sync folder ", 0) == 0 || call.rfind("leftovers ", 0) == 0;
}

// The calls of a save, each made to fail in turn: the page hears of it
// (false, errno saying why), and the description holds its earlier text
// byte for byte with no temporary beside it; the save is reported made
// only when the failed call was one it can do without, and then it was
// made. A link to the description stays a link whatever fails, the look
// that follows it to its file included.
void walk_failures(const description_layout& l) {
  SCOPED_TRACE(l.what);
  fail_io_call(0);
  const save_outcome whole = save_once(l);
  ASSERT_TRUE(whole.saved);
  ASSERT_EQ(whole.entries, l.entries);
  const long calls = io_calls();
  ASSERT_GT(calls, 8);
  for (long n = 1; n <= calls; ++n) {
    SCOPED_TRACE("I/O call " + std::to_string(n) + " of " + std::to_string(calls));
    fail_io_call(n);
    save_outcome o = save_once(l);
    fail_io_call(0);
    const std::string failed = failed_io_call();
    SCOPED_TRACE(failed);
    ASSERT_NE(failed, "");
    EXPECT_EQ(o.saved, may_do_without(failed));
    if (o.saved) {
      EXPECT_EQ(o.text, edited);
      if (failed.rfind("leftovers ", 0) != 0) {
        EXPECT_EQ(o.entries, l.entries);
      }
    } else {
      EXPECT_NE(o.error, 0);
      EXPECT_EQ(o.text, earlier);
    }
    EXPECT_EQ(o.linked, l.linked);
    // The dead process's leftover may stay when the folder could not be
    // looked through; none of the save's own.
    std::vector<std::string>& e = o.entries;
    e.erase(std::remove(e.begin(), e.end(), o.dead_leftover), e.end());
    EXPECT_EQ(e, l.entries);
  }
}

TEST(LiveSave, EveryIoCallFailingLeavesTheEarlierDescription) {
  for (const description_layout& l : layouts) walk_failures(l);
}

// Interrupted by a signal, each call is made again and the save is whole.
TEST(LiveSave, EveryIoCallInterruptedIsMadeAgain) {
  for (const description_layout& l : layouts) {
    SCOPED_TRACE(l.what);
    fail_io_call(0);
    save_once(l);
    const long calls = io_calls();
    for (long n = 1; n <= calls; ++n) {
      SCOPED_TRACE("I/O call " + std::to_string(n) + " of " + std::to_string(calls));
      fail_io_call(n, EINTR);
      const save_outcome o = save_once(l);
      fail_io_call(0);
      EXPECT_TRUE(o.saved);
      EXPECT_EQ(o.text, edited);
      EXPECT_EQ(o.linked, l.linked);
      EXPECT_EQ(o.entries, l.entries);
    }
  }
}

std::string link_target(const std::string& path) {
  char to[4096];
  const ssize_t n = readlink(path.c_str(), to, sizeof to);
  return n < 0 ? "" : std::string(to, static_cast<std::size_t>(n));
}

// Another user of the machine, knowing the server's process, plants a
// link at the name its save's temporary will take: the file it leads to
// keeps its bytes, the link stays as it was, and the save takes another
// name and goes through.
TEST(LiveSave, ALinkPlantedAtTheTemporarysNameIsNeverWrittenThrough) {
  const std::string theirs = "someone else's file\n";
  const struct {
    const char* what;
    int (*plant)(const char* to, const char* at);
  } planted_links[] = {
      {"a link to a file outside the folder", symlink},
      {"a second name of a file outside the folder", link},
  };
  for (const auto& row : planted_links) {
    SCOPED_TRACE(row.what);
    temp_dir dir, elsewhere;
    dir.write("tone.txt", earlier);
    elsewhere.write("theirs", theirs);
    live_server s({dir.file("tone.txt")});
    ASSERT_GT(s.port, 0);
    const std::string planted = temporary_name_of(dir.file("tone.txt"), s.pid());
    ASSERT_EQ(row.plant(elsewhere.file("theirs").c_str(), planted.c_str()), 0);
    auto res = save(s, edited);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200) << res->body;
    EXPECT_EQ(dir.read_text("tone.txt"), edited);
    EXPECT_EQ(elsewhere.read_text("theirs"), theirs);
    EXPECT_EQ(dir.list(),
              (std::vector<std::string>{"tone.txt", planted.substr(dir.path().size() + 1)}));
    struct stat st;
    ASSERT_EQ(lstat(planted.c_str(), &st), 0);
    if (row.plant == symlink) {
      EXPECT_EQ(link_target(planted), elsewhere.file("theirs"));
    } else {
      EXPECT_EQ(st.st_nlink, 2u);
      EXPECT_EQ(dir.read_text(planted.substr(dir.path().size() + 1)), theirs);
    }
  }
}

// Every temporary of a save anywhere below folder.
std::vector<std::string> temporaries_under(const std::string& folder) {
  std::vector<std::string> found;
  for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
    if (e.path().filename().string().find(".tmp") != std::string::npos)
      found.push_back(e.path().string());
  return found;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

// The mode a traced call gives, its last argument: "0600" of
// `openat(3, "x", O_WRONLY|O_CREAT, 0600) = 4`.
std::string mode_in(const std::string& line) {
  const std::size_t result = line.rfind(" = ");
  const std::size_t end = result == std::string::npos ? result : line.rfind(')', result);
  const std::size_t at = end == std::string::npos ? end : line.rfind(", ", end);
  return at == std::string::npos ? line : line.substr(at + 2, end - at - 2);
}

// A private description's temporary is created private: never readable
// by others for a moment, not even until a change of mode after its
// creation. The system's own calls show it.
TEST(LiveSave, APrivateDescriptionsTemporaryIsPrivateFromItsCreation) {
  if (!strace_works()) GTEST_SKIP() << "strace is missing or may not trace here";
  temp_dir dir, traces;
  dir.write("tone.txt", earlier);
  ASSERT_EQ(chmod(dir.file("tone.txt").c_str(), 0600), 0);
  const std::string trace = traces.file("trace");
  {
    launch how;
    how.args = {dir.file("tone.txt")};
    how.under = under_strace(trace, "openat,creat,fchmod,chmod,fchmodat");
    live_server s(how);
    ASSERT_GT(s.port, 0);
    auto res = save(s, edited);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200) << res->body;
  }
  std::vector<std::string> created, changed;
  for (const std::string& line : lines_of(traces.read_text("trace"))) {
    if (line.find("tone.txt.tmp") != std::string::npos && line.find("O_CREAT") != std::string::npos)
      created.push_back(mode_in(line));
    if (line.find("chmod") != std::string::npos) changed.push_back(mode_in(line));
  }
  EXPECT_EQ(created, std::vector<std::string>{"0600"});
  for (const std::string& mode : changed) EXPECT_EQ(mode, "0600");
  EXPECT_EQ(dir.read_text("tone.txt"), edited);
  struct stat st;
  ASSERT_EQ(stat(dir.file("tone.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
}

// A description another user owns, saved by the superuser, stays theirs,
// with its mode: a set-group-id one keeps that bit, which giving the file
// to its owner would otherwise clear.
TEST(LiveSave, ADescriptionKeepsItsOwnerAndMode) {
  if (geteuid() != 0) GTEST_SKIP() << "only the superuser may give a file to another user";
  const passwd* nobody = getpwnam("nobody");
  ASSERT_NE(nobody, nullptr);
  const struct {
    const char* what;
    mode_t mode;
  } descriptions[] = {
      {"readable by its group", 0640},
      {"set-group-id and run by its group", 02750},
  };
  for (const auto& row : descriptions) {
    SCOPED_TRACE(row.what);
    temp_dir dir;
    dir.write("tone.txt", earlier);
    const std::string tone = dir.file("tone.txt");
    ASSERT_EQ(chown(tone.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    ASSERT_EQ(chmod(tone.c_str(), row.mode), 0);
    live_server s({tone});
    auto res = save(s, edited);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200) << res->body;
    EXPECT_EQ(dir.read_text("tone.txt"), edited);
    struct stat st;
    ASSERT_EQ(stat(tone.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, nobody->pw_uid);
    EXPECT_EQ(st.st_gid, nobody->pw_gid);
    EXPECT_EQ(st.st_mode & 07777, row.mode);
    EXPECT_EQ(dir.list(), std::vector<std::string>{"tone.txt"});
  }
}

// The musician keeps the description elsewhere and links to it: the save
// replaces the file the link leads to, beside itself, and the link stays
// a link, however it is written.
TEST(LiveSave, ALinkedDescriptionStaysALinkAndItsFileIsReplaced) {
  const struct {
    const char* what;
    std::vector<std::pair<std::string, std::string>> links;  // at, to ("ROOT" replaced)
  } layouts[] = {
      {"a link by its whole path", {{"a/tone.txt", "ROOT/b/real.txt"}}},
      {"a link from its own folder", {{"a/tone.txt", "../b/real.txt"}}},
      // Each link's target is found from the folder of that link.
      {"a link to a link", {{"a/tone.txt", "../b/sub/mid.txt"}, {"b/sub/mid.txt", "../real.txt"}}},
  };
  for (const auto& row : layouts) {
    SCOPED_TRACE(row.what);
    temp_dir root;
    for (const char* folder : {"a", "b", "b/sub"})
      ASSERT_EQ(mkdir(root.file(folder).c_str(), 0755), 0);
    root.write("b/real.txt", earlier);
    ASSERT_EQ(chmod(root.file("b/real.txt").c_str(), 0640), 0);
    for (auto [at, to] : row.links) {
      if (to.rfind("ROOT", 0) == 0) to = root.path() + to.substr(4);
      ASSERT_EQ(symlink(to.c_str(), root.file(at).c_str()), 0);
    }
    live_server s({root.file("a/tone.txt")});
    auto res = save(s, edited);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200) << res->body;
    for (const auto& [at, to] : row.links) {
      EXPECT_TRUE(is_link(root.file(at))) << at;
    }
    EXPECT_EQ(root.read_text("b/real.txt"), edited);
    struct stat st;
    ASSERT_EQ(lstat(root.file("b/real.txt").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(temporaries_under(root.path()), std::vector<std::string>{});
  }
}

// A save past the largest file the server may write (a limit its shell
// set): the page hears why, the earlier description stays, and the server
// goes on.
TEST(LiveSave, ASavePastTheFileSizeLimitIsRefusedAndLeavesTheEarlierText) {
  temp_dir dir;
  dir.write("tone.txt", earlier);
  const std::string tone = dir.file("tone.txt");
  launch how;
  how.args = {tone};
  how.file_size_limit = 4096;
  live_server s(how);
  ASSERT_GT(s.port, 0);
  auto res = save(s, edited + std::string(8192, '#') + "\n");
  ASSERT_TRUE(res) << "no answer";
  EXPECT_EQ(res->status, 500);
  EXPECT_EQ(json::parse(res->body), json({{"error", "Cannot save " + tone + ": File too large."}}));
  EXPECT_EQ(dir.read_text("tone.txt"), earlier);
  EXPECT_EQ(dir.list(), std::vector<std::string>{"tone.txt"});
  res = save(s, edited);
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  EXPECT_EQ(dir.read_text("tone.txt"), edited);
}


// A description named on the command line that does not exist yet: the
// page starts empty, and its first save makes the file.
TEST(LiveSave, StartsANewDescriptionAndMakesItsFileOnTheFirstSave) {
  temp_dir dir;
  live_server s({dir.file("new.txt")});
  ASSERT_FALSE(s.token.empty());
  httplib::Client c = s.client();
  auto read = c.Get("/description");
  ASSERT_TRUE(read);
  ASSERT_EQ(read->status, 200);
  EXPECT_EQ(json::parse(read->body)["description"], "");
  EXPECT_FALSE(dir.exists("new.txt"));
  auto res = save(s, edited);
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200) << res->body;
  EXPECT_EQ(dir.read_text("new.txt"), edited);
}

// A page started on no file saves under a name it gives: a new .txt file
// in the server's folder, never one there already, nor one outside it.
TEST(LiveSave, SavesAPageStartedOnNoFileUnderANewName) {
  temp_dir dir;
  dir.write("taken.txt", earlier);
  // Another user's link to nothing, where a shared folder lets them put one.
  ASSERT_EQ(symlink(dir.file("elsewhere.txt").c_str(), dir.file("planted.txt").c_str()), 0);
  launch how;
  how.folder = dir.path();
  live_server s(how);
  const struct {
    const char* name;
    int status;
    const char* error;
  } cases[] = {
      {"", 409, "No description file was named when kalvox-live started: give the page a name to save under."},
      {"taken.txt", 409, "taken.txt is there already: choose another name."},
      {"../out.txt", 409, "A description is saved under a name ending in .txt, in the folder kalvox-live was started in, with no / or control character and not starting with a dot."},
      {".hidden.txt", 409, "A description is saved under a name ending in .txt, in the folder kalvox-live was started in, with no / or control character and not starting with a dot."},
      {"line\nbreak.txt", 409, "A description is saved under a name ending in .txt, in the folder kalvox-live was started in, with no / or control character and not starting with a dot."},
      {"planted.txt", 409, "planted.txt is there already: choose another name."},
      {"notes.sh", 409, "A description is saved under a name ending in .txt, in the folder kalvox-live was started in, with no / or control character and not starting with a dot."},
      {"mine.txt", 200, ""},
  };
  for (const auto& c : cases) {
    auto res = post(s, "/save", {{"description", edited}, {"version", ""}, {"name", c.name}});
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, c.status) << c.name;
    if (c.status != 200) {
      EXPECT_EQ(json::parse(res->body)["error"], c.error) << c.name;
    }
  }
  EXPECT_EQ(dir.read_text("taken.txt"), earlier);
  EXPECT_FALSE(dir.exists("elsewhere.txt"));
  EXPECT_EQ(dir.read_text("mine.txt"), edited);
  // From then on the page's file is the one it saved.
  httplib::Client c = s.client();
  auto read = c.Get("/description");
  ASSERT_TRUE(read);
  EXPECT_EQ(json::parse(read->body)["name"], "mine.txt");
  auto again = save(s, earlier);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->status, 200);
  EXPECT_EQ(dir.read_text("mine.txt"), earlier);
}

}  // namespace live_save_test
