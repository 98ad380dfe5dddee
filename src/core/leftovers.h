// What a killed process leaves: temporaries beside the files it was
// writing, and scratch folders under $TMPDIR. Each carries its maker's
// process id and start time in its name, so that the next run of kalvox,
// kalvox-bank or kalvox-live can tell a dead process's leftovers from the
// files of one still at work, even once the id belongs to another process.
#pragma once

#include <string>

struct process_mark {
  long pid = 0;
  unsigned long long start = 0;  // clock ticks after boot; 0 when unknown
};

// This process, read again after a fork.
process_mark this_process();

// Whether the process that made a leftover is still there.
bool still_running(const process_mark& p);

// The temporary of final_name, "<final_name>.tmp<pid>-<start>", and
// "-<attempt>" after it when an earlier attempt's name was taken. A long
// name is cut so that the whole fits a folder's entry.
std::string temporary_name(const std::string& final_name, int attempt);

// Whether name is a temporary of ours, and whose.
bool temporary_of(const std::string& name, process_mark& maker);

// Removes from the open folder the temporaries of processes that are gone,
// and only files of this user. shown: the folder, for the record of calls.
void remove_dead_temporaries(int folder, const std::string& shown);

// The folder that scratch folders go into: $TMPDIR, else /tmp.
std::string scratch_root();

// "<prefix>-<pid>-<start>-" for this process: a scratch folder's name
// before its random ending.
std::string scratch_name_start(const char* prefix);

// Removes the scratch folders under scratch_root() of processes that are
// gone, with what they hold, never following a link.
void remove_dead_scratch_folders();

// Removes the folder named name in the open folder at, with everything in
// it, never following a link; false when it stays.
bool remove_tree(int at, const char* name);
