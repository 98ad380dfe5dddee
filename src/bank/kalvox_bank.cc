// kalvox-bank: lists a bank that kalvox wrote and exports it.
#include <cstdio>

#include "bank/export_file.h"
#include "bank/kalvox_bank_command.h"

int main(int argc, char** argv) {
  guard_exports_against_signals();
  return kalvox_bank_command(argc, argv, stdout, stderr);
}
