// Runs a program to its end and keeps what it printed: how tests look at the
// built binaries from outside.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace ambx::test {

struct ProcessResult {
    int exit_status = -1; // the exit status, or 128 + signal when killed by one
    std::string out;
    std::string err;
    bool timed_out = false;
};

struct ProcessOptions {
    std::vector<std::string> environment{};       // NAME=value entries added to the parent's
    std::vector<std::string> unset_environment{}; // names removed from the parent's
    std::chrono::milliseconds bound{20000};       // killed with SIGKILL past this
    std::string input{}; // standard input, at most a pipe's capacity; /dev/null when empty
    std::function<void(pid_t)> started{}; // called once the program runs, with its process id
};

ProcessResult run_process(const std::vector<std::string> &argv, const ProcessOptions &options = {});

} // namespace ambx::test
