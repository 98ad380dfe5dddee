// Descriptions written as text for tests that need many waves: explicit
// waves of given numbers of samples, four to a voice, and the counting of
// a description's lines to find where a statement added after them stands.
#pragma once

#include <string>
#include <vector>

namespace kalvox_test {

// Explicit waves of the given numbers of samples, four to a voice (V001,
// V002, ...). Each sample is a 441 Hz tone (102 points, 204 bytes) whose
// centre, low and high note are its position in the wave, with one
// harmonic: a voice line, a "wave" line and two lines a sample. A wave of
// 0 samples is its "wave" line alone, for a test to add to.
std::string explicit_waves(const std::vector<int>& samples_of_each_wave);

// s, n times over.
std::string repeated(const std::string& s, int n);

// How many lines end in the text: the line a statement appended to it gets
// is one more.
int lines_in(const std::string& text);

}  // namespace kalvox_test
