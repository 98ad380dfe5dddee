// render's scratch folder under $TMPDIR, where the SoundFont waits for the
// synthesizer: a render stopped by Ctrl-C, a closed terminal or a kill
// removes it with everything in it; one killed outright leaves it, open
// to its owner alone, and the next kalvox-bank run of any kind clears it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "kalvox_bank/bank_tools.h"

using namespace kalvox_test;

namespace render_scratch_test {

// Moments while the scratch folder is there, as strace numbers the calls:
// the SoundFont taking its name in it, the rendering synced beside its
// name, and the rendering taking its name.
struct moment {
  const char* call;
  int n;
};
const moment moments[] = {{"renameat", 1}, {"fsync", 3}, {"renameat", 2}};

TEST(RenderScratch, AStoppedRenderLeavesNoScratchFolderAKilledOneTheNextRunClears) {
  if (!strace_works()) GTEST_SKIP() << "strace is missing or may not trace here";
  temp_dir dir;
  make_bank(dir, minimal_bank_description);
  for (const moment& m : moments)
    for (auto [name, number] : {std::make_pair("SIGINT", SIGINT), std::make_pair("SIGTERM", SIGTERM),
                                std::make_pair("SIGHUP", SIGHUP), std::make_pair("SIGKILL", SIGKILL)}) {
      SCOPED_TRACE(std::string(name) + " at " + m.call + " " + std::to_string(m.n));
      temp_dir tmp;
      const std::string root = "export TMPDIR=" + quoted(tmp.path());
      const tool_run t = run_tool_traced(
          dir, "render bank.s1m heard.wav",
          {std::string(m.call) + ":signal=" + name + ":when=" + std::to_string(m.n)}, m.call, root);
      EXPECT_EQ(t.signal, number) << "status " << t.status;
      const std::vector<std::string> left = files_in(tmp.path());
      if (number != SIGKILL) {
        EXPECT_EQ(left, std::vector<std::string>{});
        EXPECT_FALSE(temporaries_in(dir));
      } else {
        // Its name says whose it was: "kalvox-bank-<pid>-<start>-" and six
        // random characters.
        const std::string pid = t.trace.substr(0, t.trace.find(' '));
        ASSERT_EQ(left.size(), 1u);
        EXPECT_EQ(left[0].rfind("kalvox-bank-" + pid + "-", 0), 0u) << left[0];
        EXPECT_EQ(left[0].size() - left[0].rfind('-'), 7u) << left[0];
        struct stat st;
        ASSERT_EQ(lstat(tmp.file(left[0]).c_str(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        const tool_run list = run_tool(dir, "list bank.s1m", root);
        EXPECT_EQ(list.status, 0) << list.err;
        EXPECT_EQ(files_in(tmp.path()), std::vector<std::string>{});
      }
      std::remove(dir.file("heard.wav").c_str());
      for (const std::string& f : dir.list())
        if (f.rfind("heard.wav.tmp", 0) == 0) std::remove(dir.file(f).c_str());
    }
}

}  // namespace render_scratch_test
