// Blocks every signal on the calling thread while it lives, so that a
// thread started meanwhile inherits the full mask: the host's signal
// handlers then run on its own threads only.
#pragma once

#include <pthread.h>
#include <signal.h>

namespace qel::posix {

class SignalsBlocked {
 public:
  SignalsBlocked() {
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &saved_);
  }
  ~SignalsBlocked() { pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }
  SignalsBlocked(const SignalsBlocked&) = delete;
  SignalsBlocked& operator=(const SignalsBlocked&) = delete;

 private:
  sigset_t saved_;
};

}  // namespace qel::posix
