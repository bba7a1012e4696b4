#include "tools/ambx-bridge/config_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <libgen.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace ambx::bridge {
namespace {

// The reader of the file refuses more, so writing more would lock it out.
constexpr size_t largest_file = 64 * 1024;

bool write_all(int fd, std::string_view text)
{
    while (!text.empty()) {
        const ssize_t written = write(fd, text.data(), text.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        text.remove_prefix(static_cast<size_t>(written));
    }
    return true;
}

// What the temporary file's name adds to the file's: a word of the bridge's
// own, so that no name a person gives a copy (such as "bridge.conf.backup")
// looks like one, and mkostemp's six characters.
constexpr std::string_view temporary_part = ".ambx-bridge-";
constexpr std::string_view unique_part = "XXXXXX";

bool temporary_of(std::string_view name, std::string_view file)
{
    if (name.size() != file.size() + temporary_part.size() + unique_part.size() ||
        !name.starts_with(file) ||
        name.substr(file.size(), temporary_part.size()) != temporary_part)
        return false;
    const auto letter_or_digit = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    };
    return std::all_of(name.end() - unique_part.size(), name.end(), letter_or_digit);
}

// The rename is only durable once the folder's entry is on the disk too.
void sync_folder_of(const char *path)
{
    std::string copy(path);
    const int fd = open(dirname(copy.data()), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

// The new file keeps the mode of the old one, so that a file its owner
// made readable to others stays so; a first file is private.
bool keep_mode(int fd, const char *path)
{
    struct stat status {};
    return stat(path, &status) != 0 || fchmod(fd, status.st_mode & 07777) == 0;
}

} // namespace

std::optional<std::string> read_config_file(const char *path)
{
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return std::string();
        return std::nullopt;
    }
    std::string text(largest_file + 1, '\0');
    size_t size = 0;
    ssize_t count = 0;
    while (size < text.size()) {
        count = read(fd, text.data() + size, text.size() - size);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) break;
        size += static_cast<size_t>(count);
    }
    const int error = count < 0 ? errno : size > largest_file ? EFBIG : 0;
    close(fd);
    if (error != 0) {
        errno = error;
        return std::nullopt;
    }
    text.resize(size);
    return text;
}

bool replace_config_file(const char *path, std::string_view text)
{
    if (text.size() > largest_file) {
        errno = EFBIG;
        return false;
    }
    std::string temporary =
        std::string(path) + std::string(temporary_part) + std::string(unique_part);
    const int fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) return false;
    const bool written = keep_mode(fd, path) && write_all(fd, text) && fsync(fd) == 0;
    const int error = errno;
    if (close(fd) != 0 || !written || rename(temporary.c_str(), path) != 0) {
        const int failure = written ? errno : error;
        unlink(temporary.c_str());
        errno = failure;
        return false;
    }
    sync_folder_of(path);
    return true;
}

void remove_leftover_copies(const char *path)
{
    std::string folder_copy(path), name_copy(path);
    const std::string_view file = basename(name_copy.data());
    DIR *folder = opendir(dirname(folder_copy.data()));
    if (folder == nullptr) return;
    while (const dirent *entry = readdir(folder)) {
        struct stat status {};
        if (!temporary_of(entry->d_name, file) ||
            fstatat(dirfd(folder), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(status.st_mode) || status.st_uid != geteuid())
            continue;
        unlinkat(dirfd(folder), entry->d_name, 0);
    }
    closedir(folder);
}

} // namespace ambx::bridge
