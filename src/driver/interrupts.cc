#include "driver/interrupts.h"

#include <signal.h>

#include "core/temporaries.h"

namespace {

const int interrupting[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int interrupting_count = sizeof interrupting / sizeof interrupting[0];

volatile sig_atomic_t armed = 0;

struct sigaction before_interrupt[interrupting_count];
struct sigaction before_file_size;

// Only async-signal-safe calls: unlink and close, then the signal's own
// action again.
void on_interrupt(int sig) {
  if (armed) remove_temporaries();
  armed = 0;
  signal(sig, SIG_DFL);
  raise(sig);
}

sigset_t interrupting_set() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : interrupting) sigaddset(&set, sig);
  return set;
}

}  // namespace

run_signals::run_signals() {
  struct sigaction ignore = {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGXFSZ, &ignore, &before_file_size);
}

run_signals::~run_signals() {
  disarm();
  sigaction(SIGXFSZ, &before_file_size, nullptr);
}

void run_signals::arm() {
  armed = 1;
  struct sigaction handle = {};
  handle.sa_handler = on_interrupt;
  // One handler at a time: the second signal waits for the first to end
  // the run.
  handle.sa_mask = interrupting_set();
  for (int k = 0; k < interrupting_count; ++k)
    sigaction(interrupting[k], &handle, &before_interrupt[k]);
}

void run_signals::hold() {
  if (held_) return;
  sigset_t set = interrupting_set();
  sigprocmask(SIG_BLOCK, &set, &before_hold_);
  held_ = true;
}

void run_signals::disarm() {
  if (armed) {
    armed = 0;
    for (int k = 0; k < interrupting_count; ++k)
      sigaction(interrupting[k], &before_interrupt[k], nullptr);
  }
  // A signal that waited now has its own effect on the process.
  if (held_) sigprocmask(SIG_SETMASK, &before_hold_, nullptr);
  held_ = false;
}
