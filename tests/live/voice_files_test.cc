// The voices the page's renders keep for each other: what one render
// remembers the next recalls whole, and anything else in the folder (a
// file cut short, another key's voice, an empty folder name) is a voice
// to make again, never points of the wrong voice.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <filesystem>
#include <string>

#include "support/run_kalvox.h"
#include "live/voice_files.h"

using namespace kalvox_test;
namespace fs = std::filesystem;

namespace voice_files_test {

// A voice of two samples, its points where the run would hold them.
struct held_voice {
  std::vector<std::vector<double>> samples;
  voice_points points;
  explicit held_voice(double scale) : samples(2) {
    for (int i = 0; i < 300; ++i) samples[i % 2].push_back(scale * i / 7.0);
    for (auto& s : samples) {
      points.samples.push_back(s.data());
      points.lengths.push_back(static_cast<int>(s.size()));
    }
    points.maxima = {0.5 * scale, 1.25 * scale};
  }
};

// The one voice file in the folder.
fs::path only_file(const temp_dir& dir) {
  fs::path found;
  for (const auto& e : fs::directory_iterator(dir.path())) found = e.path();
  return found;
}

TEST(VoiceFiles, WhatIsRememberedIsRecalledWhole) {
  temp_dir dir;
  std::string folder = dir.path();
  const held_voice v(3);
  remember_voice(&folder, "key one", v.points);
  held_voice back(0);
  ASSERT_TRUE(recall_voice(&folder, "key one", back.points));
  EXPECT_EQ(back.samples, v.samples);
  EXPECT_EQ(back.points.maxima, v.points.maxima);
  EXPECT_FALSE(recall_voice(&folder, "key two", back.points));
  // A voice of other lengths than the one kept.
  held_voice other(0);
  other.samples[1].pop_back();
  other.points.lengths[1] -= 1;
  EXPECT_FALSE(recall_voice(&folder, "key one", other.points));
  // Open to the server's own user alone.
  EXPECT_EQ(fs::status(only_file(dir)).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
}

TEST(VoiceFiles, AnythingButTheWholeVoiceOfTheKeyIsNotRecalled) {
  const struct {
    const char* what;
    std::function<void(const fs::path& file, const std::string& folder)> spoil;
  } cases[] = {
      {"cut short", [](const fs::path& f, const std::string&) { fs::resize_file(f, fs::file_size(f) - 8); }},
      {"longer", [](const fs::path& f, const std::string&) { fs::resize_file(f, fs::file_size(f) + 8); }},
      {"empty", [](const fs::path& f, const std::string&) { fs::resize_file(f, 0); }},
      // Two keys of one name: the file holds the other key's voice.
      {"another key's", [](const fs::path& f, const std::string& folder) {
         std::string other = folder + "/other";
         fs::create_directory(other);
         remember_voice(&other, "key twO", held_voice(5).points);
         fs::path theirs = fs::directory_iterator(other)->path();
         fs::copy_file(theirs, f, fs::copy_options::overwrite_existing);
         fs::remove_all(other);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    temp_dir dir;
    std::string folder = dir.path();
    remember_voice(&folder, "key one", held_voice(3).points);
    c.spoil(only_file(dir), folder);
    held_voice back(0);
    EXPECT_FALSE(recall_voice(&folder, "key one", back.points));
  }
  std::string none;
  held_voice back(0);
  remember_voice(&none, "key one", held_voice(3).points);
  EXPECT_FALSE(recall_voice(&none, "key one", back.points));
}

TEST(VoiceFiles, TheFolderKeepsTheVoicesUsedLast) {
  temp_dir dir;
  std::string folder = dir.path();
  // b used longest ago, then c, then a.
  const struct {
    const char* key;
    int seconds_ago;
  } used[] = {{"a", 10}, {"b", 30}, {"c", 20}};
  std::uintmax_t each = 0;
  for (const auto& u : used) {
    const auto before = dir.list();
    remember_voice(&folder, u.key, held_voice(1).points);
    for (const std::string& name : dir.list())
      if (std::find(before.begin(), before.end(), name) == before.end()) {
        fs::last_write_time(dir.file(name),
                            fs::file_time_type::clock::now() - std::chrono::seconds(u.seconds_ago));
        each = fs::file_size(dir.file(name));
      }
  }
  forget_old_voices(folder, 2 * each);
  held_voice room(0);
  voice_points& back = room.points;
  EXPECT_FALSE(recall_voice(&folder, "b", back));
  EXPECT_TRUE(recall_voice(&folder, "c", back));
  EXPECT_TRUE(recall_voice(&folder, "a", back));
  // A voice recalled is one used now: c outlives a, used before it.
  EXPECT_TRUE(recall_voice(&folder, "c", back));
  forget_old_voices(folder, each);
  EXPECT_TRUE(recall_voice(&folder, "c", back));
  EXPECT_FALSE(recall_voice(&folder, "a", back));
  forget_old_voices(folder, 0);
  EXPECT_TRUE(dir.list().empty());
}

}  // namespace voice_files_test
