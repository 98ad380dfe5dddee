// What the fuzzers do with one input, shared with the suite, which runs
// every input the fuzzers ever found trouble with.
#pragma once

#include <cstddef>
#include <cstdint>

// The input as a whole description, run in-process from the reader to the
// bank in a folder of its own, with a blank template.
int run_description_input(const std::uint8_t* data, std::size_t size);

// The input through the line reader alone, every word of every statement
// through both number conversions.
int read_words_input(const std::uint8_t* data, std::size_t size);

// The input as a bank file through kalvox-bank's reader, and every sample
// it accepts made into a loop.
int read_bank_input(const std::uint8_t* data, std::size_t size);
