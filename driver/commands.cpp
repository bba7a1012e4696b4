// The further report commands: colour sequences, one-byte commands of any kind
// and code, and raw requests that wait for one reply.
#include "driver/ambx.h"
#include "driver/report_layout.h"

#include <usb.h>

#include <cstring>

namespace {

using ambx::report::address_byte;

constexpr int max_sequence_colours = 20;
constexpr int sequence_report_capacity = 5 + 3 * max_sequence_colours;
// The length byte's top bits mark a sequence; the payload length fills the six below.
constexpr uint8_t sequence_length_mark = 0x40;
constexpr int max_request_bytes = 61;

int write_report(usb_dev_handle *handle, unsigned char *report, int length)
{
    return usb_interrupt_write(handle, AMBX_OUT_ENDPOINT, reinterpret_cast<char *>(report), length,
                               AMBX_TIMEOUT_MS);
}

} // namespace

extern "C" {

int ambx_put_word(unsigned char *dst, int16_t value)
{
    const auto bits = static_cast<uint16_t>(value);
    dst[0] = static_cast<unsigned char>(bits >> 8);
    dst[1] = static_cast<unsigned char>(bits);
    return 2;
}

int ambx_set_color_sequence(int index, int address, int16_t prefix, const uint32_t *colors,
                            int count)
{
    usb_dev_handle *handle = ambx_controllers[index].usb_handle;
    if (handle == nullptr) return AMBX_ERR_NOT_OPEN;
    if (count > max_sequence_colours) return AMBX_ERR_TOO_LONG;

    unsigned char report[sequence_report_capacity];
    report[0] = ambx_next_header(ambx::report::kind_plain);
    report[1] = address_byte(address, ambx::report::command_colour);
    int length = 3;
    length += ambx_put_word(&report[length], prefix);
    for (int i = 0; i < count; ++i) length += ambx_put_color(&report[length], colors[i]);
    report[2] = static_cast<unsigned char>(sequence_length_mark | ((length - 3) & 0x3F));
    return write_report(handle, report, length);
}

int ambx_send_command(int index, int address, uint8_t value, uint8_t kind, uint8_t command)
{
    usb_dev_handle *handle = ambx_controllers[index].usb_handle;
    if (handle == nullptr) return AMBX_ERR_NOT_OPEN;

    unsigned char report[] = {ambx_next_header(kind), address_byte(address, command), 0x01, value};
    return write_report(handle, report, sizeof report);
}

int ambx_request(int index, int address, uint8_t command, const unsigned char *bytes, uint8_t count)
{
    usb_dev_handle *handle = ambx_controllers[index].usb_handle;
    if (handle == nullptr) return AMBX_ERR_NOT_OPEN;
    if (count > max_request_bytes) return AMBX_ERR_TOO_LONG;

    // One buffer carries the request out and the reply back: the caller gets
    // only the verdict, so the request need not outlive the write.
    unsigned char buffer[AMBX_REPLY_CAPACITY];
    buffer[0] = ambx_next_header(ambx::report::kind_plain);
    buffer[1] = address_byte(address, command);
    if (count > 0) std::memcpy(&buffer[2], bytes, count);
    int length = AMBX_REPLY_CAPACITY;
    return ambx_transact(handle, buffer, count + 2, buffer, &length);
}

} // extern "C"
