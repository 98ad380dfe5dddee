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

// An unopenable description is reported on standard output rather than in the log. Because this
// check comes before the log is opened, the folder stays empty and the status is 1.
TEST(CommandLine, MissingDescriptionIsReportedOnStandardOutput) {
  temp_dir dir;
  run_result r = run_in(dir, {"absent.txt"});
  EXPECT_EQ(r.stdout_text, "Error:  Cannot open input file.\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(r.files.empty());
}

// A third argument is accepted and ignored, and the second argument names the template whose bytes
// seed the bank.
TEST(CommandLine, TemplateComesFromSecondArgumentAndThirdIsIgnored) {
  temp_dir dir;
  dir.write("desc.txt", minimal_bank_description);
  std::vector<unsigned char> tmpl(header_size);
  // Each template byte is i*7+3 truncated to a byte, so neighbouring bytes differ and a copied
  // byte is recognisable; byte 129, for instance, is 906 mod 256, which is 138.
  for (std::size_t i = 0; i < tmpl.size(); ++i) tmpl[i] = static_cast<unsigned char>(i * 7 + 3);
  dir.write("mine.s1m", tmpl);
  run_result r = run_in(dir, {"desc.txt", "mine.s1m", "extra"});
  // The log is printed on failure so the reason shows in the test output.
  ASSERT_EQ(r.status, 0) << r.log;
  EXPECT_EQ(r.stdout_text, "");
  // Bytes the run does not own pass through from the template.
  EXPECT_EQ(r.bank.at(0), tmpl[0]);
  EXPECT_EQ(r.bank.at(129), tmpl[129]);
  EXPECT_EQ(r.bank.at(132), tmpl[132]);
  EXPECT_EQ(r.bank.at(138), tmpl[138]);  // slot of wave 2, unused
}

// With one argument the template is init.s1m in the working folder. None is written here, so the
// run fails after the log has been opened.
TEST(CommandLine, DefaultTemplateIsInitInTheCurrentFolder) {
  temp_dir dir;
  dir.write("desc.txt", minimal_bank_description);
  run_result r = run_in(dir, {"desc.txt"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.stdout_text, "");
  // The output file name is logged before the template is read, so both lines appear even though
  // the run stops.
  EXPECT_EQ(r.log, "Output File:  bank.s1m\nError:  Cannot open init.s1m for reading.\n");
  EXPECT_FALSE(r.bank_exists);
  // Only the log is added to the folder; no partial bank is left behind.
  EXPECT_EQ(r.files, (std::vector<std::string>{"bank.log", "desc.txt"}));
}

// The error text names init.s1m even when the template was given under another path and name.
TEST(CommandLine, MissingTemplateNamesInitWhateverThePath) {
  temp_dir dir;
  dir.write("desc.txt", minimal_bank_description);
  run_result r = run_in(dir, {"desc.txt", "nowhere/blank.s1m"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.log, "Output File:  bank.s1m\nError:  Cannot open init.s1m for reading.\n");
}

// run_description supplies its own template, so a minimal bank runs to completion. A successful
// run prints nothing, and its log holds the output name and the counts of waves, samples and
// sample bytes.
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
  run_result help = run_in(dir, {"-h"});
  EXPECT_EQ(help.status, 0);
  // rfind with position 0 checks that the help text starts with the usage line; the rest of the
  // help only has to mention the manual.
  EXPECT_EQ(help.stdout_text.rfind("Usage:  kalvox file-name <init.s1m path>\n", 0), 0u);
  EXPECT_NE(help.stdout_text.find("man kalvox"), std::string::npos);
  run_result version = run_in(dir, {"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.stdout_text, std::string("kalvox ") + KALVOX_VERSION + "\n");
  // Because "--help" is not the only argument, it is taken as a description file name, which fails
  // to open, so the status is 1.
  run_result other = run_in(dir, {"--help", "init.s1m"});
  EXPECT_EQ(other.status, 1);
  EXPECT_EQ(other.stdout_text, "Error:  Cannot open input file.\n");
  // All three runs share this folder, and none of them writes a file into it.
  EXPECT_EQ(dir.list(), std::vector<std::string>{});
}

struct program {
  const char* name;
  const char* binary;
  const char* usage;  // the help's first line
};

// Each entry pairs a program's name, the binary the test starts, and the first line its help must
// begin with.
const program programs[] = {
    {"kalvox", KALVOX_BIN, "Usage:  kalvox file-name <init.s1m path>\n"},
    {"kalvox-bank", KALVOX_BANK_BIN, "Usage:  kalvox-bank list BANK\n"},
    {"kalvox-live", KALVOX_LIVE_BIN,
     "Usage:  kalvox-live [description] [--port N] [--time-limit SECONDS] [--memory-limit MB] "
     "[--file-limit MB]\n"},
};

// The three programs answer alike: -h or --help alone prints the usage and
// the options, --version alone the version, on standard output with status
// 0 and nothing on standard error.
TEST(CommandLine, TheThreeProgramsGiveHelpAndVersionAlike) {
  for (const program& p : programs) {
    SCOPED_TRACE(p.name);
    temp_dir dir;
    for (const char* asked : {"-h", "--help"}) {
      SCOPED_TRACE(asked);
      // The last argument selects which program's binary runs; the same empty folder is reused for
      // every request.
      run_result help = run_in(dir, {asked}, "bank", "", p.binary);
      EXPECT_EQ(help.status, 0);
      EXPECT_EQ(help.stderr_text, "");
      EXPECT_EQ(help.stdout_text.rfind(p.usage, 0), 0u) << help.stdout_text;
      // Each expected fragment begins with a newline, so it must start a line of the help, not
      // merely appear inside one.
      for (const char* line : {"\n  -h, --help ", "\n  --version ", "\nThe manual: man "})
        EXPECT_NE(help.stdout_text.find(line), std::string::npos) << line;
    }
    run_result version = run_in(dir, {"--version"}, "bank", "", p.binary);
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.stderr_text, "");
    EXPECT_EQ(version.stdout_text, std::string(p.name) + " " + KALVOX_VERSION + "\n");
    // Help and version leave the folder as empty as it started.
    EXPECT_EQ(dir.list(), std::vector<std::string>{});
  }
}

struct misuse {
  const char* what;
  const char* binary;
  std::vector<std::string> args;
  std::string err;  // standard error, the usage after it left out
  int status;
  std::string printed;  // standard output
};

// Any other misuse names what is wrong on standard error. kalvox-bank and
// kalvox-live end with status 2, the usage after the message; kalvox keeps
// its documented output and status, and tells on standard error what it
// made of the words. Each runs beside a description and a template.
TEST(CommandLine, AWrongCommandLineNamesWhatIsWrong) {
  // kalvox keeps its documented "Error:" line on standard output and adds a prefixed error and a
  // note on standard error.
  const std::string cannot_open = "kalvox: error: Cannot open input file.\n";
  const std::string open_failed = "Error:  Cannot open input file.\n";
  const misuse cases[] = {
      {"kalvox: an option it does not have", KALVOX_BIN, {"-v"},
       cannot_open +
           "kalvox: note: `-v` is no option of kalvox: -h, --help and --version are, each alone; "
           "a description of that name is given with its folder: ./-v\n",
       1, open_failed},
      {"kalvox: the version among other words", KALVOX_BIN, {"--version", "desc.txt"},
       cannot_open +
           "kalvox: note: `--version` asks for the version only as the one argument; a "
           "description of that name is given with its folder: ./--version\n",
       1, open_failed},
      {"kalvox: help among other words", KALVOX_BIN, {"-h", "desc.txt"},
       cannot_open +
           "kalvox: note: `-h` asks for the help only as the one argument; a description of that "
           "name is given with its folder: ./-h\n",
       1, open_failed},
      {"kalvox: words after the template", KALVOX_BIN, {"desc.txt", "init.s1m", "-v", "x"},
       "kalvox: warning: the words after the template are ignored, from `-v` on\n"
       "kalvox: note: kalvox takes a description and, if given, a template: kalvox DESCRIPTION "
       "[TEMPLATE]\n",
       0, ""},
      {"kalvox-bank: an option it does not have", KALVOX_BANK_BIN, {"-v"},
       "kalvox-bank: `-v` is no option: -h, --help and --version are, each alone\n", 2, ""},
      {"kalvox-bank: the version among other words", KALVOX_BANK_BIN, {"--version", "bank.s1m"},
       "kalvox-bank: `--version` is given alone\n", 2, ""},
      {"kalvox-live: an option it does not have", KALVOX_LIVE_BIN, {"--prot", "8080"},
       "kalvox-live: `--prot` is no option: --port, --time-limit, --memory-limit and "
       "--file-limit are, and -h, --help and --version alone\n",
       2, ""},
      {"kalvox-live: help among other words", KALVOX_LIVE_BIN, {"desc.txt", "--help"},
       "kalvox-live: `--help` is given alone\n", 2, ""},
      {"kalvox-live: an option without its number", KALVOX_LIVE_BIN, {"desc.txt", "--port"},
       "kalvox-live: --port needs N: a whole number, 1 to 65535\n", 2, ""},
      {"kalvox-live: a number out of its range", KALVOX_LIVE_BIN, {"--memory-limit", "8"},
       "kalvox-live: --memory-limit takes a whole number, 16 to 16777216, not `8`\n", 2, ""},
      {"kalvox-live: a fraction where a whole number is due", KALVOX_LIVE_BIN,
       {"--port", "80.5"}, "kalvox-live: --port takes a whole number, 1 to 65535, not `80.5`\n",
       2, ""},
      {"kalvox-live: two descriptions", KALVOX_LIVE_BIN, {"desc.txt", "init.s1m"},
       "kalvox-live: one description only: `desc.txt`, then `init.s1m`\n", 2, ""},
  };
  for (const misuse& c : cases) {
    SCOPED_TRACE(c.what);
    temp_dir dir;
    // Each case has a real description and template beside it, so only the words themselves can
    // cause a failure. The words-after-template case therefore builds the bank and ends with
    // status 0 and empty standard output.
    write_description_and_template(dir, minimal_bank_description);
    run_result r = run_in(dir, c.args, "bank", "", c.binary);
    // When the status is 2 the usage follows the message. When no usage is found, find returns
    // npos and substr(0, npos) keeps all of standard error, so cases with any other status must
    // match err exactly.
    const std::size_t usage = r.stderr_text.find("Usage:  ");
    // The usage must appear exactly when the status is 2, since both directions are checked.
    EXPECT_EQ(usage != std::string::npos, c.status == 2) << r.stderr_text;
    EXPECT_EQ(r.stderr_text.substr(0, usage), c.err);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.stdout_text, c.printed);
  }
}

}  // namespace cli_test
