// The page's answer to a render: a JSON part that the page parses, and a
// data part of numbers in binary, little-endian, that it reads in place as
// typed arrays. A full bank is a million numbers: as JSON text they took
// longer to write, send and parse than the bank took to make.
//
// The answer's bytes: a 32-bit length J, J bytes of JSON, zeros up to a
// multiple of 8, then the data. A list in the data is named in the JSON by
// [offset, count]: its first byte at offset after the data's start, count
// values of its type, every list starting at a multiple of 8.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct bank;

// The data part as it is built.
class answer_data {
 public:
  // Each appends the values and gives [offset, count].
  std::pair<std::size_t, std::size_t> add(const std::vector<std::int16_t>& values);
  std::pair<std::size_t, std::size_t> add(const std::vector<std::int32_t>& values);
  std::pair<std::size_t, std::size_t> add(const std::vector<float>& values);
  const std::string& bytes() const { return bytes_; }

 private:
  void align();
  std::string bytes_;
};

// The whole answer from its two parts.
std::string framed_answer(const std::string& json, const answer_data& data);

// What the recipe gave one sample, as the plots show it.
struct sample_levels {
  std::vector<int> numbers;
  std::vector<double> levels;  // dB under the sample's normalised peak
  double threshold = 0;        // mindba on the same scale
};

// Appends [{name, center, low, high, frequency, period, harmonics:
// {numbers: int32 list, levels: float32 list, threshold}, points: int16
// list}, ...] for every sample of b, in its order, to json, and their lists
// to data; levels[i] belongs to the i-th sample written. A cycle longer
// than largest_cycle_shown points is sent without its points.
void write_samples(std::string& json, answer_data& data, const bank& b,
                   const std::vector<sample_levels>& levels);

constexpr long long largest_cycle_shown = 1LL << 17;
