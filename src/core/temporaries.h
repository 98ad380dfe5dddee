// The files of a run that are not yet in place: the bank, the log and the
// plot scripts, each written under a temporary name beside its final one
// and renamed into place only once whole, and the lock that keeps a second
// run off the same bank. A failed or interrupted run removes them all, so
// that the earlier bank, log and scripts stay as they were.
#pragma once

#include <cstdio>

#include "core/file_io.h"

// A run starts with none.
void temporaries_start();

// Creates the temporary file of final_name ("<final_name>.tmp<pid>") into
// f. It is registered before it exists, so that a signal at any moment
// finds it; temporaries that runs which died left beside it go first. wave:
// the wave a plot script draws, for its messages. False when it cannot be
// created.
bool create_temporary(out_file& f, const char* final_name, const char* wave = "");

// Renames the temporary of final_name into place; false when it stays.
bool commit_temporary(const char* final_name);

// Removes the temporary of final_name, if there is one.
void discard_temporary(const char* final_name);

// Renames every plot script into place, in the order they were made. The
// name of the wave whose script could not be, or null.
const char* commit_plot_scripts();

// Removes every plot script that is not yet in place.
void discard_plot_scripts();

// Takes the lock of a run on the bank of this name, registered so that it
// is removed with the temporaries; false when it cannot be taken.
bool take_lock(const char* bank_name);

// Removes whatever is registered and lets go of the lock. Only
// async-signal-safe calls: a signal handler calls it too.
void remove_temporaries();

// Whether a run may put a file of its own at final_name: nothing is there,
// or a link (which is replaced, never followed), or a file the user may
// write that is neither the description nor the template. A folder, a
// pipe or a device of that name is left alone.
bool replaceable(const char* final_name, std::FILE* description, const char* template_path);
