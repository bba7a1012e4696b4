/*
 * Waits for the child up to options.bound; without a status by then, the run is marked timed out
 * and kill() supplies the exit status instead.
 */
#include "testing/process/run_process.h"

namespace ambx::test {

ProcessResult run_process(const std::vector<std::string> &argv, const ProcessOptions &options)
{
    ChildProcess child(argv, options);
    ProcessResult result;
    std::optional<int> status = child.wait_for_exit(options.bound);
    if (!status) {
        result.timed_out = true;
        status = child.kill();
    }
    result.exit_status = *status;
    result.out = child.out();
    result.err = child.err();
    return result;
}

} // namespace ambx::test
