// kalvox-bank list|sf2|wav|render BANK [OUT]: looks into a bank that kalvox
// wrote, and exports it for software players and editors; kalvox-bank
// describe makes a bank, or single-cycle sound files, into a description.
// Callable in process, so that tests can walk faults through a whole export.
#pragma once

#include <cstdio>

// The exit status: 0 done, 1 refused or failed (one message on err), 2 a
// wrong command line.
int kalvox_bank_command(int argc, char** argv, std::FILE* out, std::FILE* err);
