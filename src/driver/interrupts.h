// A run that is interrupted (Ctrl-C, a terminal closed, a kill) or meets a
// file-size limit must not leave its temporary files behind, nor put some
// of its files in place and not others.
#pragma once

#include <signal.h>

// For the rest of the run: a write beyond a file-size limit fails (and is
// reported) instead of killing the process.
class run_signals {
 public:
  run_signals();
  ~run_signals();
  run_signals(const run_signals&) = delete;
  run_signals& operator=(const run_signals&) = delete;

  // From now until disarm(), SIGINT, SIGTERM and SIGHUP remove the run's
  // temporary files and its lock before they end the process as they
  // would have. Armed before the first of them is created.
  void arm();
  // While the run's files take their names, one after the other, a signal
  // waits: it finds them all in place, or none.
  void hold();
  void disarm();

 private:
  bool held_ = false;
  sigset_t before_hold_;
};
