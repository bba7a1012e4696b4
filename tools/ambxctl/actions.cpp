#include "tools/ambxctl/actions.h"

#include "driver/ambx.h"
#include "tools/ambxctl/device_table.h"

#include <algorithm>
#include <cstdio>
#include <thread>

namespace ambx::ctl {
namespace {

constexpr int daemon_lights = 5;
constexpr uint32_t black = 0x000000;
constexpr uint32_t white = 0xFFFFFF;
// Whole reports, header included, as the driver writes them.
constexpr int colour_report_length = 6;
constexpr int command_report_length = 4;
constexpr int sequence_report_length(size_t colours) { return 5 + 3 * static_cast<int>(colours); }

ExitStatus list_controllers()
{
    const int count = ambx_init();
    if (count == 0) puts("no controller found");
    for (int index = 0; index < count; ++index) {
        const bool open = (ambx_controller_status(index) & 1) != 0;
        printf("controller %d: %s\n", index, open ? "open" : "closed");
    }
    return exit_done;
}

// The send commands pass the USB library's negative errno values on, and those
// collide with the driver's own codes: only -7 and -9 are the driver's here.
const char *describe_send_failure(int result)
{
    if (result == AMBX_ERR_NOT_OPEN || result == AMBX_ERR_TOO_LONG) return ambx_strerror(result);
    return "USB transfer failed";
}

ExitStatus refused(int controller, const char *what, int result)
{
    fprintf(stderr, "controller %d: %s: %s (%d)\n", controller, what, describe_send_failure(result),
            result);
    return exit_driver_failed;
}

// libusb-0.1 reports a stalled interrupt write as 0 bytes written, not as an
// error: only the whole report counts as sent.
ExitStatus sent(int controller, const char *what, int result, int report_length)
{
    if (result == report_length) return exit_done;
    if (result < 0) return refused(controller, what, result);
    fprintf(stderr, "controller %d: %s: %d of %d bytes sent (%d)\n", controller, what, result,
            report_length, result);
    return exit_driver_failed;
}

ExitStatus set_light(int controller, int address, uint32_t colour)
{
    char what[32];
    snprintf(what, sizeof what, "light address %d", address);
    return sent(controller, what, ambx_set_light_color(controller, address, colour),
                colour_report_length);
}

ExitStatus switch_off(int controller)
{
    for (int address = 0; address < daemon_lights; ++address)
        if (set_light(controller, address, black) != exit_done) return exit_driver_failed;
    return exit_done;
}

ExitStatus identify(int controller, std::chrono::milliseconds step)
{
    if (switch_off(controller) != exit_done) return exit_driver_failed;
    for (int address = 0; address < daemon_lights; ++address) {
        printf("light address %d\n", address);
        fflush(stdout);
        if (set_light(controller, address, white) != exit_done) return exit_driver_failed;
        std::this_thread::sleep_for(step);
        if (set_light(controller, address, black) != exit_done) return exit_driver_failed;
    }
    return exit_done;
}

ExitStatus request(const Invocation &invocation)
{
    // Past the 8-bit count the request is as much too long as at 255, so the
    // driver still gives the verdict.
    const size_t count = std::min<size_t>(invocation.bytes.size(), UINT8_MAX);
    const int result = ambx_request(invocation.controller, invocation.address, invocation.code,
                                    invocation.bytes.data(), static_cast<uint8_t>(count));
    if (result == 1) return exit_done;
    if (result < 0) return refused(invocation.controller, "request", result);
    fprintf(stderr, "controller %d: request: exchange failed (%d)\n", invocation.controller,
            result);
    return exit_driver_failed;
}

ExitStatus act(const Invocation &invocation, std::chrono::milliseconds identify_step)
{
    const int controller = invocation.controller;
    switch (invocation.action) {
    case Action::info: return print_device_table(controller);
    case Action::set: return set_light(controller, invocation.address, invocation.colour);
    case Action::off: return switch_off(controller);
    case Action::identify: return identify(controller, identify_step);
    case Action::sequence:
        return sent(controller, "sequence",
                    ambx_set_color_sequence(controller, invocation.address, invocation.prefix,
                                            invocation.colours.data(),
                                            static_cast<int>(invocation.colours.size())),
                    sequence_report_length(invocation.colours.size()));
    case Action::command:
        return sent(controller, "command",
                    ambx_send_command(controller, invocation.address, invocation.value,
                                      invocation.kind, invocation.code),
                    command_report_length);
    case Action::request: return request(invocation);
    default: return exit_done;
    }
}

} // namespace

ExitStatus run(const Invocation &invocation, std::chrono::milliseconds identify_step)
{
    if (invocation.action == Action::list) return list_controllers();

    ambx_init();
    const int opened = ambx_open(invocation.controller);
    if (opened < 0) {
        fprintf(stderr, "controller %d: %s (%d)\n", invocation.controller, ambx_strerror(opened),
                opened);
        return exit_driver_failed;
    }
    const ExitStatus status = act(invocation, identify_step);
    ambx_close(invocation.controller);
    return status;
}

} // namespace ambx::ctl
