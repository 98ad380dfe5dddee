// Every input that the fuzzers ever found trouble with, and the seeds they
// start from, run through the fuzzers' own targets: none may crash, hang or
// trip a sanitizer again.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz_inputs.h"
#include "support/run_kalvox.h"

namespace fs = std::filesystem;

namespace regressions_test {

std::vector<std::string> inputs_in(const std::vector<std::string>& folders) {
  std::vector<std::string> texts;
  for (const std::string& folder : folders) {
    const fs::path p = fs::path(KALVOX_SOURCE) / folder;
    if (!fs::is_directory(p)) continue;
    for (const auto& e : fs::directory_iterator(p)) {
      if (!e.is_regular_file() || e.path().filename().string()[0] == '.') continue;
      texts.push_back(kalvox_test::file_bytes(e.path().string()));
    }
  }
  return texts;
}

const std::uint8_t* bytes(const std::string& s) {
  return reinterpret_cast<const std::uint8_t*>(s.data());
}

TEST(FuzzRegressions, WholeDescriptions) {
  auto texts =
      inputs_in({"fuzz/regressions/description", "examples", "tests/listings/fixtures"});
  EXPECT_GE(texts.size(), 8u);
  for (const std::string& t : texts) EXPECT_EQ(run_description_input(bytes(t), t.size()), 0);
}

TEST(FuzzRegressions, BankFiles) {
  for (const std::string& t : inputs_in({"fuzz/regressions/bank"}))
    EXPECT_EQ(read_bank_input(bytes(t), t.size()), 0);
}

TEST(FuzzRegressions, LinesAndNumberWords) {
  auto texts = inputs_in({"fuzz/regressions/words", "fuzz/regressions/description", "examples"});
  for (const std::string& t : texts) EXPECT_EQ(read_words_input(bytes(t), t.size()), 0);
}

}  // namespace regressions_test
