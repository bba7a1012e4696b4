#include "tools/ambxctl/device_table.h"

#include "driver/ambx.h"

#include <cstdio>
#include <vector>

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

} // namespace

int read_devices(int controller, std::vector<ambx_device_details> &devices)
{
    const int count = ambx_device_count(controller);
    for (int number = 0; number < count; ++number) {
        ambx_device_details &device = devices.emplace_back();
        const int read = ambx_read_device_info(controller, number, &device);
        if (read < 0) return read;
        // A device whose block got no reply has no record.
        if (read == 0) devices.pop_back();
    }
    return count;
}

ExitStatus print_device_table(int controller)
{
    std::vector<ambx_device_details> devices;
    const int count = read_devices(controller, devices);
    if (count < 0) {
        fprintf(stderr, "controller %d: info: %s (%d)\n", controller, ambx_strerror(count), count);
        return exit_driver_failed;
    }
    printf("controller %d: %d %s\n", controller, count, count == 1 ? "device" : "devices");
    print_rows(devices);
    return exit_done;
}

} // namespace ambx::ctl
