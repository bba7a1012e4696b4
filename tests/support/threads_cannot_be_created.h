// While the object lives, every new thread of the process fails to be
// created: the default stack is too large for any address space.
#pragma once

#include <pthread.h>

#include <cstdint>

namespace ambx::test {

class ThreadsCannotBeCreated {
  public:
    ThreadsCannotBeCreated()
    {
        pthread_getattr_default_np(&saved_);
        pthread_attr_t huge;
        pthread_attr_init(&huge);
        pthread_attr_setstacksize(&huge, SIZE_MAX / 2);
        pthread_setattr_default_np(&huge);
        pthread_attr_destroy(&huge);
    }
    ~ThreadsCannotBeCreated()
    {
        pthread_setattr_default_np(&saved_);
        pthread_attr_destroy(&saved_);
    }
    ThreadsCannotBeCreated(const ThreadsCannotBeCreated &) = delete;
    ThreadsCannotBeCreated &operator=(const ThreadsCannotBeCreated &) = delete;

  private:
    pthread_attr_t saved_;
};

} // namespace ambx::test
