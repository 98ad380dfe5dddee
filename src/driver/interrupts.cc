#include "driver/interrupts.h"

#include <signal.h>
#include <unistd.h>

#include <cstring>

namespace {

const int interrupting[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int interrupting_count = sizeof interrupting / sizeof interrupting[0];

// Prepared before the handlers go in: the handler only reads them.
char doomed[64];
volatile sig_atomic_t armed = 0;

struct sigaction before_interrupt[interrupting_count];
struct sigaction before_file_size;

// Only async-signal-safe calls: unlink, then the signal's own action again.
void on_interrupt(int sig) {
  if (armed) unlink(doomed);
  armed = 0;
  signal(sig, SIG_DFL);
  raise(sig);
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

void run_signals::arm(const char* temporary_bank) {
  std::strncpy(doomed, temporary_bank, sizeof doomed - 1);
  doomed[sizeof doomed - 1] = '\0';
  armed = 1;
  struct sigaction handle = {};
  handle.sa_handler = on_interrupt;
  sigemptyset(&handle.sa_mask);
  for (int k = 0; k < interrupting_count; ++k)
    sigaction(interrupting[k], &handle, &before_interrupt[k]);
}

void run_signals::disarm() {
  if (!armed) return;
  armed = 0;
  for (int k = 0; k < interrupting_count; ++k)
    sigaction(interrupting[k], &before_interrupt[k], nullptr);
}
