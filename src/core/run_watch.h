// What a page that shows the run while the musician types asks of it.
// kalvox itself asks nothing of the kind: its diagnostics go to standard
// error and its bank and log where the "file" statement puts them.
#pragma once

#include "core/diagnostics.h"

struct run_context;
struct wave;

struct run_watch {
  // Where the diagnostics go instead of standard error; take null: there.
  diagnostic_listener listener;
  // Each wave as it is about to be written, with the loudest point of its
  // voice: the harmonics' levels as the plots would draw them.
  void (*wave_made)(void* to, const run_context& m, const wave& w, double voice_max) = nullptr;
  void* to = nullptr;
  // The bank and the log go into the working folder, whatever folder the
  // "file" statement names: a render of someone else's text writes
  // nowhere else.
  bool bank_here = false;
  // The wave sets are listed in the log as if the description asked.
  bool listing = false;
};
