#include "interrupt.h"

#include <signal.h>
#include <unistd.h>

#include <cstddef>

namespace qelcopy {

namespace {

volatile sig_atomic_t interruptRequested = 0;

// Each watched signal with the note it prints and the action it had.
struct Watched {
  int signal;
  const char* note;
  struct sigaction previous;
};

Watched watched[] = {
    {SIGINT, "\nqelcopy: cancelling (Ctrl-C again to quit at once)\n", {}},
    {SIGHUP, "\nqelcopy: the terminal was closed; cancelling\n", {}},
    {SIGTERM, "\nqelcopy: asked to stop; cancelling (again to quit at once)\n", {}},
};

// Only async-signal-safe calls here: strlen is not among them.
std::size_t Length(const char* text) {
  std::size_t length = 0;
  while (text[length] != '\0') ++length;
  return length;
}

void OnInterrupt(int signal) {
  interruptRequested = 1;
  for (const Watched& each : watched) {
    if (each.signal != signal) continue;
    const ssize_t ignored = write(STDERR_FILENO, each.note, Length(each.note));
    (void)ignored;
  }
}

}  // namespace

// Restarted system calls keep the copy engine's own calls whole; the
// prompt waits in poll, which a signal always interrupts. Each signal is
// reset to its default after one, so that the same signal again ends the
// program at once.
InterruptWatch::InterruptWatch() {
  interruptRequested = 0;
  struct sigaction action = {};
  action.sa_handler = OnInterrupt;
  action.sa_flags = SA_RESTART | SA_RESETHAND;
  sigemptyset(&action.sa_mask);
  for (Watched& each : watched) {
    sigaction(each.signal, &action, &each.previous);
    if (each.previous.sa_handler == SIG_IGN) sigaction(each.signal, &each.previous, nullptr);
  }
}

InterruptWatch::~InterruptWatch() {
  for (const Watched& each : watched) sigaction(each.signal, &each.previous, nullptr);
}

bool InterruptRequested() { return interruptRequested != 0; }

}  // namespace qelcopy
