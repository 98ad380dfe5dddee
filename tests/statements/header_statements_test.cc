// The "file" and "option" statements at the head of a description: what
// they accept, what they refuse, and whether the refusal is printed or
// logged.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/run_kalvox.h"

using namespace kalvox_test;

namespace header_statements_test {

// Appended after the header statements so that an accepted header runs on to a complete bank with
// one wave; every case that expects a refusal sees only that refusal, never an error from this
// voice.
const std::string tone_voice = "voice Tone Wv\nwave\nsample 69 69 69 441\nharmonic 1 0\n";

// Expected whole log of a run that completes with tone_voice: the output-file line naming the bank
// as name plus ".s1m", then the summary the support helper builds from 1, 1 and 204.
std::string success_log(const std::string& name) {
  return "Output File:  " + name + ".s1m\n" + summary(1, 1, 204);
}

// Until "file" has opened the log, a refusal is printed and nothing but
// the two input files is left in the folder.
TEST(FileStatement, RefusalsBeforeTheLogExistsArePrinted) {
  struct {
    const char* description;
    int line;
    const char* message;
  } const cases[] = {
      {"file\n", 1, "Must have (only) a filename."},
      {"file a b\n", 1, "Must have (only) a filename."},
      {"file init extra\n", 1, "Must have (only) a filename."},
      {"file abcdefghi extra\n", 1, "Must have (only) a filename."},
      {"file abcdefghi\n", 1, "Filename length must be <= 8."},
      {"file 123456789\n", 1, "Filename length must be <= 8."},
      {"file init\n", 1, "Filename cannot be init."},
      {"file: init\n", 1, "Filename cannot be init."},
      {"# the bank\n\nfile  init  \n", 3, "Filename cannot be init."},
      {"# the bank\nfile no/x\n", 2, "Cannot open log file."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.description);
    // The appended voice is valid, so the file statement is the only thing that can stop the run.
    run_result r = run_description(std::string(c.description) + tone_voice);
    EXPECT_EQ(r.status, 1);
    // The message goes to stdout because no log has been opened yet.
    EXPECT_EQ(r.stdout_text, error_line(c.line, c.message));
    // Only the two files the run starts with remain, so a refused name leaves neither a log nor a
    // bank behind.
    EXPECT_EQ(r.files, (std::vector<std::string>{"desc.txt", "init.s1m"}));
  }
}

// Names are compared with "init" case by case as written, so "Init" and "INIT" are accepted, and a
// dot or a digit is allowed.
TEST(FileStatement, NameGivesTheLogAndTheBank) {
  struct {
    const char* statement;
    const char* name;
  } const cases[] = {
      {"file abcdefgh", "abcdefgh"},  // eight characters, the longest
      {"file Init", "Init"},          // only "init" itself is refused
      {"file INIT", "INIT"},
      {"file init1", "init1"},
      {"file: bank1", "bank1"},
      {"file a.b", "a.b"},
      {"file x", "x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.statement);
    run_result r = run_description(std::string(c.statement) + "\n" + tone_voice, c.name);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.stdout_text, "");
    EXPECT_EQ(r.log, success_log(c.name));
    // The bank has the same size whatever it is named.
    EXPECT_EQ(r.bank.size(), 70016u);
    const std::string name = c.name;
    // The folder listing is compared sorted, so the expected names are sorted too: for "INIT"
    // uppercase sorts first, giving INIT.log, INIT.s1m, desc.txt, init.s1m; for "x" the order is
    // desc.txt, init.s1m, x.log, x.s1m.
    std::vector<std::string> files{name + ".log", name + ".s1m", "desc.txt", "init.s1m"};
    std::sort(files.begin(), files.end());
    EXPECT_EQ(r.files, files);
  }
}

TEST(FileStatement, AnExistingLogIsReplaced) {
  temp_dir dir;
  write_description_and_template(dir, "file bank\n" + tone_voice);
  // The 5000-byte log is there before the run; comparing the whole log afterwards shows that it
  // was replaced, not appended to.
  dir.write("bank.log", std::string(5000, 'z'));
  run_result r = run_in(dir, {"desc.txt"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.log, success_log("bank"));
}

// Every option refusal is logged with the option's line; no bank is made.
TEST(OptionStatement, RefusalsAreLoggedWithTheirLine) {
  struct {
    const char* statement;
    const char* message;
  } const cases[] = {
      {"option", "Option must have at least one more argument."},
      {"option Debug", "Unknown option."},
      {"option LowFreq 1", "Unknown option."},
      {"option lowfreq:", "Unknown option."},
      {"option bright 1 2 3", "Unknown option."},
      {"option lowfreq", "Incorrect number of arguments."},
      {"option lowfreq 1 2", "Incorrect number of arguments."},
      {"option lowfreq one", "Lowfreq bad number."},
      {"option lowfreq 0.009", "Lowfreq must be >= 0.01"},
      {"option lowfreq 0", "Lowfreq must be >= 0.01"},
      {"option lowfreq -1", "Lowfreq must be >= 0.01"},
      {"option lowfreq 8.5", "Lowfreq must be <= 8"},
      {"option lowfreq 8.000001", "Lowfreq must be <= 8"},
      {"option mindba", "Incorrect number of arguments."},
      {"option mindba -60 -50", "Incorrect number of arguments."},
      {"option mindba loud", "Mindba bad number."},
      {"option mindba -39.9", "Mindba must be <= -40"},
      {"option mindba 0", "Mindba must be <= -40"},
      {"option mindba 40", "Mindba must be <= -40"},
      {"option debug 1", "Option debug has no additional arguments."},
      {"option debug on off", "Option debug has no additional arguments."},
      {"option logws 1", "Option logws has no additional arguments."},
      {"option mkplot 1", "Option mkplot has no additional arguments."},
      {"option plotfreq 1", "Option plotfreq has no additional arguments."},
      {"option plotpause 1", "Option plotpause has no additional arguments."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.statement);
    // "file bank" comes first so that the log exists and the refusal is written there.
    run_result r = run_description("file bank\n" + std::string(c.statement) + "\n" + tone_voice);
    EXPECT_EQ(r.status, 1);
    // Once the log is open, nothing is printed.
    EXPECT_EQ(r.stdout_text, "");
    EXPECT_EQ(r.log, error_line(2, c.message));
    // The log was created but no bank was.
    EXPECT_EQ(r.files, (std::vector<std::string>{"bank.log", "desc.txt", "init.s1m"}));
  }
}

TEST(OptionStatement, LineNumberCountsEarlierOptionsAndSkippedLines) {
  run_result r = run_description(
      "# header\nfile bank\noption debug\n\n# quieter floor\noption mindba -30\n" + tone_voice);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.stdout_text, "");
  EXPECT_EQ(r.log, error_line(6, "Mindba must be <= -40"));
}

TEST(OptionStatement, EveryRepetitionIsCheckedAgain) {
  run_result r = run_description("file bank\noption mindba -50\noption mindba -39\n" + tone_voice);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.log, error_line(3, "Mindba must be <= -40"));
}

