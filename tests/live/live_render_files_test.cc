// What a render of the live page leaves on the disk: its folder under
// $TMPDIR goes when the render ends, and when the server was killed, with
// the next run of any of the three programs; its inputs are thrown away,
// never synced; nothing of it is written beside its folder, whatever the
// description names; and a download's name is plain in the browser's
// header.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <future>
#include <string>
#include <vector>

#include "support/run_kalvox.h"
#include "live/live_harness.h"

using namespace kalvox_test;
using namespace live_test;

namespace live_render_files_test {

// A render the server is busy with, its folder there until it ends.
std::future<httplib::Result> slow_render(const live_server& s) {
  return std::async(std::launch::async, [&s] {
    return post(s, "/render", {{"description", deep_description()}});
  });
}

// A server killed outright (by the machine running out of memory, say)
// removes nothing: its render's folder stays until the next kalvox,
// kalvox-bank or kalvox-live is started, which removes it, and only it:
// the folder of a server still at work stays.
TEST(LiveRenderFiles, AKilledServersRenderFolderGoesWithTheNextRunOfAnyProgram) {
  const struct {
    const char* what;
    std::function<void(const temp_dir& work)> run;
  } next_runs[] = {
      {"kalvox",
       [](const temp_dir& work) {
         write_description_and_template(work, minimal_bank_description);
         EXPECT_EQ(run_program_in(work, {"desc.txt"}).status, 0);
       }},
      // Whatever it then says of a bank that is not there.
      {"kalvox-bank",
       [](const temp_dir& work) {
         run_in(work, {"list", "x.s1m"}, "bank", "", KALVOX_BANK_BIN);
       }},
      {"kalvox-live",
       [](const temp_dir&) {
         live_server next;
         EXPECT_GT(next.port, 0);
       }},
  };
  for (const auto& row : next_runs) {
    SCOPED_TRACE(row.what);
    temp_dir tmp, work;
    render_folders_in here(tmp.path());
    live_server at_work, killed;
    auto going_on = slow_render(at_work);
    auto cut_off = slow_render(killed);
    const std::string kept = await_render_folder(tmp, at_work.pid());
    const std::string left = await_render_folder(tmp, killed.pid());
    ASSERT_NE(kept, "");
    ASSERT_NE(left, "");
    const int status = killed.stop(SIGKILL);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    cut_off.wait();
    std::vector<std::string> both = {kept, left};
    std::sort(both.begin(), both.end());
    EXPECT_EQ(render_folders(tmp), both);
    row.run(work);
    // The killed server's voices go with its render; the other's stay
    // while it runs.
    std::vector<std::string> running = {kept, render_folder_start(at_work.pid()) + "voices"};
    std::sort(running.begin(), running.end());
    EXPECT_EQ(tmp.list(), running);
    at_work.stop(SIGTERM);
    going_on.wait();
    EXPECT_EQ(tmp.list(), std::vector<std::string>{});
  }
}

std::vector<std::string> lines_with(const std::string& text, const std::string& part) {
  std::vector<std::string> found;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    if (line.find(part) != std::string::npos) found.push_back(line);
    at = end + 1;
  }
  return found;
}

// A render's description and template are thrown away with its folder: a
// sync of them would cost the page a disk's wait on every keystroke for
// nothing. The kalvox run inside the render syncs its own bank, as
// kalvox does; the trace, which follows the render's process, shows it.
TEST(LiveRenderFiles, ARenderSyncsNoneOfItsInputs) {
  if (!strace_works()) GTEST_SKIP() << "strace is missing or may not trace here";
  temp_dir traces;
  const std::string trace = traces.file("trace");
  {
    launch how;
    how.under = under_strace(trace, "fsync,fdatasync,sync_file_range,syncfs", true);
    live_server s(how);
    ASSERT_GT(s.port, 0);
    const json r = render(s, minimal_bank_description);
    ASSERT_TRUE(r.is_object());
    EXPECT_EQ(r["status"], 0);
  }
  const std::string text = traces.read_text("trace");
  EXPECT_FALSE(lines_with(text, "/bank.s1m.tmp").empty()) << text;
  EXPECT_EQ(lines_with(text, "/desc.txt"), std::vector<std::string>{});
  EXPECT_EQ(lines_with(text, "/init.s1m"), std::vector<std::string>{});
}

