// How a test starts a program of this build. In a cross build the tests run
// under the emulator, and so must every program they start: the host kernel
// cannot execute the target's binaries.
#pragma once

#include <string>
#include <vector>

namespace ambx::test {

// The command line that runs the built program at `path`, to which the
// caller appends the program's arguments.
std::vector<std::string> built_program(const std::string &path);

} // namespace ambx::test
