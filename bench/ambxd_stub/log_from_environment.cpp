// Linked into the stand-in build of ambxd only: the bench hands it a report
// log through the environment, since it cannot reach into another process.
#include "testing/usb_stub/usb_stub.h"

#include <cstdlib>

namespace {

struct LogFromEnvironment {
    LogFromEnvironment()
    {
        const char *path = getenv("AMBX_STUB_LOG");
        if (path != nullptr) ambx::bench::stub_log_reports(ambx_bench_log_open(path));
    }
};

const LogFromEnvironment log_from_environment;

} // namespace
