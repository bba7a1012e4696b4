/*
 * Starts ambxd under the emulated controllers and holds the test until the ready line appears on
 * its output. The child stays in the fixture's member even on failure, whose message carries both
 * output streams.
 */
#include "tests/support/daemon_on_emulated_controllers.h"

namespace ambx::test {

testing::AssertionResult DaemonOnEmulatedControllers::start_daemon(const VirtualUsb &usb,
                                                                   std::vector<std::string> options,
                                                                   const std::string &ready,
                                                                   const ProcessOptions &process)
{
    options.insert(options.begin(), AMBXD);
    daemon = usb.start(options, process);
    if (daemon->wait_for_output(ready, watchdog)) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "ambxd never said it was ready:\n"
                                       << daemon->out() << daemon->err();
}

} // namespace ambx::test
