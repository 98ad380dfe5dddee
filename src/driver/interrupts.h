// A run that is interrupted (Ctrl-C, a terminal closed, a kill) or meets a
// file-size limit must not leave its temporary bank behind.
#pragma once

// For the rest of the run: a write beyond a file-size limit fails (and is
// reported) instead of killing the process.
class run_signals {
 public:
  run_signals();
  ~run_signals();
  run_signals(const run_signals&) = delete;
  run_signals& operator=(const run_signals&) = delete;

  // From now until disarm(), SIGINT, SIGTERM and SIGHUP remove this file
  // before they end the process as they would have.
  void arm(const char* temporary_bank);
  void disarm();
};
