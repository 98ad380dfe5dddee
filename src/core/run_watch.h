// What a page that shows the run while the musician types asks of it.
// kalvox itself asks nothing of the kind: its diagnostics go to standard
// error and its bank and log where the "file" statement puts them.
#pragma once

#include <string>
#include <vector>

#include "core/diagnostics.h"

struct run_context;
struct wave;

// A voice's synthesis where the run holds it: each sample's points, before
// normalisation, and its largest, in list order.
struct voice_points {
  std::vector<double*> samples;
  std::vector<int> lengths;
  std::vector<double> maxima;
};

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
  // Voices made by earlier runs, found by everything their points depend
  // on (the key): a page that runs the description at every edit makes
  // again only the voices the edit changed. recall fills the points and
  // the maxima of a voice it knows, in place, and says whether it did;
  // remember is shown each voice made anew.
  bool (*recall)(void* voices, const std::string& key, voice_points& voice) = nullptr;
  void (*remember)(void* voices, const std::string& key, const voice_points& voice) = nullptr;
  void* voices = nullptr;
};
