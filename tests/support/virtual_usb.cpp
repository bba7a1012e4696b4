/*
 * Builds the command line that puts ambx-virtual in front of a command, then runs it to its end or
 * hands it to a ChildProcess. Each object has its own temporary folder for the log, so it reads
 * back only its own transfers.
 */
#include "tests/support/virtual_usb.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

namespace ambx::test {

VirtualUsb::VirtualUsb(std::vector<std::string> switches) : switches_(std::move(switches))
{
    char folder[] = "/tmp/ambx-virtual-test-XXXXXX";
    if (mkdtemp(folder) == nullptr) ADD_FAILURE() << "no folder for the transfer log";
    folder_ = folder;
    log_path_ = folder_ + "/transfers.log";
}

VirtualUsb::~VirtualUsb()
{
    // rmdir removes only an empty folder, so the log goes first.
    unlink(log_path_.c_str());
    rmdir(folder_.c_str());
}

std::vector<std::string> VirtualUsb::argv(const std::vector<std::string> &command) const
{
    std::vector<std::string> argv{AMBX_VIRTUAL, "--log", log_path_, "--timeout",
                                  std::to_string(watchdog.count())};
    argv.insert(argv.end(), switches_.begin(), switches_.end());
    argv.push_back("--");
    argv.insert(argv.end(), command.begin(), command.end());
    return argv;
}

ProcessResult VirtualUsb::run(const std::vector<std::string> &command, ProcessOptions options) const
{
    // The default 20 s becomes 2 * 60 = 120 s, which leaves the watchdog time to act first and its
    // exit status to be seen.
    options.bound = std::max<std::chrono::milliseconds>(options.bound, 2 * watchdog);
    return run_process(argv(command), options);
}

std::unique_ptr<ChildProcess> VirtualUsb::start(const std::vector<std::string> &command,
                                                const ProcessOptions &options) const
{
    return std::make_unique<ChildProcess>(argv(command), options);
}

} // namespace ambx::test
