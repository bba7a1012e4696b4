// The configuration file on disk. A new text replaces the old one whole: it
// is written to a temporary file in the same folder, flushed to the disk and
// renamed over the old one, so that a crash or a power cut at any moment
// leaves either the old file or the new one, never a mix.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ambx::bridge {

// The whole file; an empty text when it does not exist yet; nullopt, with
// errno set, when it cannot be read.
std::optional<std::string> read_config_file(const char *path);

// False, with errno set and the old file untouched, when any step fails.
bool replace_config_file(const char *path, std::string_view text);

// Removes the temporary files that a replacement killed halfway left beside
// the file: only regular files of this user named as replace_config_file
// names them (the file's name, ".ambx-bridge-" and six letters or digits).
void remove_leftover_copies(const char *path);

} // namespace ambx::bridge
