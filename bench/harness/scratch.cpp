/*
 * Keeps one folder name for the process: mkdtemp fills it on the first request, and removal
 * empties it, so a later request makes a new folder.
 */
#include "bench/harness/scratch.h"

#include <filesystem>
#include <unistd.h>

namespace ambx::bench {
namespace {

std::string folder;

} // namespace

std::string scratch_path(const char *leaf)
{
    if (folder.empty()) {
        char name[] = "/tmp/ambx-bench.XXXXXX";
        if (mkdtemp(name) != nullptr) folder = name;
    }
    return folder + "/" + leaf;
}

void remove_scratch()
{
    if (folder.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    folder.clear();
}

} // namespace ambx::bench
