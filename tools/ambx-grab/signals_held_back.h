// PipeWire and GDBus start threads of their own. A signal sent to the
// process may land in any thread that does not block it, and then the
// blocking call in the main thread that it should end (the wake-up timer's,
// Ctrl-C's) goes on waiting. Threads inherit the mask of the thread that
// starts them, so they are started with every signal blocked.
#pragma once

#include <signal.h>

namespace ambx::grab {

class SignalsHeldBack {
  public:
    SignalsHeldBack()
    {
        sigset_t all;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, &before_);
    }
    ~SignalsHeldBack() { pthread_sigmask(SIG_SETMASK, &before_, nullptr); }
    SignalsHeldBack(const SignalsHeldBack &) = delete;
    SignalsHeldBack &operator=(const SignalsHeldBack &) = delete;

  private:
    sigset_t before_;
};

} // namespace ambx::grab
