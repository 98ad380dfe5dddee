// Failures of the run itself: where the bank cannot go, memory running out.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/run_kalvox.h"

using namespace kalvox_test;

namespace run_driver_test {

TEST(RunDriver, BankThatCannotBeReplacedStopsAtTheFirstVoice) {
  temp_dir dir;
  write_description_and_template(dir, "file bank\n# one voice\n\nvoice Tone Wv\nwave\n"
                                  "sample 69 69 69\nharmonic 1 0\n");
  std::filesystem::create_directory(dir.file("bank.s1m"));
  run_result r = run_in(dir, {"desc.txt"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.stdout_text, "");
  EXPECT_EQ(r.log, "Output File:  bank.s1m\nError (line 4):  Cannot open outputfile (s1m).\n");
  EXPECT_TRUE(std::filesystem::is_directory(dir.file("bank.s1m")));
  EXPECT_EQ(r.files, (std::vector<std::string>{"bank.log", "bank.s1m", "desc.txt", "init.s1m"}));
}

TEST(RunDriver, AFileOfTheUsersNamedLikeTheTemporaryBankIsLeftAlone) {
  temp_dir dir;
  write_description_and_template(dir, minimal_bank_description);
  dir.write("bank.s1m.tmp", std::string("my notes"));
  run_result r = run_in(dir, {"desc.txt"});
  ASSERT_EQ(r.status, 0) << r.log;
  EXPECT_EQ(dir.read_text("bank.s1m.tmp"), "my notes");
  EXPECT_EQ(r.bank.size(), 70016u);
  EXPECT_EQ(r.files,
            (std::vector<std::string>{"bank.log", "bank.s1m", "bank.s1m.tmp", "desc.txt", "init.s1m"}));
}

// A sample of a 0.01 Hz cycle needs some 35 MB; the limit leaves room for
// the scratch buffer of that lowest frequency but not for one such sample.
const char* const memory_limit = "ulimit -v 40000";

std::string deep_voice(const char* name, int samples = 4) {
  std::string v = std::string("voice ") + name + " Ba\nwave\n";
  for (int k = 0; k < samples; ++k) v += "sample 0 0 0 0.01\nharmonic 1 0\n";
  return v;
}

// An address-space limit cannot hold a sanitizer's shadow memory: these
// two run in the ordinary builds only.
#ifdef KALVOX_SANITIZE
#define SKIP_UNDER_SANITIZERS() GTEST_SKIP() << "ulimit -v and AddressSanitizer do not mix"
#else
#define SKIP_UNDER_SANITIZERS() (void)0
#endif

TEST(RunDriver, SampleMemoryOfTheLastVoiceNamesItsLastWave) {
  SKIP_UNDER_SANITIZERS();
  temp_dir dir;
  write_description_and_template(dir, "file bank\noption lowfreq 0.01\n" + deep_voice("Deep"));
  run_result r = run_in(dir, {"desc.txt"}, "bank", memory_limit);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.log, "Output File:  bank.s1m\nError (wave Deep1):  Unable to allocate sample memory.\n");
  EXPECT_EQ(r.files, (std::vector<std::string>{"bank.log", "desc.txt", "init.s1m"}));
}

// Six such samples normalised together would take 212 MB held at once: the
// voice is made twice, its largest points first, within 160 MB, with the
// bank of the straightforward loop.
TEST(RunDriver, AVoiceLargerThanTheMemoryIsMadeTwice) {
  SKIP_UNDER_SANITIZERS();
  const std::string description = "file bank\noption lowfreq 0.01\n" + deep_voice("Deep", 6);
  temp_dir dir, exact_dir;
  write_description_and_template(dir, description);
  write_description_and_template(exact_dir, description);
  run_result r = run_in(dir, {"desc.txt"}, "bank", "ulimit -v 160000");
  run_result exact = run_in(exact_dir, {"desc.txt"}, "bank", "", KALVOX_EXACT_BIN);
  ASSERT_EQ(r.status, 0) << r.log;
  EXPECT_EQ(r.log, exact.log);
  EXPECT_TRUE(r.bank == exact.bank);
}

TEST(RunDriver, SampleMemoryOfAnEarlierVoiceNamesNoWave) {
  SKIP_UNDER_SANITIZERS();
  temp_dir dir;
  write_description_and_template(dir, "file bank\noption lowfreq 0.01\n" + deep_voice("Deep") +
                                  "voice Tone Wv\nwave\nsample 69 69 69\nharmonic 1 0\n");
  run_result r = run_in(dir, {"desc.txt"}, "bank", memory_limit);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.log, "Output File:  bank.s1m\nError:  Unable to allocate sample memory.\n");
}

}  // namespace run_driver_test
