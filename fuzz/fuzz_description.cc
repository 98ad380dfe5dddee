// libFuzzer target: one whole description per input.
#include "fuzz_inputs.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return run_description_input(data, size);
}
