// The hints the terminal gives for a statement that cannot stand where it
// is: the statement missing before it, or the rule of order it broke.
#pragma once

#include <string>

namespace kalvox_test {

// A statement that comes before one its place needs.
inline std::string too_soon(const std::string& word, const std::string& need) {
  return "`" + word + "` comes too soon: " + need;
}

// A statement in no place it could have.
inline std::string out_of_place(const std::string& word, const std::string& rule) {
  return "`" + word + "` is out of place: " + rule;
}

// The end of the description where more was needed.
inline std::string ends_needing(const std::string& choices) {
  return "the description ends where one of these was still needed: " + choices;
}

// What a place needs.
inline const std::string file_needed = "a description starts with `file NAME`";
inline const std::string voice_needed =
    "the `file` statement and the options are followed by a `voice`";
inline const std::string set_or_wave_needed =
    "a `voice` statement is followed by a wave set (`set`) or a `wave`";
inline const std::string split_needed =
    "a wave set needs at least one `split`, with its conditions";
inline const std::string point_needed = "a `scale` needs at least one `point`";
inline const std::string condition_needed = "a `split` needs at least one `condition`";
inline const std::string sample_needed = "a `wave` needs at least one `sample`";
inline const std::string harmonic_needed = "a `sample` needs at least one `harmonic`";

// The rules of order.
inline const std::string file_rule = "the `file` statement comes first, and only once";
inline const std::string option_rule = "options come before the first voice";
inline const std::string set_rule =
    "a wave set follows its voice, or the last condition of the set before it";
inline const std::string sections_rule =
    "a wave set's sections follow its `set` in the order offsets, filters, formants, splits, and "
    "come before the voice's explicit waves";
inline const std::string scale_rule =
    "a `scale` follows the offset or filter it scales, or another scale's points; a filter has "
    "scales or gpoints, not both";
inline const std::string point_rule = "points follow the `scale` they belong to";
inline const std::string gpoint_rule = "gpoints follow a `graph` filter or formant";
inline const std::string note_rule = "notes follow their `split`, before its conditions";
inline const std::string condition_rule = "conditions follow their `split` and its notes";
inline const std::string sample_rule =
    "a `sample` follows its `wave` or the harmonics of the sample before it";
inline const std::string harmonic_rule = "harmonics follow their `sample`";

}  // namespace kalvox_test
