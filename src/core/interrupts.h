// A program that is interrupted (Ctrl-C, a terminal closed, a kill) or
// meets a file-size limit must not leave its temporary files behind, nor
// put some of its files in place and not others. kalvox, kalvox-bank and
// kalvox-live stop on the same signals, and each removes what the file
// registry holds.
#pragma once

#include <signal.h>

// SIGINT, SIGTERM, SIGHUP and SIGQUIT: for a server that takes them in a
// thread of its own and stops in good order.
sigset_t stopping_signals();

// While it lives, the stopping signals wait in this thread: a file made
// and registered in between is found by them either not yet made or
// registered.
class signals_held {
 public:
  signals_held();
  ~signals_held();
  signals_held(const signals_held&) = delete;
  signals_held& operator=(const signals_held&) = delete;

 private:
  sigset_t before_;
};

// For as long as it lives: a write beyond a file-size limit fails (and is
// reported) instead of killing the process.
class run_signals {
 public:
  run_signals();
  ~run_signals();
  run_signals(const run_signals&) = delete;
  run_signals& operator=(const run_signals&) = delete;

  // From now until disarm(), the stopping signals remove every registered
  // file before they end the process as they would have. Armed before the
  // first of them is created.
  void arm();
  // While a run's files take their names, one after the other, a signal
  // waits: it finds them all in place, or none.
  void hold();
  void disarm();

 private:
  bool held_ = false;
  sigset_t before_hold_;
};
