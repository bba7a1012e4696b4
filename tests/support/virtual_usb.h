// Commands run on emulated amBX controllers: ambx-virtual in front of them,
// a transfer log in a folder of its own, and a watchdog. ambx-virtual sets the
// emulation up before the command starts, so a command run this way never
// reaches a real controller, and never hangs a test.
//
// umockdev's preload library blocks every signal while the command is inside
// open(): a daemon waiting in open() for a writer of its pipe takes a stop
// signal only once a writer comes. A test that stops the daemon keeps a writer
// on the pipe (open it O_RDWR), so the daemon waits in read() instead.
#pragma once

#include "testing/process/child_process.h"
#include "testing/process/run_process.h"
#include "tests/support/transfer_records.h"

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace ambx::test {

// ambx-virtual kills the command after this and exits with watchdog_status.
constexpr std::chrono::seconds watchdog{60};
constexpr int watchdog_status = 124;

class VirtualUsb {
  public:
    // `switches`: ambx-virtual's own, such as {"--controllers", "2", "--silent"}.
    explicit VirtualUsb(std::vector<std::string> switches = {});
    ~VirtualUsb(); // removes the folder and the log in it
    VirtualUsb(const VirtualUsb &) = delete;
    VirtualUsb &operator=(const VirtualUsb &) = delete;

    std::vector<std::string> argv(const std::vector<std::string> &command) const;

    // To its end; options.bound is raised past the watchdog.
    ProcessResult run(const std::vector<std::string> &command, ProcessOptions options = {}) const;
    std::unique_ptr<ChildProcess> start(const std::vector<std::string> &command,
                                        const ProcessOptions &options = {}) const;

    const std::string &log_path() const { return log_path_; }
    std::vector<TransferRecord> transfers() const { return read_transfer_log(log_path_); }

  private:
    std::vector<std::string> switches_;
    std::string folder_;
    std::string log_path_;
};

} // namespace ambx::test
