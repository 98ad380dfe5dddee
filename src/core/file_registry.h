// The files a process has begun and not yet put in place or cleared away,
// kept where a signal that ends the process at any moment can find them:
// each as its folder (an open descriptor) and its name in that folder, so
// a path of any length is no obstacle. kalvox, kalvox-bank and kalvox-live
// all register here, from any thread.
#pragma once

enum class registered_kind : int {
  temporary = 1,       // removed
  lock = 2,            // removed while its lock is still held, then let go
  scratch_folder = 3,  // emptied and removed
};

// A slot for a file of that name in the folder, reserved but not yet
// removed by a signal; -1 when every slot is taken or the name is longer
// than a folder's entry can be.
int reserve_file(registered_kind kind, int folder, const char* name);

// From now on a signal removes it. own: the lock's or the scratch folder's
// own descriptor, when it has one yet.
void publish_file(int slot, int own = -1);
void set_own_descriptor(int slot, int own);

// Back to reserved: a signal no longer removes it.
void unpublish_file(int slot);

// Let go of without removing anything: the file is in place, or gone.
void release_file(int slot);

// Removes every published file, temporaries before the folders that may
// hold them, and releases every slot. Only async-signal-safe calls: the
// signal handler calls it.
void remove_registered_files();

// Empties the open folder of its files, as the signal handler does: only
// system calls, no allocation.
void empty_folder(int folder);
