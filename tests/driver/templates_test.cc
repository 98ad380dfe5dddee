// Templates that are no file (missing, a pipe, a device, a dangling link,
// a folder, unreadable) refuse the run and leave the earlier bank; short
// or long templates make a bank whose missing bytes count as zero and
// whose extra bytes stay out.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/earlier_bank_runs.h"
#include "support/run_kalvox.h"

namespace fs = std::filesystem;
using namespace kalvox_test;
using namespace std::string_literals;

namespace templates_test {

// kalvox desc.txt tmpl, stopped should it ever wait for a template that
// never ends (a pipe with no writer).
run_result run_with_template(const temp_dir& dir) {
  return run_in(dir, {"30", KALVOX_BIN, "desc.txt", "tmpl"}, "bank", "", "timeout");
}

TEST(Templates, TemplatesThatAreNoFile) {
  const std::string no_template = opened + "Error:  Cannot open init.s1m for reading.\n";
  struct {
    const char* what;
    std::function<void(const temp_dir&)> make;
  } const cases[] = {
      {"missing", [](const temp_dir&) {}},
      {"a pipe with no writer", [](const temp_dir& d) { ASSERT_EQ(mkfifo(d.file("tmpl").c_str(), 0600), 0); }},
      {"a device", [](const temp_dir& d) { fs::create_symlink("/dev/zero", d.file("tmpl")); }},
      {"a link to nowhere", [](const temp_dir& d) { fs::create_symlink("absent.s1m", d.file("tmpl")); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    temp_dir dir;
    dir.write("desc.txt", minimal_bank_description);
    dir.write("bank.s1m", earlier_bank);
    c.make(dir);
    run_result r = run_with_template(dir);
    expect_refusal(dir, r, "", no_template);
  }
}

// A folder opens as a stream and then fails to read.
TEST(Templates, TemplateThatIsAFolder) {
  temp_dir dir;
  dir.write("desc.txt", minimal_bank_description);
  dir.write("bank.s1m", earlier_bank);
  fs::create_directory(dir.file("tmpl"));
  run_result r = run_with_template(dir);
  expect_refusal(dir, r, "", opened + "Error:  Failed to read init.s1m.\n");
}

TEST(Templates, TemplateThatCannotBeRead) {
  if (!can_run_as_a_user()) GTEST_SKIP() << "root, and no setpriv to run kalvox as another user";
  temp_dir dir;
  dir.write("desc.txt", minimal_bank_description);
  dir.write("bank.s1m", earlier_bank);
  dir.write("tmpl", std::vector<unsigned char>(header_size, 0));
  open_to_a_user(dir);
  ASSERT_EQ(chmod(dir.file("tmpl").c_str(), 0), 0);
  run_result r = run_as_a_user(dir, {"desc.txt", "tmpl"});
  expect_refusal(dir, r, "", opened + "Error:  Cannot open init.s1m for reading.\n");
}

// The bank of the one-tone description on a template of these bytes.
std::vector<unsigned char> bank_on_template(const std::vector<unsigned char>& tmpl) {
  temp_dir dir;
  dir.write("desc.txt", "file bank\noption debug\n" + tone_voice);
  dir.write("tmpl", tmpl);
  dir.write("bank.s1m", earlier_bank);
  run_result r = run_with_template(dir);
  expect_whole_bank(dir, r, 1, 1, 204);
  return r.bank;
}

TEST(Templates, ShortTemplatesCountTheirMissingBytesAsZero) {
  const std::vector<unsigned char> blank = bank_on_template(std::vector<unsigned char>(header_size, 0));
  ASSERT_EQ(blank.size(), 70016u);
  {
    SCOPED_TRACE("empty");
    EXPECT_TRUE(bank_on_template({}) == blank);
  }
  {
    SCOPED_TRACE("1000 bytes");
    std::vector<unsigned char> expected = blank;
    for (std::size_t i = 0; i < 1000; ++i) {
      // The area size (130, 131) and wave 1's slot (134..137) are the run's.
      bool written = (i >= 130 && i < 132) || (i >= 134 && i < 138);
      if (!written) expected[i] = 0xA5;
    }
    EXPECT_TRUE(bank_on_template(std::vector<unsigned char>(1000, 0xA5)) == expected);
  }
  {
    SCOPED_TRACE("longer than a header: the rest stays out of the bank");
    std::vector<unsigned char> tmpl(header_size + 500, 0);
    for (std::size_t i = header_size; i < tmpl.size(); ++i) tmpl[i] = 0x5A;
    EXPECT_TRUE(bank_on_template(tmpl) == blank);
  }
}

}  // namespace templates_test
