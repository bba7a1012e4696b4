// The line the driver prints for a reply that never came. The controller model
// fails such a read with -ETIMEDOUT, whose number differs between architectures
// (110 on x86, 145 on MIPS), so tests build the line from the name.
#pragma once

#include <cerrno>
#include <string>

namespace ambx::test {

inline const std::string read_timed_out = "Error reading data " + std::to_string(-ETIMEDOUT) + "\n";

} // namespace ambx::test
