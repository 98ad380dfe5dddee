// The samples of the page's answer, written as JSON text directly: a full
// bank is a million numbers, and building a document of them first would
// cost the page more than making the bank does.
#pragma once

#include <string>
#include <vector>

struct bank;

// What the recipe gave one sample, as the plots show it.
struct sample_levels {
  std::vector<int> numbers;
  std::vector<double> levels;  // dB under the sample's normalised peak
  double threshold = 0;        // mindba on the same scale
};

// Appends [{name, center, low, high, frequency, period, harmonics:
// {numbers, levels, threshold}, points}, ...] for every sample of b, in
// its order; levels[i] belongs to the i-th sample written. A cycle longer
// than largest_cycle_shown points is sent without its points.
void write_samples(std::string& out, const bank& b, const std::vector<sample_levels>& levels);

constexpr long long largest_cycle_shown = 1LL << 17;
