// libFuzzer target: a bank file through kalvox-bank's reader.
#include "fuzz_inputs.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return read_bank_input(data, size);
}
