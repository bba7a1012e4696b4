#include "tools/ambxctl/actions.h"

#include "driver/ambx.h"
#include "frames/clock.h"
#include "frames/interruption.h"
#include "tools/ambxctl/device_table.h"
#include "tools/common/said.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace ambx::ctl {
namespace {

// off and identify walk addresses 0 to 4 only; set takes whatever address the invocation carries.
constexpr int daemon_lights = 5;
constexpr uint32_t black = 0x000000;
constexpr uint32_t white = 0xFFFFFF;

// Opens nothing: the count from ambx_init bounds the loop, and bit 0 of a status tells whether
// that controller is open. With none found the JSON form still prints a complete object with an
// empty array, so a script can parse it.
ExitStatus list_controllers(bool json)
{
    const int count = ambx_init();
    if (json) printf("{\"controllers\": [");
    for (int index = 0; index < count; ++index) {
        const bool open = (ambx_controller_status(index) & 1) != 0;
        if (json)
            printf("%s{\"index\": %d, \"open\": %s}", index == 0 ? "" : ", ", index,
                   open ? "true" : "false");
        else
            printf("controller %d: %s\n", index, open ? "open" : "closed");
    }
    if (json)
        printf("]}\n");
    else if (count == 0)
        puts("no controller found");
    return exit_done;
}

// The send commands pass the USB library's negative errno values on, and those
// collide with the driver's own codes: only -7 and -9 are the driver's here.
const char *describe_send_failure(int result)
{
    if (result == AMBX_ERR_NOT_OPEN || result == AMBX_ERR_TOO_LONG) return ambx_strerror(result);
    return "USB transfer failed";
}

// Prints the number beside the words because many USB errors share one wording. It returns the
// status, so a caller can report and leave in one statement.
ExitStatus refused(int controller, const char *what, int result)
{
    fprintf(stderr, "ambxctl: controller %d: %s: %s (%d)\n", controller, what,
            describe_send_failure(result), result);
    return exit_driver_failed;
}

// libusb-0.1 reports a stalled interrupt write as 0 bytes written, not as an
// error: only the whole report counts as sent.
ExitStatus sent(int controller, const char *what, int result, int report_length)
{
    if (result == report_length) return exit_done;
    if (result < 0) return refused(controller, what, result);
    fprintf(stderr, "ambxctl: controller %d: %s: %d of %d bytes sent (%d)\n", controller, what,
            result, report_length, result);
    return exit_driver_failed;
}

ExitStatus set_light(int controller, int address, uint32_t colour)
{
    // At most 14 characters of words, 11 of an int and the closing zero, 26 in all, so nothing is
    // cut off.
    char what[32];
    snprintf(what, sizeof what, "light address %d", address);
    return sent(controller, what, ambx_set_light_color(controller, address, colour),
                AMBX_COLOR_REPORT_LENGTH);
}

// Stops at the first failure and leaves the later lights as they were; set_light has already
// printed which address failed.
ExitStatus switch_off(int controller)
{
    for (int address = 0; address < daemon_lights; ++address)
        if (set_light(controller, address, black) != exit_done) return exit_driver_failed;
    return exit_done;
}

// "light address 2 (right)", or without the position when the controller
// does not report one for that address.
std::string light_name(int address, const std::vector<ambx_device_details> &devices)
{
    std::string name = "light address " + std::to_string(address);
    for (const ambx_device_details &device : devices)
        if (device.device_number == address && device.position != AMBX_UNKNOWN)
            return name + " (" + lower_word(ambx_position_word(device.position)) + ")";
    return name;
}

// Light by light until done or stopped; a stop ends the wait at once.
ExitStatus light_each_in_turn(int controller, std::chrono::milliseconds step)
{
    std::vector<ambx_device_details> devices;
    read_devices(controller, devices);
    if (switch_off(controller) != exit_done) return exit_driver_failed;
    for (int address = 0; address < daemon_lights && !frames::stop_requested(); ++address) {
        printf("%s\n", light_name(address, devices).c_str());
        fflush(stdout);
        if (set_light(controller, address, white) != exit_done) return exit_driver_failed;
        if (!frames::sleep_until(frames::monotonic_ns() + std::chrono::nanoseconds(step).count()))
            return exit_done;
        if (set_light(controller, address, black) != exit_done) return exit_driver_failed;
    }
    return exit_done;
}

// Ctrl-C, SIGTERM or SIGHUP in the middle leaves no light white: all go
// black first, as ambx-frame --identify ends, and main then ends by the
// signal.
ExitStatus identify(int controller, std::chrono::milliseconds step)
{
    if (!tools::said("ambxctl", frames::install_interruption())) return exit_driver_failed;
    const ExitStatus status = light_each_in_turn(controller, step);
    if (!frames::stop_requested()) return status;
    // The wake-up that a stop repeats would cut into the transfers.
    frames::disarm_wakeup();
    return switch_off(controller) == exit_done ? status : exit_driver_failed;
}

void print_reply(const unsigned char *reply, int length)
{
    if (length == 0) {
        puts("reply: none");
        return;
    }
    printf("reply:");
    for (int i = 0; i < length; ++i) printf(" 0x%02X", reply[i]);
    printf("\n");
}

// The count is clamped before it is narrowed to 8 bits: 256 bytes cast directly would give 0, and
// an oversized request would pass for an empty one.
ExitStatus request(const Invocation &invocation)
{
    // Past the 8-bit count the request is as much too long as at 255, so the
    // driver still gives the verdict.
    const size_t count = std::min<size_t>(invocation.bytes.size(), UINT8_MAX);
    unsigned char reply[AMBX_REPLY_CAPACITY];
    // Goes in as the room in `reply`; after a success it is read as the number of bytes to print.
    int length = AMBX_REPLY_CAPACITY;
    const int result =
        ambx_request_reply(invocation.controller, invocation.address, invocation.code,
                           invocation.bytes.data(), static_cast<uint8_t>(count), reply, &length);
    // Success is exactly 1 here, not a byte count as for the reports, so this result cannot go
    // through sent().
    if (result == 1) {
        print_reply(reply, length);
        return exit_done;
    }
    if (result < 0) return refused(invocation.controller, "request", result);
    fprintf(stderr, "ambxctl: controller %d: request: exchange failed (%d)\n",
            invocation.controller, result);
    return exit_driver_failed;
}

// Expects an open controller; carry_out opens it before and closes it after.
ExitStatus act(const Invocation &invocation, std::chrono::milliseconds identify_step)
{
    const int controller = invocation.controller;
    switch (invocation.action) {
    case Action::info: return print_device_table(controller, invocation.json);
    case Action::set: return set_light(controller, invocation.address, invocation.colour);
    case Action::off: return switch_off(controller);
    case Action::identify: return identify(controller, identify_step);
    case Action::sequence:
        // The report grows with the number of colours, so the expected length is worked out from
        // the same count that is passed to the driver.
        return sent(controller, "sequence",
                    ambx_set_color_sequence(controller, invocation.address, invocation.prefix,
                                            invocation.colours.data(),
                                            static_cast<int>(invocation.colours.size())),
                    AMBX_SEQUENCE_REPORT_LENGTH(static_cast<int>(invocation.colours.size())));
    case Action::command:
        return sent(controller, "command",
                    ambx_send_command(controller, invocation.address, invocation.value,
                                      invocation.kind, invocation.code),
                    AMBX_COMMAND_REPORT_LENGTH);
    case Action::request: return request(invocation);
    default: return exit_done;
    }
}

// Opens the controller for an action; a controller whose start handshake got
// no reply at all would take the reports and show nothing, so it counts as
// not there.
ExitStatus open_controller(int controller)
{
    const int opened = ambx_open(controller);
    if (opened < 0) {
        fprintf(stderr, "ambxctl: controller %d: %s (%d)\n", controller, ambx_strerror(opened),
                opened);
        return exit_driver_failed;
    }
    if (ambx_handshake_answered(controller) == 1) return exit_done;
    fprintf(stderr, "ambxctl: controller %d does not answer: its start handshake got no reply\n",
            controller);
    // The open itself succeeded, and carry_out returns without closing when this function fails,
    // so the controller has to be closed here.
    ambx_close(controller);
    return exit_driver_failed;
}

ExitStatus carry_out(const Invocation &invocation, std::chrono::milliseconds identify_step)
{
    if (invocation.action == Action::list) return list_controllers(invocation.json);

    // The count is not used; the open that follows decides whether the index will do.
    ambx_init();
    if (open_controller(invocation.controller) != exit_done) return exit_driver_failed;
    const ExitStatus status = act(invocation, identify_step);
    ambx_close(invocation.controller);
    return status;
}

} // namespace

// carry_out returns from several places, so the quiet setting is made and put back around it here,
// where each of those paths ends.
ExitStatus run(const Invocation &invocation, std::chrono::milliseconds identify_step)
{
    ambx_set_quiet(invocation.verbose ? 0 : 1);
    const ExitStatus status = carry_out(invocation, identify_step);
    ambx_set_quiet(0); // the driver's default, for whoever calls it next
    return status;
}

} // namespace ambx::ctl
