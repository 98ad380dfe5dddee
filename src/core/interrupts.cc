#include "core/interrupts.h"

#include <signal.h>

#include "core/file_registry.h"

namespace {

const int stopping[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr int stopping_count = sizeof stopping / sizeof stopping[0];

volatile sig_atomic_t armed = 0;

struct sigaction before_stop[stopping_count];
struct sigaction before_file_size;

// Only async-signal-safe calls: the registry's removals, then the signal's
// own action again.
void on_stop(int sig) {
  if (armed) remove_registered_files();
  armed = 0;
  signal(sig, SIG_DFL);
  raise(sig);
}

}  // namespace

sigset_t stopping_signals() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : stopping) sigaddset(&set, sig);
  return set;
}

signals_held::signals_held() {
  const sigset_t stops = stopping_signals();
  pthread_sigmask(SIG_BLOCK, &stops, &before_);
}

signals_held::~signals_held() { pthread_sigmask(SIG_SETMASK, &before_, nullptr); }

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
  handle.sa_handler = on_stop;
  // One handler at a time: the second signal waits for the first to end
  // the process.
  handle.sa_mask = stopping_signals();
  for (int k = 0; k < stopping_count; ++k) sigaction(stopping[k], &handle, &before_stop[k]);
}

void run_signals::hold() {
  if (held_) return;
  sigset_t set = stopping_signals();
  sigprocmask(SIG_BLOCK, &set, &before_hold_);
  held_ = true;
}

void run_signals::disarm() {
  if (armed) {
    armed = 0;
    for (int k = 0; k < stopping_count; ++k) sigaction(stopping[k], &before_stop[k], nullptr);
  }
  // A signal that waited now has its own effect on the process.
  if (held_) sigprocmask(SIG_SETMASK, &before_hold_, nullptr);
  held_ = false;
}
