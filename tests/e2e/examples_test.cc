// The bundled examples, run as the README and the manual show them, give the banks and
// logs it describes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/run_kalvox.h"

using namespace kalvox_test;

namespace examples_test {

// Reads a whole file as a string through the support helper.
std::string read_file(const std::string& path) { return file_bytes(path); }

// Runs an example from a fresh folder. The description and the bundled init.s1m are both given by
// absolute path under the examples folder, and bank is the bank name the run is checked against.
run_result run_example(const std::string& example, const std::string& bank) {
  temp_dir dir;
  const std::string examples = KALVOX_EXAMPLES;
  return run_in(dir, {examples + "/" + example, examples + "/init.s1m"}, bank);
}

TEST(Examples, EveryDescriptionRunsToACompleteBank) {
  int seen = 0;
  for (const auto& e : std::filesystem::directory_iterator(KALVOX_EXAMPLES)) {
    if (e.path().extension() != ".txt") continue;
    ++seen;
    // A newline is put in front so that a file line at the very start also matches "\nfile ".
    const std::string text = "\n" + read_file(e.path().string());
    // The bank name starts six characters on, past "\nfile ", and runs to the end of that line;
    // for "file organ" it is "organ".
    const std::size_t at = text.find("\nfile ") + 6;
    const std::string bank = text.substr(at, text.find('\n', at) - at);
    SCOPED_TRACE(e.path().filename().string());
    run_result r = run_example(e.path().filename().string(), bank);
    EXPECT_EQ(r.status, 0) << r.log;
    EXPECT_EQ(r.stdout_text, "");
    EXPECT_TRUE(r.bank_exists);
    // The release check runs only when malloc_count finds an allocation count in the log, that is,
    // when it does not return "missing".
    if (malloc_count(r.log) != "missing") expect_released(r);
  }
  // At least three descriptions must be found, so an empty or wrong examples folder does not pass
  // unnoticed.
  EXPECT_GE(seen, 3);
}

TEST(Examples, LogsAreTheOnesTheManualShows) {
  struct {
    const char* example;
    const char* bank;
    const char* log;
  } const cases[] = {
      {"organ.txt", "organ",
       "Output File:  organ.s1m\n"
       "Waves:                2 .\n"
       "Samples:              3 .\n"
       "Sample Bytes:      1196 .\n"},
      {"choir.txt", "choir",
       "Output File:  choir.s1m\n"
       "Waves:                2 .\n"
       "Samples:              6 .\n"
       "Sample Bytes:      3510 .\n"},
  };
  // Each log must equal the manual's text exactly, counts and alignment included.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.example);
    run_result r = run_example(c.example, c.bank);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.log, c.log);
  }
}

}  // namespace examples_test
