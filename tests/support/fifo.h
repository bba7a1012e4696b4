// Named pipes at fixed paths, such as the daemon's /tmp/AMBXPIPE. Tests that
// use that path serialise on it (CTest RESOURCE_LOCK ambx_pipe).
#pragma once

#include <string>

namespace ambx::test {

// Removes whatever is at `path`; true when nothing is there afterwards.
bool remove_path(const std::string &path);

// A FIFO at `path` for the life of the object: whatever was there before is
// replaced, and nothing is left there afterwards.
class ScopedFifo {
  public:
    explicit ScopedFifo(std::string path);
    ~ScopedFifo();
    ScopedFifo(const ScopedFifo &) = delete;
    ScopedFifo &operator=(const ScopedFifo &) = delete;

    bool created() const { return created_; }
    const std::string &path() const { return path_; }

  private:
    std::string path_;
    bool created_;
};

} // namespace ambx::test
