// libFuzzer target: the line reader and the number words alone.
#include "fuzz_inputs.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return read_words_input(data, size);
}
