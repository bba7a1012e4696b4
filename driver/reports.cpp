// The report format: header byte with the rolling sequence number, colour
// encoding, the colour report and the request/reply exchange.
#include "driver/ambx_internal.h"
#include "driver/messages.h"
#include "driver/report_layout.h"

#include <usb.h>

namespace {

// libusb-0.1 takes char buffers, while the driver builds its reports from unsigned bytes.
char *as_chars(unsigned char *bytes) { return reinterpret_cast<char *>(bytes); }
const char *as_chars(const unsigned char *bytes) { return reinterpret_cast<const char *>(bytes); }

} // namespace

extern "C" {

// Shared by all controllers and report builders. It wraps at 256, a multiple of 16, so the four
// bits used run on from 15 to 0 without a jump.
uint8_t sequence_counter = 1;

// The sequence number takes the high four bits and kind the low four, so kind must stay below 16.
// Counter 0x12 with kind 1 gives 0x21.
uint8_t ambx_next_header(uint8_t kind)
{
    const unsigned sequence = sequence_counter & 0x0Fu;
    const auto header = static_cast<uint8_t>((sequence << 4) | kind);
    sequence_counter = static_cast<uint8_t>(sequence_counter + 1);
    return header;
}

// Drops the top byte and writes the rest high to low: 0x00FF8040 becomes FF 80 40.
int ambx_put_color(unsigned char *dst, uint32_t color)
{
    dst[0] = static_cast<unsigned char>(color >> 16);
    dst[1] = static_cast<unsigned char>(color >> 8);
    dst[2] = static_cast<unsigned char>(color);
    return 3;
}

int ambx_set_light_color(int index, int address, uint32_t color)
{
    usb_dev_handle *handle = ambx_controllers[index].usb_handle;
    if (handle == nullptr) return AMBX_ERR_NOT_OPEN;

    unsigned char report[AMBX_COLOR_REPORT_LENGTH];
    report[0] = ambx_next_header(ambx::report::kind_plain);
    report[1] = ambx::report::address_byte(address, ambx::report::command_colour);
    report[2] = 0x03;
    ambx_put_color(&report[3], color);
    return usb_interrupt_write(handle, AMBX_OUT_ENDPOINT, as_chars(report),
                               AMBX_COLOR_REPORT_LENGTH, AMBX_TIMEOUT_MS);
}

// The write is finished before the read begins, so request and reply may be the same buffer, as
// the start handshake uses them.
int ambx_transact(struct usb_dev_handle *handle, const unsigned char *request, int request_length,
                  unsigned char *reply, int *reply_length)
{
    const int written = usb_interrupt_write(handle, AMBX_OUT_ENDPOINT, as_chars(request),
                                            request_length, AMBX_TIMEOUT_MS);
    if (written != request_length) {
        ambx::driver::say("Not all bytes sent\n");
        return 0;
    }
    const int received = usb_interrupt_read(handle, AMBX_IN_ENDPOINT, as_chars(reply),
                                            *reply_length, AMBX_TIMEOUT_MS);
    if (received <= 0) ambx::driver::say("Error reading data %d\n", received);
    // A read of zero bytes gets past this and returns 1 with a length of 0; after a negative one
    // *reply_length still holds the capacity.
    if (received < 0) return 0;
    *reply_length = received;
    return 1;
}

} // extern "C"
