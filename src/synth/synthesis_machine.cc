/*
 * machine_from_environment begins with every available processor and the best kernel, then lets
 * KALVOX_THREADS and KALVOX_KERNEL override them. A value it cannot follow sets refusal and
 * returns at once, leaving any later setting unread.
 */
#include "synth/synthesis_machine.h"

#include <cstdlib>
#include <cstring>

#include "core/parallel.h"
#include "reader/number_words.h"

namespace {

struct kernel_name {
  const char* name;
  sine_kernel kernel;
  const char* lacking;  // the refusal on a processor without it
};

const kernel_name kernel_names[] = {
    {"sse2", sine_kernel::baseline, "This processor lacks SSE2 for KALVOX_KERNEL=sse2."},
    {"avx2", sine_kernel::avx2_fma, "This processor lacks AVX2 and FMA for KALVOX_KERNEL=avx2."},
    {"avx512", sine_kernel::avx512, "This processor lacks AVX-512 for KALVOX_KERNEL=avx512."},
};

// More threads than this would only share the same processors.
constexpr long most_threads = 1024;

}  // namespace

synthesis_machine machine_from_environment() {
  synthesis_machine machine{available_processors(), best_sine_kernel(), nullptr};
  if (const char* threads = std::getenv("KALVOX_THREADS")) {
    int n = 0;
    // A word aconvi cannot read (a nonzero return) or a count outside 1 to 1024 refuses before
    // KALVOX_KERNEL is looked at.
    if (aconvi(threads, &n) != 0 || n < 1 || n > most_threads) {
      machine.refusal = "KALVOX_THREADS must be a whole number from 1 to 1024.";
      return machine;
    }
    machine.threads = n;
  }
  if (const char* kernel = std::getenv("KALVOX_KERNEL")) {
    for (const kernel_name& k : kernel_names) {
      // A known name selects its kernel even when the processor lacks it; the refusal then reports
      // it. An unknown name leaves the best kernel in place.
      if (std::strcmp(kernel, k.name) != 0) continue;
      machine.kernel = k.kernel;
      if (!kernel_available(k.kernel)) machine.refusal = k.lacking;
      return machine;
    }
    machine.refusal = "KALVOX_KERNEL must be sse2, avx2 or avx512.";
  }
  return machine;
}
