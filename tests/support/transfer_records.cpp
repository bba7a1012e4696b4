/*
 * Turns the text of a transfer log into records and waits for a log to reach a wanted state. A
 * line is split at spaces, its first three fields are taken by place and the rest by name, and one
 * bad field rejects the whole line. wait_for_transfers reads the whole log afresh after changes in
 * its folder, until the caller's condition holds or time runs out.
 */
#include "tests/support/transfer_records.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <charconv>
#include <fstream>
#include <sstream>

namespace ambx::test {
namespace {

// Runs of spaces give no empty fields: a space found at position 0 is only stepped over. The views
// point into the caller's line and must not outlive it.
std::vector<std::string_view> fields(std::string_view line)
{
    std::vector<std::string_view> found;
    while (!line.empty()) {
        const size_t end = std::min(line.find(' '), line.size());
        if (end > 0) found.push_back(line.substr(0, end));
        line.remove_prefix(std::min(end + 1, line.size()));
    }
    return found;
}

bool number(std::string_view text, int &value, int base = 10)
{
    if (base == 16 && text.substr(0, 2) == "0x") text.remove_prefix(2);
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    // The whole text must be used up: 12x fails, and so does a number too large for an int.
    return error == std::errc{} && end == text.data() + text.size() && !text.empty();
}

bool hex_bytes(std::string_view text, Bytes &bytes)
{
    // Two digits make one byte, 0fA0 giving 15 and 160; an empty text passes and gives none.
    if (text.size() % 2 != 0) return false;
    for (size_t i = 0; i < text.size(); i += 2) {
        int byte = 0;
        if (!number(text.substr(i, 2), byte, 16)) return false;
        bytes.push_back(static_cast<uint8_t>(byte));
    }
    return true;
}

bool named_field(std::string_view field, TransferRecord &record, bool &has_result)
{
    const size_t equals = field.find('=');
    if (equals == std::string_view::npos) return false;
    const std::string_view name = field.substr(0, equals);
    const std::string_view value = field.substr(equals + 1);
    if (name == "ep") return number(value, record.endpoint, 16);
    if (name == "len") return number(value, record.length);
    if (name == "timeout") return number(value, record.timeout_ms);
    if (name == "value") return number(value, record.value);
    if (name == "bytes") return hex_bytes(value, record.bytes);
    // The assignment notes that a result was seen and also rejects a malformed one.
    if (name == "result") return has_result = number(value, record.result);
    return false;
}

} // namespace

std::optional<TransferRecord> parse_transfer_line(std::string_view line)
{
    const std::vector<std::string_view> parts = fields(line);
    // Time, device and call, plus at least the result, which no line may lack.
    if (parts.size() < 4) return std::nullopt;
    TransferRecord record;
    const std::string time(parts[0]);
    char *end = nullptr;
    record.time = strtod(time.c_str(), &end);
    if (end != time.c_str() + time.size()) return std::nullopt;
    record.device = parts[1];
    const std::optional<UsbCall> call = usb_call_named(parts[2]);
    if (!call) return std::nullopt;
    record.call = *call;
    bool has_result = false;
    for (size_t i = 3; i < parts.size(); ++i)
        if (!named_field(parts[i], record, has_result)) return std::nullopt;
    if (!has_result) return std::nullopt;
    return record;
}

std::vector<TransferRecord> read_transfer_log(const std::string &path)
{
    // A log not yet created reads as empty, so waiting may begin before it exists.
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    const std::string content = text.str();

    std::vector<TransferRecord> records;
    size_t start = 0;
    // A line without its end is still being written.
    for (size_t end; (end = content.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::string_view line(content.data() + start, end - start);
        if (std::optional<TransferRecord> record = parse_transfer_line(line))
            records.push_back(std::move(*record));
        else
            ADD_FAILURE() << "transfer log line does not parse: " << line;
    }
    return records;
}

std::vector<TransferRecord>
wait_for_transfers(const std::string &path,
                   const std::function<bool(const std::vector<TransferRecord> &)> &done,
                   std::chrono::milliseconds bound)
{
    const auto deadline = std::chrono::steady_clock::now() + bound;
    // The watch is in place before the first read, so a line written between that read and the
    // poll still wakes the wait.
    const int watch = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    // The folder is watched because the file may not exist yet. Without a slash in the path, npos
    // + 1 wraps to 0 and the folder is empty, hence the dot.
    const std::string folder = path.substr(0, path.rfind('/') + 1);
    inotify_add_watch(watch, folder.empty() ? "." : folder.c_str(), IN_CREATE | IN_MODIFY);
    std::vector<TransferRecord> records = read_transfer_log(path);
    while (!done(records)) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd changed{watch, POLLIN, 0};
        if (left.count() <= 0 || poll(&changed, 1, static_cast<int>(left.count())) == 0) break;
        char events[4096];
        // Old events are drained before the log is read again: they would end the next poll at
        // once, while a write after the drain leaves a new one.
        while (read(watch, events, sizeof events) > 0) {
        }
        records = read_transfer_log(path);
    }
    close(watch);
    // After a timeout the condition may still be false, so the caller has to check the records.
    return records;
}

std::vector<TransferRecord> of_device(const std::vector<TransferRecord> &records,
                                      const std::string &device, std::optional<UsbCall> call)
{
    std::vector<TransferRecord> found;
    for (const TransferRecord &record : records)
        if (record.device == device && (!call || record.call == *call)) found.push_back(record);
    return found;
}

} // namespace ambx::test
