// The condition statements of a split that keep exactly the harmonics a
// cycle has. A wave set gives every harmonic its offsets name and 0 dB to
// every other, so the split's conditions must turn away each harmonic the
// cycle lacks: "<= 40" for harmonics 1 to 40, "% 2 1" and "<= 39" for the
// odd ones, and for any other set its runs of neighbours, each ">= a",
// "<= b" and "and", joined by "or".
#pragma once

#include <string>
#include <vector>

// kept: ascending, not empty, each at least 1.
std::string condition_statements(const std::vector<int>& kept);
