#pragma once

#include <string>

namespace ambx::bench {

// A path in the bench's own scratch folder, made on first use and removed
// with its contents when the bench ends.
std::string scratch_path(const char *leaf);
void remove_scratch();

} // namespace ambx::bench
