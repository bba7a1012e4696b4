// How the tests of the built ambxd on emulated controllers begin: a fresh
// FIFO at the daemon's pipe path, and the daemon started under ambx-virtual,
// waited for until it says it is ready.
#pragma once

#include "testing/process/child_process.h"
#include "tests/support/daemon_output.h"
#include "tests/support/daemon_pipe.h"
#include "tests/support/fifo.h"
#include "tests/support/virtual_usb.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace ambx::test {

class DaemonOnEmulatedControllers : public testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(pipe.created()); }

    // ambxd with `options`, run by `usb`, once it has printed `ready`: by
    // default the line that says it waits on its pipe.
    testing::AssertionResult start_daemon(const VirtualUsb &usb,
                                          std::vector<std::string> options = {},
                                          const std::string &ready = pipe_ready_line,
                                          const ProcessOptions &process = {});

    ScopedFifo pipe{daemon_pipe_path};
    std::unique_ptr<ChildProcess> daemon;
};

} // namespace ambx::test
