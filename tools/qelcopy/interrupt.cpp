#include "interrupt.h"

#include <signal.h>
#include <unistd.h>

namespace qelcopy {

namespace {

volatile sig_atomic_t interruptRequested = 0;
struct sigaction previousInterrupt;

void OnInterrupt(int) {
  interruptRequested = 1;
  static const char kNote[] = "\nqelcopy: cancelling (Ctrl-C again to quit at once)\n";
  const ssize_t ignored = write(STDERR_FILENO, kNote, sizeof kNote - 1);
  (void)ignored;
}

}  // namespace

// Restarted system calls keep the copy engine's own calls whole; the
// prompt waits in poll, which a signal always interrupts. Reset to the
// default after one, so that a second Ctrl-C ends the program at once.
InterruptWatch::InterruptWatch() {
  interruptRequested = 0;
  struct sigaction action = {};
  action.sa_handler = OnInterrupt;
  action.sa_flags = SA_RESTART | SA_RESETHAND;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, &previousInterrupt);
  if (previousInterrupt.sa_handler == SIG_IGN) sigaction(SIGINT, &previousInterrupt, nullptr);
}

InterruptWatch::~InterruptWatch() { sigaction(SIGINT, &previousInterrupt, nullptr); }

bool InterruptRequested() { return interruptRequested != 0; }

}  // namespace qelcopy
