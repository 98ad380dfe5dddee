// The source folders are layers: a file includes its own folder and the
// folders beneath it, never one above, so each subsystem reads on its own.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace fs = std::filesystem;

namespace layers_test {

const std::map<std::string, int> layer = {
    {"core", 0},        {"reader", 1},   {"statements", 2}, {"expand", 3},
    {"sequencer", 4},   {"s1m", 5},      {"synth", 6},      {"listings", 7},
    {"driver", 8},      {"kalvox_bank", 9}, {"live", 10},
};

TEST(SourceLayers, EveryIncludePointsDown) {
  const fs::path src = fs::path(KALVOX_SOURCE) / "src";
  int files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(src)) {
    if (!entry.is_regular_file()) continue;
    const std::string folder = entry.path().parent_path().filename().string();
    ASSERT_EQ(layer.count(folder), 1u) << "folder without a layer: " << folder;
    ++files;
    std::ifstream in(entry.path());
    std::string text;
    while (std::getline(in, text)) {
      const std::string directive = "#include \"";
      if (text.rfind(directive, 0) != 0) continue;
      const std::string target = text.substr(directive.size());
      const std::string target_folder = target.substr(0, target.find('/'));
      ASSERT_EQ(layer.count(target_folder), 1u) << entry.path() << ": " << text;
      EXPECT_LE(layer.at(target_folder), layer.at(folder)) << entry.path() << ": " << text;
    }
  }
  EXPECT_GT(files, 0);
}

}  // namespace layers_test
