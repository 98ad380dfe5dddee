// kalvox description [template]: builds one .s1m bank of single-cycle
// waves from a text description of voices.
#include <cstdio>

#include "driver/run.h"

int main(int argc, char** argv) {
  // The straightforward loop alone, for builds that check the fast path
  // against it.
#ifdef KALVOX_EXACT_SYNTHESIS
  return kalvox_run(argc, argv, stdout, synthesis_path::exact);
#else
  return kalvox_run(argc, argv, stdout);
#endif
}
