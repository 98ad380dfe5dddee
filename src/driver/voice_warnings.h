// What a musician would want to know about a voice once its waves are
// made, though the bank is as the description asks: names that the
// sampler would show twice, and waves made quiet by a louder one.
#pragma once

#include <map>
#include <set>
#include <string>

struct run_context;

// The names of the waves and samples of the bank so far, with the voice
// that made each wave.
struct bank_names {
  std::map<std::string, std::string> wave_voices;
  std::set<std::string> samples;
};

// Warns of every wave of the voice just read whose name a wave of an
// earlier voice has, then adds the voice's names to those of the bank.
void warn_of_taken_names(const run_context& m, bank_names& bank);

// A wave whose loudest point lies this far below the voice's loudest, or
// further, is warned of when the voice is normalised per voice: two bits
// of the sixteen lost.
constexpr double quiet_wave_db = 12;

// Warns of every wave of the voice, normalised per voice, whose loudest
// sample peaks quiet_wave_db or more below full scale because another
// wave is louder. The samples' maxabs are known: voice_max is the largest.
void warn_of_quiet_waves(const run_context& m, double voice_max);
