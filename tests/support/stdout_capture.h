// What the code under test prints on standard output while the capture lives.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace ambx::test {

class StdoutCapture {
  public:
    StdoutCapture()
    {
        fflush(stdout);
        testing::internal::CaptureStdout();
    }
    ~StdoutCapture()
    {
        if (!taken_) testing::internal::GetCapturedStdout();
    }
    StdoutCapture(const StdoutCapture &) = delete;
    StdoutCapture &operator=(const StdoutCapture &) = delete;

    std::string take()
    {
        fflush(stdout);
        taken_ = true;
        return testing::internal::GetCapturedStdout();
    }

  private:
    bool taken_ = false;
};

} // namespace ambx::test
