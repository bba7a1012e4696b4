// Feeds arbitrary controller replies to the device count and the device info
// paths, through the controller model behind the USB double, so that the
// sanitizers see every byte the driver reads or writes for them.
//
// Input: one byte with the device number to ask about, then replies in the
// order the exchanges happen (count attempts, then block parts). Each reply is
// a byte k followed by its bytes: k % 66 below 65 is a reply of that many
// bytes (fewer if the input ends), 65 is no reply at all. Exchanges past the
// last reply get the model's own answers.
#include "driver/ambx_internal.h"
#include "controller_model/controller_model.h"
#include "testing/usb_double/usb_double.h"

#include <usb.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>

namespace {

constexpr int no_reply = 65;
constexpr int reply_kinds = 66;

void script_replies(ambx::ControllerModel &controller, const uint8_t *data, size_t size)
{
    size_t at = 0;
    while (at < size) {
        const int kind = data[at++] % reply_kinds;
        if (kind == no_reply) {
            controller.script_reply(std::nullopt);
            continue;
        }
        const size_t length = std::min<size_t>(static_cast<size_t>(kind), size - at);
        controller.script_reply(ambx::Bytes(data + at, data + at + length));
        at += length;
    }
}

// Whatever the replies held, a record can only carry the number asked for
// and codes from the tables.
int check_record(const ambx_device_info *info, void *user)
{
    const int asked = *static_cast<const int *>(user);
    if (info->device_number != asked) __builtin_trap();
    if (info->type < 0 || info->type > 2) __builtin_trap();
    if (info->position < 0 || info->position > 2) __builtin_trap();
    return 1;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // The driver's messages would drown libFuzzer's own.
    if (freopen("/dev/null", "w", stdout) == nullptr) return 1;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0) return 0;
    int device = data[0];
    ambx::ControllerModel controller;
    script_replies(controller, data + 1, size - 1);
    ambx::usb_double::plug({{&controller}});
    usb_find_devices();
    usb_dev_handle *handle = usb_open(usb_get_busses()->devices);

    ambx_query_device_count(handle);
    ambx_request_device_info(handle, device, check_record, &device);

    usb_close(handle);
    ambx::usb_double::plug({});
    return 0;
}
