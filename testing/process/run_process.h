// Runs a program to its end and keeps what it printed: how tests look at the
// built binaries from outside.
#pragma once

#include "testing/process/child_process.h"

#include <string>
#include <vector>

namespace ambx::test {

struct ProcessResult {
    int exit_status = -1; // the exit status, or 128 + signal when killed by one
    std::string out;
    std::string err;
    bool timed_out = false;
};

ProcessResult run_process(const std::vector<std::string> &argv, const ProcessOptions &options = {});

} // namespace ambx::test
