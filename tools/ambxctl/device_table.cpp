/*
 * Reads the details of the devices behind an open controller and prints them as a text table or as
 * one line of JSON. print_device_table collects all records through read_devices before it prints,
 * so a driver failure gives a message on standard error and no half-finished table. The count
 * printed is the controller's own, so it can be higher than the number of rows.
 */
#include "tools/ambxctl/device_table.h"

#include "tools/ambxctl/json.h"

#include <cctype>
#include <cstdio>

namespace ambx::ctl {
namespace {

void print_rows(const std::vector<ambx_device_details> &devices)
{
    if (devices.empty()) return;
    printf("%-7s %-8s %-8s %s\n", "device", "type", "position", "description");
    for (const ambx_device_details &device : devices)
        printf("%-7d %-8s %-8s %s\n", device.device_number, ambx_type_word(device.type),
               ambx_position_word(device.position), device.description);
}

// With three devices reported and number 1 silent, device_count is 3 while the array holds only
// numbers 0 and 2.
void print_json(int controller, int count, const std::vector<ambx_device_details> &devices)
{
    printf("{\"controller\": %d, \"device_count\": %d, \"devices\": [", controller, count);
    const char *separator = "";
    for (const ambx_device_details &device : devices) {
        printf("%s{\"number\": %d, \"type\": %s, \"position\": %s, \"description\": %s}", separator,
               device.device_number, json_string(lower_word(ambx_type_word(device.type))).c_str(),
               json_string(lower_word(ambx_position_word(device.position))).c_str(),
               json_string(device.description).c_str());
        separator = ", ";
    }
    printf("]}\n");
}

} // namespace

std::string lower_word(const char *driver_word)
{
    std::string word(driver_word);
    // tolower is undefined for negative values other than EOF, hence the step through unsigned
    // char.
    for (char &c : word) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return word;
}

int read_devices(int controller, std::vector<ambx_device_details> &devices)
{
    // A negative count skips the loop and is returned below as the error code.
    const int count = ambx_device_count(controller);
    for (int number = 0; number < count; ++number) {
        ambx_device_details &device = devices.emplace_back();
        const int read = ambx_read_device_info(controller, number, &device);
        // The vector then still holds the earlier records and the one just added, so callers use
        // it only after a result of 0 or more.
        if (read < 0) return read;
        // A device whose block got no reply has no record.
        if (read == 0) devices.pop_back();
    }
    return count;
}

ExitStatus print_device_table(int controller, bool json)
{
    std::vector<ambx_device_details> devices;
    const int count = read_devices(controller, devices);
    if (count < 0) {
        fprintf(stderr, "ambxctl: controller %d: info: %s (%d)\n", controller, ambx_strerror(count),
                count);
        return exit_driver_failed;
    }
    if (json) {
        print_json(controller, count, devices);
        return exit_done;
    }
    printf("controller %d: %d %s\n", controller, count, count == 1 ? "device" : "devices");
    print_rows(devices);
    return exit_done;
}

} // namespace ambx::ctl
