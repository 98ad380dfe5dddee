// kalvox description [template]: builds one .s1m bank of single-cycle
// waves from a text description of voices.
#include <cstdio>

#include "core/leftovers.h"
#include "driver/run.h"

int main(int argc, char** argv) {
  // What killed renders and exports of the other programs left in $TMPDIR.
  remove_dead_scratch_folders();
  // The straightforward loop alone, for builds that check the fast path
  // against it.
#ifdef KALVOX_EXACT_SYNTHESIS
  return kalvox_run(argc, argv, stdout, synthesis_path::exact);
#else
  return kalvox_run(argc, argv, stdout);
#endif
}
