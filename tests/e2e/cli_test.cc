// The command line, and where messages go before and after the log exists.
#include <gtest/gtest.h>

#include "support/run_kalvox.h"

using namespace kalvox_test;

namespace cli_test {

TEST(CommandLine, NoArgumentPrintsUsageAndOpensNothing) {
  temp_dir dir;
  run_result r = run_in(dir, {});
  EXPECT_EQ(r.stdout_text, "Usage:  kalvox file-name <init.s1m path>\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(r.files.empty());
}

TEST(CommandLine, MissingDescriptionIsReportedOnStandardOutput) {
  temp_dir dir;
  run_result r = run_in(dir, {"absent.txt"});
  EXPECT_EQ(r.stdout_text, "Error:  Cannot open input file.\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(r.files.empty());
}

TEST(CommandLine, TemplateComesFromSecondArgumentAndThirdIsIgnored) {
  temp_dir dir;
  dir.write("desc.txt", minimal_bank_description);
  std::vector<unsigned char> tmpl(header_size);
  for (std::size_t i = 0; i < tmpl.size(); ++i) tmpl[i] = static_cast<unsigned char>(i * 7 + 3);
  dir.write("mine.s1m", tmpl);
  run_result r = run_in(dir, {"desc.txt", "mine.s1m", "extra"});
  ASSERT_EQ(r.status, 0) << r.log;
  EXPECT_EQ(r.stdout_text, "");
  // Bytes the run does not own pass through from the template.
  EXPECT_EQ(r.bank.at(0), tmpl[0]);
  EXPECT_EQ(r.bank.at(129), tmpl[129]);
  EXPECT_EQ(r.bank.at(132), tmpl[132]);
  EXPECT_EQ(r.bank.at(138), tmpl[138]);  // slot of wave 2, unused
}

TEST(CommandLine, DefaultTemplateIsInitInTheCurrentFolder) {
  temp_dir dir;
  dir.write("desc.txt", minimal_bank_description);
  run_result r = run_in(dir, {"desc.txt"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.stdout_text, "");
  EXPECT_EQ(r.log, "Output File:  bank.s1m\nError:  Cannot open init.s1m for reading.\n");
  EXPECT_FALSE(r.bank_exists);
  EXPECT_EQ(r.files, (std::vector<std::string>{"bank.log", "desc.txt"}));
}

TEST(CommandLine, MissingTemplateNamesInitWhateverThePath) {
  temp_dir dir;
  dir.write("desc.txt", minimal_bank_description);
  run_result r = run_in(dir, {"desc.txt", "nowhere/blank.s1m"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.log, "Output File:  bank.s1m\nError:  Cannot open init.s1m for reading.\n");
}

TEST(CommandLine, CompleteRunPrintsNothingAndLogsTheSummary) {
  run_result r = run_description(minimal_bank_description);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.stdout_text, "");
  EXPECT_EQ(r.log,
            "Output File:  bank.s1m\n"
            "Waves:                1 .\n"
            "Samples:              1 .\n"
            "Sample Bytes:       204 .\n");
}

// Help and the version, asked for alone; any other command line is as
// before: "--help" among other words is a description's name.
TEST(CommandLine, HelpAndVersion) {
  temp_dir dir;
  run_result help = run_in(dir, {"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.stdout_text.rfind("Usage:  kalvox file-name <init.s1m path>\n", 0), 0u);
  EXPECT_NE(help.stdout_text.find("man kalvox"), std::string::npos);
  run_result version = run_in(dir, {"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.stdout_text, std::string("kalvox ") + KALVOX_VERSION + "\n");
  run_result other = run_in(dir, {"--help", "init.s1m"});
  EXPECT_EQ(other.status, 1);
  EXPECT_EQ(other.stdout_text, "Error:  Cannot open input file.\n");
  EXPECT_EQ(dir.list(), std::vector<std::string>{});
}

}  // namespace cli_test
