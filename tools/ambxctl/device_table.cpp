#include "tools/ambxctl/device_table.h"

#include "driver/ambx.h"
#include "tools/ambxctl/stdout_tap.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace ambx::ctl {
namespace {

struct DeviceRow {
    int number;
    std::string position;
    std::string type;
    std::string description;
};

// The position of the text after `label`, where `label` starts a line at or
// after `from`; npos when there is none.
size_t after_label(std::string_view text, std::string_view label, size_t from)
{
    for (size_t at = text.find(label, from); at != text.npos; at = text.find(label, at + 1))
        if (at == 0 || text[at - 1] == '\n') return at + label.size();
    return text.npos;
}

std::string rest_of_line(std::string_view text, size_t &at)
{
    const size_t end = std::min(text.find('\n', at), text.size());
    const std::string line(text.substr(at, end - at));
    at = end;
    return line;
}

// The device record says no more than light/left for codes the driver does not
// know, and carries no description; the driver's own lines about the device,
// printed just before it hands the record over, say both. The description is
// the last of them and runs to the end, whatever bytes it holds.
DeviceRow read_row(std::string_view printed, int number)
{
    DeviceRow row{number, "", "", ""};
    size_t at = after_label(printed, "Reported position: ", 0);
    if (at == printed.npos) return row;
    row.position = rest_of_line(printed, at);
    at = after_label(printed, "Reported type: ", at);
    if (at == printed.npos) return row;
    row.type = rest_of_line(printed, at);
    at = after_label(printed, "Description: ", at);
    if (at == printed.npos) return row;
    std::string_view description = printed.substr(at);
    if (!description.empty() && description.back() == '\n') description.remove_suffix(1);
    row.description = description;
    return row;
}

struct Enumeration {
    StdoutTap &tap;
    std::vector<DeviceRow> rows;
};

int collect_row(const ambx_device_info *info, void *user)
{
    Enumeration &enumeration = *static_cast<Enumeration *>(user);
    enumeration.rows.push_back(read_row(enumeration.tap.take(), info->device_number));
    return 1;
}

void print_rows(const std::vector<DeviceRow> &rows)
{
    if (rows.empty()) return;
    printf("%-7s %-8s %-8s %s\n", "device", "type", "position", "description");
    for (const DeviceRow &row : rows)
        printf("%-7d %-8s %-8s %s\n", row.number, row.type.c_str(), row.position.c_str(),
               row.description.c_str());
}

} // namespace

ExitStatus print_device_table(int controller)
{
    const int count = ambx_query_device_count(ambx_controllers[controller].usb_handle);
    int result;
    std::vector<DeviceRow> rows;
    {
        StdoutTap tap;
        if (!tap.tapping()) {
            fprintf(stderr, "controller %d: info: no temporary file for the driver's lines: %s\n",
                    controller, strerror(errno));
            return exit_driver_failed;
        }
        Enumeration enumeration{tap, {}};
        result = ambx_enumerate_devices(controller, collect_row, &enumeration);
        rows = std::move(enumeration.rows);
    }
    if (result < 0) {
        fprintf(stderr, "controller %d: info: %s (%d)\n", controller, ambx_strerror(result),
                result);
        return exit_driver_failed;
    }
    printf("controller %d: %d %s\n", controller, count, count == 1 ? "device" : "devices");
    print_rows(rows);
    return exit_done;
}

} // namespace ambx::ctl
