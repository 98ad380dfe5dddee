// What an install gives a user: both commands, their manual pages, the
// examples and the blank template, in a tree where the installed kalvox
// makes the installed example's bank.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "support/run_kalvox.h"

using namespace kalvox_test;

namespace install_test {

// Runs cmd through the shell and gives back its exit code; a status that did not come from a
// normal exit, such as a kill by a signal, becomes -1, so a comparison with 0 fails for it as
// well.
int shell(const std::string& cmd) {
  int status = std::system(cmd.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(Install, FreshPrefixRunsTheExample) {
  temp_dir prefix;
  // Only the install's exit status is checked: its output is thrown away, and each installed file
  // is looked for one by one below.
  ASSERT_EQ(shell("cmake --install '" + std::string(KALVOX_BUILD) + "' --prefix '" +
                  prefix.path() + "' >/dev/null"),
            0);
  for (const char* path : {"bin/kalvox", "bin/kalvox-bank", "bin/kalvox-live",
                           "share/man/man1/kalvox.1", "share/man/man1/kalvox-bank.1",
                           "share/man/man1/kalvox-live.1", "share/kalvox/init.s1m",
                           "share/kalvox/examples/organ.txt", "share/kalvox/examples/strings.txt",
                           "share/kalvox/examples/choir.txt"})
    EXPECT_TRUE(prefix.exists(path)) << path;

  // The run starts in its own empty directory, with both inputs named by their installed paths.
  // Outputs found here show that kalvox writes into the current directory and not beside the
  // example.
  temp_dir work;
  EXPECT_EQ(shell("cd '" + work.path() + "' && '" + prefix.file("bin/kalvox") + "' '" +
                  prefix.file("share/kalvox/examples/organ.txt") + "' '" +
                  prefix.file("share/kalvox/init.s1m") + "'"),
            0);
  EXPECT_TRUE(work.exists("organ.s1m"));
  // The first 24 characters are exactly the line naming the bank, newline included. The rest of
  // the log is not compared.
  EXPECT_EQ(work.read_text("organ.log").substr(0, 24), "Output File:  organ.s1m\n");
  // The installed kalvox-bank must read the bank that kalvox just made, so the two installed
  // commands agree on its format.
  EXPECT_EQ(shell("cd '" + work.path() + "' && '" + prefix.file("bin/kalvox-bank") +
                  "' list organ.s1m >/dev/null"),
            0);
}

TEST(Install, ManualPagesRender) {
  for (const char* page : {"kalvox.1", "kalvox-bank.1", "kalvox-live.1"}) {
    SCOPED_TRACE(page);
    // Each page is taken from the source tree, not from the installed prefix, so a page is checked
    // even if it was never installed.
    const std::string path = std::string(KALVOX_SOURCE) + "/man/" + page;
    temp_dir dir;
    // MANWIDTH=80 fixes the width of the rendered page. Standard error goes to its own file, which
    // must stay empty.
    EXPECT_EQ(shell("MANWIDTH=80 man -l '" + path + "' >'" + dir.file("page.txt") + "' 2>'" +
                    dir.file("errors.txt") + "'"),
              0);
    EXPECT_EQ(dir.read_text("errors.txt"), "");
    EXPECT_NE(dir.read_text("page.txt").find("NAME"), std::string::npos);
    // groff's own warnings: none.
    EXPECT_EQ(shell("groff -man -ww -z '" + path + "' 2>'" + dir.file("groff.txt") + "'"), 0);
    // With -ww groff turns on every warning, and with -z it throws its output away, so groff.txt
    // can hold only diagnostics.
    EXPECT_EQ(dir.read_text("groff.txt"), "");
  }
}

}  // namespace install_test
