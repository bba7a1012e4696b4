/*
 * Points descriptor 1 at a temporary file and keeps a duplicate of the real output. take() reads
 * what the file gained since the last call and copies it to that duplicate; the destructor does so
 * a last time before it restores the descriptor.
 */
#include "tools/ambxctl/stdout_tap.h"

#include <unistd.h>

namespace ambx::ctl {
namespace {

void write_all(int fd, const std::string &text)
{
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n <= 0) return;
        done += static_cast<size_t>(n);
    }
}

std::string read_from(int fd, off_t offset)
{
    std::string text;
    char buffer[4096];
    ssize_t n;
    // pread leaves the file offset alone. Descriptor 1 shares that offset, so a plain read would
    // move the place where printing continues.
    while ((n = pread(fd, buffer, sizeof buffer, offset + static_cast<off_t>(text.size()))) > 0)
        text.append(buffer, static_cast<size_t>(n));
    return text;
}

} // namespace

StdoutTap::StdoutTap()
{
    // Text buffered before the tap must reach the real output, not the file.
    fflush(stdout);
    file_ = tmpfile();
    if (file_ == nullptr) return;
    real_stdout_ = dup(STDOUT_FILENO);
    if (real_stdout_ < 0 || dup2(fileno(file_), STDOUT_FILENO) < 0) {
        if (real_stdout_ >= 0) close(real_stdout_);
        real_stdout_ = -1;
        fclose(file_);
        file_ = nullptr;
    }
}

StdoutTap::~StdoutTap()
{
    if (!tapping()) return;
    take();
    dup2(real_stdout_, STDOUT_FILENO);
    close(real_stdout_);
    fclose(file_);
}

std::string StdoutTap::take()
{
    if (!tapping()) return {};
    fflush(stdout);
    std::string text = read_from(fileno(file_), taken_);
    taken_ += static_cast<off_t>(text.size());
    write_all(real_stdout_, text);
    return text;
}

} // namespace ambx::ctl
