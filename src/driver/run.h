// The whole run, from the command line to the exit status, callable more
// than once in a process (the tests and the fuzzers do).
#pragma once

#include <cstdio>

#include "core/run_watch.h"
#include "synth/voice_synthesis.h"

// As main: argv[1] the description, argv[2] the template. What the run
// prints to standard output goes to out. Returns the exit status.
// watch: what a live page asks of the run (its diagnostics as data, each
// wave's levels, the bank beside the description).
int kalvox_run(int argc, char** argv, std::FILE* out, synthesis_path path = synthesis_path::fast,
               const run_watch* watch = nullptr);
