/*
 * Removing a path counts an already absent one as success, so a FIFO can be made whether or not a
 * file stood there.
 */
#include "tests/support/fifo.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace ambx::test {

bool remove_path(const std::string &path) { return unlink(path.c_str()) == 0 || errno == ENOENT; }

ScopedFifo::ScopedFifo(std::string path)
    : path_(std::move(path)), created_(remove_path(path_) && mkfifo(path_.c_str(), 0600) == 0)
{
}

ScopedFifo::~ScopedFifo() { remove_path(path_); }

} // namespace ambx::test
