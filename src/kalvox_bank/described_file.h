// What one file named to be described is: a bank, or a sound file. A
// file is taken for a bank by what it holds, whatever its name; one named
// as a bank that does not hold one is refused as a bank is, rather than
// read as sound.
#pragma once

#include <string>

struct bank;

// True with the bank read into b; false for a file that holds no bank and
// is not named as one. Throws bank_error for a .s1m file that is no bank.
bool reads_as_bank(const std::string& path, bank& b);

// Whether the name ends as a sound file of a format libsndfile reads does
// (.wav, .aiff, .flac, ...), in any case.
bool named_as_sound(const std::string& path);
