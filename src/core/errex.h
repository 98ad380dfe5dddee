// The one way a run fails: one line in its documented form, then status 1.
#pragma once

struct run_context;

// Reports one failure and ends the run with status 1. flag non-zero: the
// statement's line; 0: the current wave, or nothing.
[[noreturn]] void errex(run_context& m, int flag, const char* msg);
