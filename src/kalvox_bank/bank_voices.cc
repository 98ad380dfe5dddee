/*
 * Groups a bank's waves, in their stored order, into voices by reading each wave name as a voice
 * prefix followed by a place digit. It then checks every wave and sample against the names and
 * categories that voice would give them. find_voices builds all the voices first, then runs
 * check_names once per voice. A voice's name and category come from its first wave, so each later
 * wave and sample is judged against those.
 */
#include "kalvox_bank/bank_voices.h"

#include <cstdio>

#include "core/file_names.h"
#include "kalvox_bank/bank_reader.h"
#include "kalvox_bank/description_lines.h"
#include "statements/categories.h"

namespace {

constexpr std::size_t voice_name_kept = 5;  // of a voice's name, in its waves' names
constexpr std::size_t most_voice_waves = 4;

// A wave name as kalvox gives it: one to five characters that a voice
// statement can hold as a word, then the wave's place, 1 to 4.
struct wave_name {
  bool regular = false;
  std::string voice;
  std::size_t place = 0;
};

wave_name read_wave_name(const std::string& name) {
  wave_name n;
  // Only 2 to 6 characters can be regular: at most five of voice plus the one digit; anything else
  // returns with regular false.
  if (name.size() < 2 || name.size() > voice_name_kept + 1) return n;
  const char last = name.back();
  if (last < '1' || last > '4') return n;
  // Every character before the digit must be printable ASCII other than space, so "Str n1" is
  // irregular.
  for (std::size_t i = 0; i + 1 < name.size(); ++i)
    if (name[i] <= ' ' || name[i] > '~') return n;
  n.regular = true;
  n.voice = name.substr(0, name.size() - 1);
  n.place = static_cast<std::size_t>(last - '0');
  return n;
}

std::string sample_name(const std::string& wave, int centre) {
  char hex[8];
  // Lower-case hex of at least two digits, e.g. centre 60 gives "3c", so wave Strin1's sample is
  // expected as Strin13c.
  std::snprintf(hex, sizeof hex, "%02x", centre);
  return wave + hex;
}

// The names and categories that the voice, made again, gives its waves
// and their samples, against those the bank holds.
void check_names(const bank& b, found_voice& v) {
  for (std::size_t k = 0; k < v.waves.size(); ++k) {
    const bank_wave& w = b.waves[static_cast<std::size_t>(v.waves[k])];
    const std::string made = v.name + std::to_string(k + 1);
    const std::string which = "wave " + std::to_string(w.number);
    // Expected name is voice name plus place; a lone Strin2 starts voice Strin and is reported as
    // made again Strin1.
    if (w.name != made)
      v.losses.push_back(which + " is named " + shown(w.name) +
                         ", a name kalvox does not give it: made again it is " + made + ".");
    if (w.category != v.category)
      v.losses.push_back(which + " is filed under " + categories[w.category] +
                         " within a voice of " + categories[v.category] + ": made again it is " +
                         categories[v.category] + ".");
    for (int index : w.samples) {
      const bank_sample& s = b.samples[static_cast<std::size_t>(index)];
      const std::string sample_made = sample_name(made, s.center);
      const std::string that = "sample " + std::to_string(s.number);
      if (s.name != sample_made)
        v.losses.push_back(that + " is named " + shown(s.name) +
                           ", a name kalvox does not give it: made again it is " + sample_made +
                           ".");
      if (s.category != v.category)
        v.losses.push_back(that + " is filed under " + categories[s.category] +
                           " within a voice of " + categories[v.category] + ": made again it is " +
                           categories[v.category] + ".");
    }
  }
}

}  // namespace

std::vector<found_voice> find_voices(const bank& b) {
  std::vector<found_voice> voices;
  for (std::size_t i = 0; i < b.waves.size(); ++i) {
    const bank_wave& w = b.waves[i];
    const wave_name n = read_wave_name(w.name);
    // Waves Strin1, Strin2, Bass1 give Strin with two waves then Bass; a fifth wave, or Strin3
    // after Strin1, starts a new voice.
    const bool goes_on = !voices.empty() && n.regular && n.voice == voices.back().name &&
                         n.place == voices.back().waves.size() + 1 &&
                         voices.back().waves.size() < most_voice_waves;
    if (!goes_on) {
      found_voice v;
      // An irregular wave always starts its own voice.
      v.name = n.regular ? n.voice : safe_file_name(w.name, "Wave").substr(0, voice_name_kept);
      v.category = w.category;
      voices.push_back(v);
    }
    voices.back().waves.push_back(static_cast<int>(i));
  }
  // Checked only after grouping, since the expected names depend on each voice's final name and
  // place.
  for (found_voice& v : voices) check_names(b, v);
  return voices;
}