// Options with a value, bounds included, then a complete one-tone voice.
TEST(OptionStatement, ValuesWithinTheirBoundsAreAccepted) {
  // The numbers are read as C floating literals: a sign, an exponent and hexadecimal form are all
  // accepted, and 0x1p-1 equals 0.5, inside the lowfreq bounds.
  const char* const cases[] = {
      "option lowfreq 0.01",
      "option lowfreq 8",
      "option lowfreq +8",
      "option lowfreq 1e0",
      "option lowfreq 0x1p-1",  // one half, in hexadecimal
      "option lowfreq 8\noption lowfreq 2",
      "option mindba -40",
      "option mindba -200",
      "option mindba -4e1",
      "option mindba -50\noption mindba -90\noption lowfreq 0.5",
  };
  for (const char* options : cases) {
    SCOPED_TRACE(options);
    run_result r = run_description("file bank\n" + std::string(options) + "\n" + tone_voice);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.stdout_text, "");
    EXPECT_EQ(r.log, success_log("bank"));
  }
}

// The flags take no value and may be repeated; the voice that follows is
// left unfinished so that the run stops before any flag has an effect.
TEST(OptionStatement, FlagsAreAcceptedAndMayBeRepeated) {
  const char* const cases[] = {
      "option debug",
      "option logws",
      "option mkplot",
      "option plotfreq",
      "option plotpause",
      "option debug\noption debug",
      "option: mkplot\noption plotfreq\noption plotpause\noption logws\noption debug\noption mkplot",
  };
  for (const char* options : cases) {
    SCOPED_TRACE(options);
    // The voice stops at its first line, so the run ends at end of file after every flag has been
    // read.
    const std::string description = "file bank\n" + std::string(options) + "\nvoice Tone Wv\n";
    // The number of newlines equals the number of the last line. For "file bank\noption
    // debug\nvoice Tone Wv\n" that is 3; the longest case gives 1 + 6 + 1 = 8.
    const int lines = static_cast<int>(std::count(description.begin(), description.end(), '\n'));
    run_result r = run_description(description);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.stdout_text, "");
    // Unlike an option refusal, this log opens with the output-file line, which is therefore
    // written after the header statements have been read.
    EXPECT_EQ(r.log, "Output File:  bank.s1m\n" +
                         error_line(lines, "End of file while looking for set or wave."));
  }
}

// The last "lowfreq" decides the lowest frequency an explicit sample may have.
TEST(OptionStatement, LastLowfreqCounts) {
  // The sample's last field, 5, sits between the two lowfreq values tried below.
  const std::string voice = "voice Tone Wv\nwave\nsample 69 69 69 5\nharmonic 1 0\n";

  run_result raised = run_description("file bank\noption lowfreq 0.01\noption lowfreq 8\n" + voice);
  EXPECT_EQ(raised.status, 1);
  EXPECT_EQ(raised.log, "Output File:  bank.s1m\n" + error_line(6, "Frequency out of range\n"));

  run_result lowered = run_description("file bank\noption lowfreq 8\noption lowfreq 0.01\n" + voice);
  EXPECT_EQ(lowered.status, 0);
  EXPECT_EQ(lowered.stdout_text, "");
  // rfind with position 0 works as a starts-with test: it returns 0 only when the log begins with
  // the prefix, and the rest of the Sample Bytes line is left unchecked. On failure the whole log
  // is printed.
  EXPECT_EQ(lowered.log.rfind("Output File:  bank.s1m\nWaves:                1 .\n"
                              "Samples:              1 .\nSample Bytes:  ",
                              0),
            0u)
      << lowered.log;
}

}  // namespace header_statements_test
