// The files of a run that are not yet in place: the bank, the log and the
// plot scripts, each placed whole (see placed_file), and the lock that
// keeps a second run off the same bank. Every name comes from the
// description: no folder on its way may be a link. A failed or interrupted
// run removes them all, so that the earlier bank, log and scripts stay as
// they were.
#pragma once

#include <cstdio>

#include "core/file_io.h"

// A run starts with none.
void temporaries_start();

// Creates the temporary file of final_name into f; temporaries that dead
// processes left beside it go first. wave: the wave a plot script draws,
// for its messages. False when it cannot be created.
bool create_temporary(out_file& f, const char* final_name, const char* wave = "");

// Synced and closed under its temporary name: false when not all of it
// arrived.
bool finish_temporary(out_file& f, const char* final_name, const char* wave = "");

// Renames the temporary of final_name into place: finished, or still open
// (still_open) and synced. False when it stays.
bool commit_temporary(const char* final_name, const out_file* still_open = nullptr);

// Removes the temporary of final_name, if there is one.
void discard_temporary(const char* final_name);

// Takes the bank or the log out of its place again.
void withdraw_file(const char* final_name);

// Renames every plot script into place, in the order they were made. The
// name of the wave whose script could not be, or null.
const char* commit_plot_scripts();

// Removes every plot script that is not yet in place.
void discard_plot_scripts();

// The folders that the run's files took their names in, synced once each.
void sync_run_folders();

// Takes the lock of a run on the bank of this name; false when it cannot
// be taken.
bool take_lock(const char* bank_name);

// Removes whatever is not in place and lets go of the lock.
void remove_temporaries();

// Whether a run may put a file of its own at final_name: nothing is there,
// or a link (which is replaced, never followed), or a file the user may
// write that is neither the description nor the template. A folder, a
// pipe or a device of that name is left alone.
bool replaceable(const char* final_name, std::FILE* description, const char* template_path);
