// Linux: Ctrl-C as a request to cancel the copy. The copy engine stops at
// its next report and leaves no partial file; a second Ctrl-C ends the
// program at once.
#pragma once

namespace qelcopy {

// Watches SIGINT while it lives and restores the previous action after.
// An ignored SIGINT (a program started in the background) stays ignored.
class InterruptWatch {
 public:
  InterruptWatch();
  ~InterruptWatch();
  InterruptWatch(const InterruptWatch&) = delete;
  InterruptWatch& operator=(const InterruptWatch&) = delete;
};

// True once Ctrl-C was pressed while a watch was on.
bool InterruptRequested();

}  // namespace qelcopy
