// Folders, and files that a bank or log must not replace: a folder that
// cannot be written, a read-only earlier bank, folders and the user's own
// files named like the bank or the log, links, names outside the working
// folder, a bank in a subfolder. A refused run leaves every file as it was
// and no temporary file anywhere in the folder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/bank_view.h"
#include "support/earlier_bank_runs.h"
#include "support/run_kalvox.h"

namespace fs = std::filesystem;
using namespace kalvox_test;
using namespace std::string_literals;

namespace files_in_the_folder_test {

TEST(FilesInTheFolder, FolderThatCannotBeWritten) {
  // Root is not held back by a folder's mode, so the refusal can only be seen from an ordinary
  // user.
  if (!can_run_as_a_user()) GTEST_SKIP() << "root, and no setpriv to run kalvox as another user";
  temp_dir dir;
  write_description_and_template(dir, minimal_bank_description);
  dir.write("bank.s1m", earlier_bank);
  open_to_a_user(dir);
  // Mode 0555 keeps the folder readable and searchable but lets no file be created in it, so the
  // log cannot be opened.
  ASSERT_EQ(chmod(dir.path().c_str(), 0555), 0);
  run_result r = run_as_a_user(dir, {"desc.txt"});
  // Write permission comes back right after the run, before any check, so files in the folder can
  // be removed whatever the checks find.
  chmod(dir.path().c_str(), 0755);
  expect_refusal(dir, r, error_line(1, "Cannot open log file."), "");
}

TEST(FilesInTheFolder, ReadOnlyEarlierBank) {
  temp_dir dir;
  write_description_and_template(dir, "file bank\noption debug\n" + tone_voice);
  dir.write("bank.s1m", earlier_bank);
  ASSERT_EQ(chmod(dir.file("bank.s1m").c_str(), 0444), 0);
  run_result r = run_in(dir, {"desc.txt"});
  if (running_as_root()) {
    // Nothing stops root from replacing it: a complete bank.
    expect_whole_bank(dir, r, 1, 1, 204);
  } else {
    expect_refusal(dir, r, "", opened + error_line(3, "Cannot open outputfile (s1m)."));
  }
}

TEST(FilesInTheFolder, FolderNamedLikeTheBank) {
  temp_dir dir;
  write_description_and_template(dir, "file bank\n# first voice next\n" + tone_voice);
  // A folder at the bank's name cannot be replaced by a file, so the run must give up and leave
  // the folder standing.
  fs::create_directory(dir.file("bank.s1m"));
  run_result r = run_in(dir, {"desc.txt"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.stdout_text, "");
  EXPECT_EQ(r.log, opened + error_line(3, "Cannot open outputfile (s1m)."));
  EXPECT_TRUE(fs::is_directory(dir.file("bank.s1m")));
  EXPECT_EQ(temporaries(dir), std::vector<std::string>{});
}

TEST(FilesInTheFolder, FolderNamedLikeTheLog) {
  temp_dir dir;
  fs::create_directory(dir.file("bank.log"));
  run_result r = run_over_earlier_bank(dir, minimal_bank_description);
  expect_refusal(dir, r, error_line(1, "Cannot open log file."), "");
  // The folder at the log's name survives the refusal.
  EXPECT_TRUE(fs::is_directory(dir.file("bank.log")));
}

// The description and the template are the user's: neither the log nor the
// bank may replace them, whatever they are called or linked as.
TEST(FilesInTheFolder, DescriptionNamedLikeTheLog) {
  temp_dir dir;
  const std::string description = "file bank\n" + tone_voice;
  dir.write("bank.log", description);
  // A header of zeros serves as init.s1m, so only the log's name can stop this run.
  dir.write("init.s1m", std::vector<unsigned char>(header_size, 0));
  dir.write("bank.s1m", earlier_bank);
  // The description itself is the input and carries the log's name, so opening the log would
  // overwrite the text being read.
  run_result r = run_in(dir, {"bank.log"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.stdout_text, error_line(1, "Cannot open log file."));
  EXPECT_EQ(dir.read_text("bank.log"), description);
  EXPECT_EQ(dir.read_text("bank.s1m"), earlier_bank);
  EXPECT_EQ(temporaries(dir), std::vector<std::string>{});
}

TEST(FilesInTheFolder, DescriptionNamedLikeTheBank) {
  temp_dir dir;
  const std::string description = "file bank\n\n" + tone_voice;
  dir.write("bank.s1m", description);
  dir.write("init.s1m", std::vector<unsigned char>(header_size, 0));
  run_result r = run_in(dir, {"bank.s1m"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.stdout_text, "");
  EXPECT_EQ(r.log, opened + error_line(3, "Cannot open outputfile (s1m)."));
  EXPECT_EQ(dir.read_text("bank.s1m"), description);
  EXPECT_EQ(temporaries(dir), std::vector<std::string>{});
}

TEST(FilesInTheFolder, TemplateNamedLikeTheBank) {
  temp_dir dir;
  dir.write("desc.txt", "file bank\noption debug\n" + tone_voice);
  dir.write("bank.s1m", earlier_bank);  // the template itself
  // The template is given as bank.s1m, the very file the new bank would replace.
  run_result r = run_in(dir, {"desc.txt", "bank.s1m"});
  expect_refusal(dir, r, "", opened + error_line(3, "Cannot open outputfile (s1m)."));
}

TEST(FilesInTheFolder, TemplateNamedLikeTheLog) {
  temp_dir dir;
  dir.write("desc.txt", minimal_bank_description);
  dir.write("bank.log", earlier_bank);  // the template
  dir.write("bank.s1m", earlier_bank);
  run_result r = run_in(dir, {"desc.txt", "bank.log"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.stdout_text, error_line(1, "Cannot open log file."));
  EXPECT_EQ(dir.read_text("bank.log"), earlier_bank);
  EXPECT_EQ(dir.read_text("bank.s1m"), earlier_bank);
  EXPECT_EQ(temporaries(dir), std::vector<std::string>{});
}

TEST(FilesInTheFolder, LogThatIsALinkToTheDescription) {
  temp_dir dir;
  write_description_and_template(dir, minimal_bank_description);
  dir.write("bank.s1m", earlier_bank);
  // A relative link: bank.log resolves to desc.txt in the same folder, so writing the log through
  // it would overwrite the description.
  fs::create_symlink("desc.txt", dir.file("bank.log"));
  run_result r = run_in(dir, {"desc.txt"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.stdout_text, error_line(1, "Cannot open log file."));
  EXPECT_EQ(dir.read_text("desc.txt"), minimal_bank_description);
  EXPECT_EQ(dir.read_text("bank.s1m"), earlier_bank);
  EXPECT_EQ(temporaries(dir), std::vector<std::string>{});
}

TEST(FilesInTheFolder, BankThatIsALinkToTheTemplate) {
  temp_dir dir;
  write_description_and_template(dir, minimal_bank_description);
  // Written through this link, the new bank would land on the template.
  fs::create_symlink("init.s1m", dir.file("bank.s1m"));
  run_result r = run_in(dir, {"desc.txt"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.stdout_text, "");
  EXPECT_EQ(r.log, opened + error_line(2, "Cannot open outputfile (s1m)."));
  // The link is still a link, and the template keeps its zero bytes.
  EXPECT_TRUE(fs::is_symlink(dir.file("bank.s1m")));
  EXPECT_TRUE(dir.read_bytes("init.s1m") == std::vector<unsigned char>(header_size, 0));
  EXPECT_EQ(temporaries(dir), std::vector<std::string>{});
}

// The log and bank stay in the working folder or a folder below it.
TEST(FilesInTheFolder, FileNamesOutsideTheFolderAreRefused) {
  // The name sub/../x would resolve back inside work, yet it is refused along with the others, and
  // no x.log appears in work.
  for (const char* name : {"../x", "./../x", "sub/../x", "/tmp/x"}) {
    SCOPED_TRACE(name);
    temp_dir outer;
    fs::create_directories(outer.file("work/sub"));
    const std::string description = "file "s + name + "\n" + tone_voice;
    outer.write("work/desc.txt", description);
    outer.write("work/init.s1m", std::vector<unsigned char>(header_size, 0));
    outer.write("work/bank.s1m", earlier_bank);
    // /tmp is shared, so this records what was already there: the checks below look for a change,
    // not for absence.
    const bool tmp_log_before = fs::exists("/tmp/x.log"), tmp_bank_before = fs::exists("/tmp/x.s1m");
    // The run starts inside work, so a file written above it would show beside work in outer.
    run_result r = run_in(outer, {"desc.txt"}, "work/bank", "cd work");
    expect_refusal(outer, r, error_line(1, "Cannot open log file."), "", "work/bank.s1m");
    // Only work stays in outer: nothing was made beside it for ../x or ./../x.
    EXPECT_EQ(outer.list(), std::vector<std::string>{"work"});
    EXPECT_FALSE(outer.exists("work/x.log"));
    EXPECT_EQ(fs::exists("/tmp/x.log"), tmp_log_before);
    EXPECT_EQ(fs::exists("/tmp/x.s1m"), tmp_bank_before);
    // Whatever a wrong run left in the shared folder goes again.
    if (!tmp_log_before) fs::remove("/tmp/x.log");
    if (!tmp_bank_before) fs::remove("/tmp/x.s1m");
  }
}

TEST(FilesInTheFolder, BankInASubfolder) {
  // The bank goes to sub/x.s1m, below the working folder.
  const std::string description = "file sub/x\noption debug\n" + tone_voice;
  {
    SCOPED_TRACE("the subfolder exists");
    temp_dir dir;
    write_description_and_template(dir, description);
    fs::create_directory(dir.file("sub"));
    dir.write("sub/x.s1m", earlier_bank);
    run_result r = run_in(dir, {"desc.txt"}, "sub/x");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.stdout_text, "");
    // The log names the bank by its path from the working folder.
    EXPECT_EQ(r.log.rfind("Output File:  sub/x.s1m\n", 0), 0u) << r.log;
    EXPECT_EQ(r.log.find("Error"), std::string::npos) << r.log;
    expect_released(r);
    const std::string tail = summary(1, 1, 204);
    ASSERT_GE(r.log.size(), tail.size());
    EXPECT_EQ(r.log.substr(r.log.size() - tail.size()), tail);
    EXPECT_EQ(r.bank.size(), 70016u);
    EXPECT_EQ(name_at(r.bank, wave_entry_at(r.bank, 1)), "Tone1   ");
    // Everything the run wrote is inside sub, so the top folder holds only the inputs and sub.
    EXPECT_EQ(r.files, (std::vector<std::string>{"desc.txt", "init.s1m", "sub"}));
    EXPECT_EQ(temporaries(dir), std::vector<std::string>{});
  }
  {
    SCOPED_TRACE("no subfolder");
    temp_dir dir;
    write_description_and_template(dir, description);
    dir.write("bank.s1m", earlier_bank);
    run_result r = run_in(dir, {"desc.txt"}, "sub/x");
    expect_refusal(dir, r, error_line(1, "Cannot open log file."), "");
    EXPECT_EQ(r.files, (std::vector<std::string>{"bank.s1m", "desc.txt", "init.s1m"}));
  }
  {
    SCOPED_TRACE("sub is a file");
    temp_dir dir;
    write_description_and_template(dir, description);
    dir.write("bank.s1m", earlier_bank);
    // A plain file stands where the folder should be, and it must be neither replaced nor written
    // into.
    dir.write("sub", std::string("not a folder"));
    run_result r = run_in(dir, {"desc.txt"}, "sub/x");
    expect_refusal(dir, r, error_line(1, "Cannot open log file."), "");
    EXPECT_EQ(dir.read_text("sub"), "not a folder");
  }
}

}  // namespace files_in_the_folder_test
