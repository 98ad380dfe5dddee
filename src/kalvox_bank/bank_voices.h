// The voices of a bank, found again from its waves' names. The bank keeps
// no record of a voice: kalvox names a voice's waves after the first five
// characters of the voice's name and their place in it, 1 to 4, and its
// samples after their wave and their centre note, and gives them all the
// voice's category. So waves whose names run Strin1, Strin2, ... are one
// voice, Strin, and a wave numbered 1 begins the next.
#pragma once

#include <string>
#include <vector>

struct bank;

struct found_voice {
  std::string name;        // as its voice statement gives it
  int category = 0;        // index of its code
  std::vector<int> waves;  // indices into bank::waves, in order
  // Names and categories that kalvox would not give, each a sentence: made
  // again, those waves and samples are named and filed as kalvox names them.
  std::vector<std::string> losses;
};

std::vector<found_voice> find_voices(const bank& b);
