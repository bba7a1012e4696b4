// The further report commands: colour sequences, one-byte commands of any kind
// and code, and raw requests that wait for one reply.
#include "driver/ambx_internal.h"
#include "driver/report_layout.h"

#include <usb.h>

#include <cstring>

namespace {

using ambx::report::address_byte;

// Sized for the largest count that passes the check in ambx_set_color_sequence, so the stack
// buffer holds every sequence that gets that far.
constexpr int sequence_report_capacity = AMBX_SEQUENCE_REPORT_LENGTH(AMBX_MAX_SEQUENCE_COLORS);
// The length byte's top bits mark a sequence; the payload length fills the six below.
constexpr uint8_t sequence_length_mark = 0x40;
constexpr int request_header_length = 2;

int write_report(usb_dev_handle *handle, unsigned char *report, int length)
{
    return usb_interrupt_write(handle, AMBX_OUT_ENDPOINT, reinterpret_cast<char *>(report), length,
                               AMBX_TIMEOUT_MS);
}

} // namespace

extern "C" {

// Writes the high byte first; going through uint16_t keeps the bit pattern of negative values, so
// -2 becomes FF FE. The returned 2 lets the caller advance its write position.
int ambx_put_word(unsigned char *dst, int16_t value)
{
    const auto bits = static_cast<uint16_t>(value);
    dst[0] = static_cast<unsigned char>(bits >> 8);
    dst[1] = static_cast<unsigned char>(bits);
    return 2;
}

// The index must already lie within the table. With a count of 0 the report carries just the
// prefix and colors is not read. Otherwise the result is that of the USB write: bytes written, or
// a negative error.
int ambx_set_color_sequence(int index, int address, int16_t prefix, const uint32_t *colors,
                            int count)
{
    usb_dev_handle *handle = ambx_controllers[index].usb_handle;
    if (handle == nullptr) return AMBX_ERR_NOT_OPEN;
    if (count > AMBX_MAX_SEQUENCE_COLORS) return AMBX_ERR_TOO_LONG;

    unsigned char report[sequence_report_capacity];
    // Taken after both checks, so a refused call uses up no sequence number.
    report[0] = ambx_next_header(ambx::report::kind_plain);
    report[1] = address_byte(address, ambx::report::command_colour);
    // Payload starts at byte 3; byte 2 has to wait until the payload length is known.
    int length = 3;
    length += ambx_put_word(&report[length], prefix);
    for (int i = 0; i < count; ++i) length += ambx_put_color(&report[length], colors[i]);
    // Two colours give 2 + 6 = 8 payload bytes, so the byte becomes 0x48.
    report[2] = static_cast<unsigned char>(sequence_length_mark | ((length - 3) & 0x3F));
    return write_report(handle, report, length);
}

int ambx_send_command(int index, int address, uint8_t value, uint8_t kind, uint8_t command)
{
    usb_dev_handle *handle = ambx_controllers[index].usb_handle;
    if (handle == nullptr) return AMBX_ERR_NOT_OPEN;

    unsigned char report[] = {ambx_next_header(kind), address_byte(address, command), 0x01, value};
    static_assert(sizeof report == AMBX_COMMAND_REPORT_LENGTH);
    return write_report(handle, report, sizeof report);
}

int ambx_request(int index, int address, uint8_t command, const unsigned char *bytes, uint8_t count)
{
    // The caller gets only the verdict.
    unsigned char reply[AMBX_REPLY_CAPACITY];
    int length = AMBX_REPLY_CAPACITY;
    return ambx_request_reply(index, address, command, bytes, count, reply, &length);
}

// On entry *reply_length is the room in reply, on success the bytes received. Success is 1 and a
// failed exchange 0, not a byte count. No length byte is added: bytes follows the address byte
// directly.
int ambx_request_reply(int index, int address, uint8_t command, const unsigned char *bytes,
                       uint8_t count, unsigned char *reply, int *reply_length)
{
    usb_dev_handle *handle = ambx_controllers[index].usb_handle;
    if (handle == nullptr) return AMBX_ERR_NOT_OPEN;
    if (count > AMBX_MAX_REQUEST_BYTES) return AMBX_ERR_TOO_LONG;

    unsigned char request[request_header_length + AMBX_MAX_REQUEST_BYTES];
    request[0] = ambx_next_header(ambx::report::kind_plain);
    request[1] = address_byte(address, command);
    // memcpy must not be given a null pointer even for zero bytes; the test lets callers pass null
    // with a count of 0.
    if (count > 0) std::memcpy(&request[request_header_length], bytes, count);
    return ambx_transact(handle, request, request_header_length + count, reply, reply_length);
}

} // extern "C"
