// The one way a run fails: one line in its documented form, then status 1.
#pragma once

#include "core/diagnostics.h"

struct out_file;
struct run_context;

// What the error exit throws once the failure is reported and the run's
// temporary files removed; the run's entry point turns it into status 1.
struct run_failure {};

// Reports one failure and ends the run with status 1. flag non-zero: the
// statement's line; 0: the current wave, or nothing.
[[noreturn]] void errex(run_context& m, int flag, const char* msg);

// As errex with flag 1, telling the diagnostics which word of the
// statement was refused and why: its choices, the rule, the range.
[[noreturn]] void errex_refused(run_context& m, const char* msg, refusal why);

// As errex with flag 0, for a failure that belongs to the named wave (or
// to none: null) whatever wave the run is at.
[[noreturn]] void errex_wave(run_context& m, const char* wave, const char* msg);

// Closes and removes the temporary bank, if any: a failed run leaves no
// half-written bank, and an earlier bank under the final name is never
// touched.
void discard_bank(run_context& m);

// Closes a file whose unwritten bytes no longer matter.
void abandon(out_file*& f);
