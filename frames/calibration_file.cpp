/*
 * Reads a whole configuration file into memory, cuts it into lines and applies them one by one to
 * the caller's calibration or to the program's own keys. The first wrong line ends the reading,
 * and its number and message travel back up to be joined with the path. Settings are written as
 * they are read, so the lines before a wrong one have already taken effect when the error is
 * returned.
 */
#include "frames/calibration_file.h"

#include "parsing/arguments.h"

#include <errno.h>

#include <cstdio>
#include <cstring>

namespace ambx::frames {
namespace {

using parsing::trimmed;

// Far beyond any real file; a bound, so that a wrong path such as a
// device or a huge file is refused instead of read.
constexpr size_t largest_file = 64 * 1024;

// Appended rather than added up: g++ 12 at -O3 warns falsely about the
// temporaries of operator+.
std::string quoted(std::string_view text)
{
    std::string result("\"");
    result.append(text).push_back('"');
    return result;
}

std::string bad_value_message(std::string_view key, const char *range, std::string_view value)
{
    std::string message(key);
    message.append(" takes ").append(range).append(", not ").append(quoted(value));
    return message;
}

const OwnKey *find_own(std::span<const OwnKey> own_keys, std::string_view key)
{
    for (const OwnKey &own : own_keys)
        if (own.name == key) return &own;
    return nullptr;
}

// An empty message when the line is fine.
std::string read_line(std::string_view line, Calibration &calibration,
                      std::span<const OwnKey> own_keys)
{
    // Without a '#', find gives npos and substr keeps the whole line.
    line = trimmed(line.substr(0, line.find('#')));
    if (line.empty()) return {};
    // The first '=' splits the line: "a = b = c" has the key "a" and the value "b = c".
    const size_t equals = line.find('=');
    const std::string_view key = trimmed(line.substr(0, equals));
    // Has to come before the value is cut: npos + 1 wraps to 0, and the whole line would pass for
    // the value.
    if (equals == std::string_view::npos || key.empty()) return "expected key = value";
    const std::string_view value = trimmed(line.substr(equals + 1));
    // Own keys are looked up first, so one named like a calibration key hides it.
    if (const OwnKey *own = find_own(own_keys, key)) {
        if (own->set(value)) return {};
        return bad_value_message(key, own->range, value);
    }
    switch (set_calibration_key(calibration, key, value)) {
    case KeyOutcome::set: return {};
    case KeyOutcome::unknown_key: return "unknown key " + quoted(key);
    case KeyOutcome::bad_value: return bad_value_message(key, calibration_key_range(key), value);
    }
    return {};
}

} // namespace

FileError read_calibration_text(std::string_view text, Calibration &calibration,
                                std::span<const OwnKey> own_keys)
{
    unsigned number = 1;
    for (size_t start = 0; start < text.size(); ++number) {
        // A last line without a newline ends where the text does; start then lands beyond the size
        // and the loop stops.
        const size_t end = std::min(text.find('\n', start), text.size());
        std::string message = read_line(text.substr(start, end - start), calibration, own_keys);
        if (!message.empty()) return {number, std::move(message)};
        start = end + 1;
    }
    return {};
}

Result<bool> read_calibration_file(const char *path, Calibration &calibration,
                                   std::span<const OwnKey> own_keys)
{
    FILE *file = fopen(path, "rbe");
    if (file == nullptr) return {false, message_of("cannot read %s: %s", path, strerror(errno))};
    // The one byte above the limit tells a full file from a larger one: 65536 bytes pass, 65537
    // are refused.
    std::string text(largest_file + 1, '\0');
    const size_t size = fread(text.data(), 1, text.size(), file);
    // Saved before fclose, which may change errno.
    const int error = ferror(file) != 0 ? errno : 0;
    fclose(file);
    if (error != 0 || size > largest_file)
        return {false, message_of("cannot read %s: %s", path,
                                  error != 0 ? strerror(error) : "larger than 64 KiB")};
    // Cuts off the unfilled zero bytes, which would otherwise be read as text.
    text.resize(size);
    const FileError wrong = read_calibration_text(text, calibration, own_keys);
    if (wrong.line == 0) return true;
    return {false, message_of("%s:%u: %s", path, wrong.line, wrong.message.c_str())};
}

} // namespace ambx::frames