// Whether a file is there, and which: a file put in its place anew is
// another file.
std::string state_of(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return "absent";
  return std::to_string(st.st_ino) + " changed " + std::to_string(st.st_mtim.tv_sec) + "." +
         std::to_string(st.st_mtim.tv_nsec);
}

const std::string one_wave = "wave\nsample 69 69 69 441\nharmonic 1 0\n";

// A plot script is named after its wave, and so after the voice's name:
// one that leads out of the render's folder is refused, in the page's log
// as kalvox gives it, and nothing is written beside the render's folder
// or anywhere else, for the page's view and for a download alike.
TEST(LiveRenderFiles, AVoiceNameCannotPutAPlotScriptOutsideTheRender) {
  const struct {
    const char* voice;
    const char* wave;
    const char* outside;  // where the script would land, from $TMPDIR
  } names[] = {
      {"../ab", "../ab1", "ab1.plt"},
      {"/tmp/", "/tmp/1", "/tmp/1.plt"},
      {"./../qx", "./../1", "1.plt"},
  };
  temp_dir tmp;
  render_folders_in here(tmp.path());
  live_server s;
  ASSERT_GT(s.port, 0);
  for (const auto& row : names) {
    SCOPED_TRACE(row.voice);
    const std::string outside = row.outside[0] == '/' ? row.outside : tmp.file(row.outside);
    const std::string before = state_of(outside);
    const std::string description =
        std::string("file bank\noption mkplot\nvoice ") + row.voice + " Or\n" + one_wave;
    const json r = render(s, description);
    ASSERT_TRUE(r.is_object());
    EXPECT_EQ(r["status"], 1);
    EXPECT_EQ(r["log"],
              std::string("Output File:  bank.s1m\nError (wave ") + row.wave +
                  "):  Cannot open plot file: the wave's name leads out of the folder.\n");
    EXPECT_EQ(render_folders(tmp), std::vector<std::string>{});
    auto download = post(s, "/download/bank", {{"description", description}});
    ASSERT_TRUE(download);
    EXPECT_EQ(download->status, 422);
    EXPECT_EQ(json::parse(download->body, nullptr, false),
              json({{"error", "This description makes no bank to download."}}));
    EXPECT_EQ(render_folders(tmp), std::vector<std::string>{});
    EXPECT_EQ(state_of(outside), before) << outside;
  }
}

// The bank's name comes from the description's file statement, which may
// hold any byte: in the Content-Disposition header a quote would end the
// name, a semicolon start another parameter, a backslash escape, and a
// control byte or one above ASCII upset the browser. Only letters,
// digits, "-" and "_" go there, every other byte a "_", and then each
// download's own ending.
TEST(LiveRenderFiles, DownloadNamesHoldOnlyPlainCharacters) {
  const struct {
    std::string file;
    std::string plain;
  } names[] = {
      {"a\"b;c", "a_b_c"},
      {"a\\b", "a_b"},
      {"a\x01"
       "b\x7f",
       "a_b_"},
      {"caf\xc3\xa9", "caf__"},
  };
  const struct {
    const char* what;
    const char* ending;
  } downloads[] = {
      {"bank", ".s1m"},
      {"log", ".log"},
      {"soundfont", ".sf2"},
      {"listing", "-listing.log"},
  };
  live_server s;
  ASSERT_GT(s.port, 0);
  for (const auto& name : names) {
    SCOPED_TRACE(name.plain);
    for (const auto& d : downloads) {
      SCOPED_TRACE(d.what);
      auto res = post(s, std::string("/download/") + d.what,
                      {{"description", "file " + name.file + "\nvoice Tone Wv\n" + one_wave}});
      ASSERT_TRUE(res);
      EXPECT_EQ(res->status, 200);
      EXPECT_EQ(res->get_header_value("Content-Disposition"),
                "attachment; filename=\"" + name.plain + d.ending + "\"; filename*=UTF-8''" +
                    name.plain + d.ending);
    }
  }
}

}  // namespace live_render_files_test
