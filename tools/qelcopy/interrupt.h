// Linux: Ctrl-C, a closed terminal (SIGHUP) and a stop request (SIGTERM)
// as requests to cancel the copy. The copy engine stops at its next report
// and leaves no partial file, and the summary is printed as for any
// cancel; the same signal a second time ends the program at once.
#pragma once

namespace qelcopy {

// Watches SIGINT, SIGHUP and SIGTERM while it lives and restores their
// previous actions after. An ignored signal (SIGINT in a background job,
// SIGHUP under nohup) stays ignored.
class InterruptWatch {
 public:
  InterruptWatch();
  ~InterruptWatch();
  InterruptWatch(const InterruptWatch&) = delete;
  InterruptWatch& operator=(const InterruptWatch&) = delete;
};

// True once one of those signals arrived while a watch was on.
bool InterruptRequested();

}  // namespace qelcopy
