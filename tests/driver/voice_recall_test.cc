// A caller that runs descriptions again and again (the live page) keeps the
// voices a run made and gives them back to the next run: a voice whose
// samples and harmonics did not change is taken, not made again, and the
// bank and the log are byte for byte those of a run that made everything.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "core/run_watch.h"
#include "driver/run.h"
#include "support/run_kalvox.h"

using namespace kalvox_test;

namespace voice_recall_test {

// A voice as the store keeps it.
struct kept_voice {
  std::vector<std::vector<double>> samples;
  std::vector<double> maxima;
};

// The voices kept between runs, and what the last run asked of them.
struct kept_voices {
  std::map<std::string, kept_voice> by_key;
  int recalled = 0, remembered = 0;
  // A store that knows a voice of other samples than the run's.
  bool spoiled = false;
};

bool recall(void* to, const std::string& key, voice_points& voice) {
  kept_voices& kept = *static_cast<kept_voices*>(to);
  const auto found = kept.by_key.find(key);
  if (found == kept.by_key.end() || voice.samples.size() != found->second.samples.size())
    return false;
  for (std::size_t k = 0; k < voice.samples.size(); ++k)
    std::copy(found->second.samples[k].begin(), found->second.samples[k].end(), voice.samples[k]);
  voice.maxima = found->second.maxima;
  if (kept.spoiled) voice.maxima.pop_back();
  ++kept.recalled;
  return true;
}

void remember(void* to, const std::string& key, const voice_points& voice) {
  kept_voices& kept = *static_cast<kept_voices*>(to);
  kept_voice& v = kept.by_key[key];
  v.samples.clear();
  for (std::size_t k = 0; k < voice.samples.size(); ++k)
    v.samples.emplace_back(voice.samples[k], voice.samples[k] + voice.lengths[k]);
  v.maxima = voice.maxima;
  ++kept.remembered;
}

struct outcome {
  int status;
  std::string log, bank;
};

// The description run in-process in a fresh folder, with the kept voices
// when given.
outcome run_with(const std::string& text, kept_voices* kept) {
  temp_dir dir;
  write_description_and_template(dir, text);
  run_watch watch;
  watch.recall = recall;
  watch.remember = remember;
  watch.voices = kept;
  if (kept != nullptr) kept->recalled = kept->remembered = 0;
  outcome o;
  o.status = run_inside(dir, {"desc.txt"}, kept != nullptr ? &watch : nullptr).status;
  o.log = dir.read_text("bank.log");
  o.bank = dir.exists("bank.s1m") ? dir.read_text("bank.s1m") : "";
  return o;
}

std::string two_voices(const std::string& second_level, const char* second_norm = "sample",
                       const char* option = "") {
  return std::string("file bank\n") + option +
         "voice Soft Or 0 0 127 voice\nset\nfilter lowpass 0 -12\nsplit 12\ncondition >= 1\n"
         "voice Bright Br 0 0 127 " + second_norm + "\nwave\nsample 60 0 127\nharmonic 1 0\n"
         "harmonic 3 " + second_level + " 0.25\nsample 72 0 127\nharmonic 2 -3\n";
}

std::string slope(std::string text, const std::string& to) {
  const std::string was = "lowpass 0 -12";
  return text.replace(text.find(was), was.size(), "lowpass 0 " + to);
}

struct edit {
  const char* what;
  std::string before, after;
  int recalled, remembered;  // by the run after the edit
};

TEST(VoiceRecall, AnEditRemakesOnlyTheVoicesItChanged) {
  const edit edits[] = {
      {"nothing", two_voices("-6"), two_voices("-6"), 2, 0},
      {"a comment", two_voices("-6"), "# a comment\n" + two_voices("-6"), 2, 0},
      {"one harmonic of the second voice", two_voices("-6"), two_voices("-7"), 1, 1},
      {"the second voice's normalisation", two_voices("-6"), two_voices("-6", "voice"), 1, 1},
      {"the first voice's filter", two_voices("-6"), slope(two_voices("-6"), "-18"), 1, 1},
      {"both voices", two_voices("-6"), slope(two_voices("-7"), "-18"), 0, 2},
      // The debug dump counts the allocations of every voice made.
      {"the debug dump asked for", two_voices("-6"),
       two_voices("-6", "sample", "option debug\n"), 0, 0},
  };
  for (const edit& e : edits) {
    SCOPED_TRACE(e.what);
    kept_voices kept;
    const outcome first = run_with(e.before, &kept);
    ASSERT_EQ(first.status, 0) << first.log;
    EXPECT_EQ(kept.remembered, 2);
    const outcome again = run_with(e.after, &kept);
    const outcome fresh = run_with(e.after, nullptr);
    ASSERT_EQ(fresh.status, 0) << fresh.log;
    EXPECT_EQ(again.status, 0);
    EXPECT_EQ(kept.recalled, e.recalled);
    EXPECT_EQ(kept.remembered, e.remembered);
    EXPECT_EQ(again.log, fresh.log);
    EXPECT_TRUE(again.bank == fresh.bank);
  }
}

TEST(VoiceRecall, AVoiceRecalledOfTheWrongShapeIsMadeAgain) {
  kept_voices kept;
  const std::string text = two_voices("-6");
  run_with(text, &kept);
  kept.spoiled = true;
  const outcome again = run_with(text, &kept);
  const outcome fresh = run_with(text, nullptr);
  EXPECT_EQ(again.status, 0);
  EXPECT_EQ(again.log, fresh.log);
  EXPECT_TRUE(again.bank == fresh.bank);
}

}  // namespace voice_recall_test
