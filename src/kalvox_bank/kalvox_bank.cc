// kalvox-bank: lists a bank that kalvox wrote and exports it.
#include <cstdio>

#include "kalvox_bank/kalvox_bank_command.h"
#include "core/interrupts.h"
#include "core/leftovers.h"

int main(int argc, char** argv) {
  // An export stopped from outside leaves neither its temporaries nor its
  // scratch folder; one that was killed outright, the next run clears.
  run_signals signals;
  signals.arm();
  remove_dead_scratch_folders();
  return kalvox_bank_command(argc, argv, stdout, stderr);
}
