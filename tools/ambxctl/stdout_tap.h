// Standard output sent through a temporary file while a tap lives, so that
// ambxctl can read back what the driver printed. Everything read is passed on
// to the real standard output unchanged and in order: the driver's lines still
// appear as they are.
#pragma once

#include <sys/types.h>

#include <cstdio>
#include <string>

namespace ambx::ctl {

class StdoutTap {
  public:
    StdoutTap();
    ~StdoutTap();
    StdoutTap(const StdoutTap &) = delete;
    StdoutTap &operator=(const StdoutTap &) = delete;

    // False when no temporary file could be made; then nothing is tapped.
    bool tapping() const { return real_stdout_ >= 0; }

    // What was printed since the last take; it has gone on to the real output.
    std::string take();

  private:
    FILE *file_ = nullptr;
    int real_stdout_ = -1;
    off_t taken_ = 0;
};

} // namespace ambx::ctl
