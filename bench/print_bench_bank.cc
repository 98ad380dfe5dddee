// Prints one benchmark bank's description on standard output, so that a
// script (the live page's latency benchmark) renders the very text the
// C++ benchmarks make.
#include <cstdio>
#include <cstring>

#include "bench_banks.h"

int main(int argc, char** argv) {
  if (argc == 2) {
    const bench_bank b = bench_bank_named(argv[1]);
    if (!b.description.empty()) {
      std::fwrite(b.description.data(), 1, b.description.size(), stdout);
      return std::fflush(stdout) == 0 ? 0 : 1;
    }
  }
  std::fputs("Usage:  kalvox-bench-bank NAME\nNAME:", stderr);
  for (const std::string& name : bench_bank_names()) std::fprintf(stderr, " %s", name.c_str());
  std::fputs("\n", stderr);
  return 2;
}
