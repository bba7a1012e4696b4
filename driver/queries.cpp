// The controller's start handshake and the queries of the devices behind it.
// Every reply comes from hardware outside our control, so each one is read
// only as far as it was actually received, whatever its length bytes claim.
#include "driver/ambx_internal.h"
#include "driver/messages.h"
#include "driver/report_layout.h"

#include <usb.h>

#include <cstring>

namespace {

using ambx::driver::say;

constexpr uint8_t command_query = 0x0;
constexpr uint8_t command_block_read = 0x1;
constexpr uint8_t count_address = 15;
constexpr uint8_t selector_count = 0x00;
constexpr uint8_t selector_device = 0x0F;
constexpr int query_length = 4;
constexpr int block_request_length = 6;
constexpr uint8_t block_part_size = 59;
constexpr int count_attempts = 2;

// Whatever the controller still holds from before the open waits on the reply
// endpoint and on 0x83; the handshake drains both before it starts.
constexpr int leftover_endpoint = 0x83;
constexpr int leftover_reply_capacity = 32;

// Reply layout: the length byte, then the payload; a block read's data start
// after the two echoed offset bytes.
constexpr int reply_length_at = 2;
constexpr int reply_payload_at = 3;
constexpr int reply_block_data_at = 5;

// Block layout.
constexpr int block_capacity = 256;
constexpr int continuation_at = 1;
constexpr int position_at = 23;
constexpr int type_at = 33;
constexpr int description_length_at = 47;
constexpr int description_at = 48;
static_assert(block_capacity - description_at < AMBX_DESCRIPTION_CAPACITY);
constexpr uint8_t continuation_low = 0x39;  // above this ('9')...
constexpr uint8_t continuation_high = 0x80; // ...and below this, a second part follows

struct Code {
    uint8_t code;
    const char *word;
    int32_t value;
};
constexpr Code positions[] = {{2, "Left", AMBX_POSITION_LEFT},
                              {3, "Middle", AMBX_POSITION_MIDDLE},
                              {4, "Right", AMBX_POSITION_RIGHT}};
constexpr Code types[] = {
    {1, "Fan", AMBX_TYPE_FAN}, {2, "Rumbler", AMBX_TYPE_RUMBLER}, {3, "Light", AMBX_TYPE_LIGHT}};
constexpr const char *unknown_word = "Unknown";

// The block byte at `offset`, or nothing when the block is too short for it.
bool block_byte(const unsigned char *block, int block_size, int offset, uint8_t &byte)
{
    if (offset >= block_size) return false;
    byte = block[offset];
    return true;
}

// The value of the code at `offset`; AMBX_UNKNOWN when it is absent or unknown.
template <size_t N>
int32_t look_up(const Code (&table)[N], const unsigned char *block, int block_size, int offset)
{
    uint8_t code = 0;
    if (!block_byte(block, block_size, offset, code)) return AMBX_UNKNOWN;
    for (const Code &entry : table)
        if (entry.code == code) return entry.value;
    return AMBX_UNKNOWN;
}

template <size_t N> const char *word_of(const Code (&table)[N], int32_t value)
{
    for (const Code &entry : table)
        if (entry.value == value) return entry.word;
    return unknown_word;
}

int exchange(usb_dev_handle *handle, const unsigned char *request, int request_length,
             unsigned char *reply, int &received)
{
    received = AMBX_REPLY_CAPACITY;
    return ambx_transact(handle, request, request_length, reply, &received);
}

void build_query(unsigned char *request, int address, uint8_t selector)
{
    request[0] = ambx_next_header(ambx::report::kind_plain);
    request[1] = ambx::report::address_byte(address, command_query);
    request[2] = 0x01;
    request[3] = selector;
}

// The count is big-endian in the value bytes that the length byte announces
// and that actually arrived. Shifting through 32 bits keeps the last four of
// them, the ones that make up a 32-bit count.
int count_from_reply(const unsigned char *reply, int received)
{
    const int arrived = received - reply_payload_at;
    const int value_bytes = reply[reply_length_at] < arrived ? reply[reply_length_at] : arrived;
    uint32_t count = 0;
    for (int i = 0; i < value_bytes; ++i) count = count << 8 | reply[reply_payload_at + i];
    return static_cast<int>(count);
}

// A block read reply carries L - 2 data bytes after its offset echo; a reply
// cut short contributes only what arrived.
int block_data_size(const unsigned char *reply, int received)
{
    if (received <= reply_block_data_at) return 0;
    const int announced = reply[reply_length_at] - 2;
    const int arrived = received - reply_block_data_at;
    if (announced <= 0) return 0;
    return announced < arrived ? announced : arrived;
}

int append_block_data(unsigned char *block, int block_size, const unsigned char *reply,
                      int received)
{
    const int size = block_data_size(reply, received);
    std::memcpy(block + block_size, reply + reply_block_data_at, static_cast<size_t>(size));
    return block_size + size;
}

bool has_second_part(const unsigned char *block, int block_size)
{
    uint8_t mark = 0;
    if (!block_byte(block, block_size, continuation_at, mark)) return false;
    return mark > continuation_low && mark < continuation_high;
}

// How many description bytes the block holds: its length byte, cut at the
// block's end.
int description_size(const unsigned char *block, int block_size)
{
    uint8_t length = 0;
    if (!block_byte(block, block_size, description_length_at, length)) return 0;
    const int room = block_size - description_at;
    return length < room ? length : (room > 0 ? room : 0);
}

// What the block says about its device, description bounded by the block.
void read_details(const unsigned char *block, int block_size, ambx_device_details &details)
{
    details.position = look_up(positions, block, block_size, position_at);
    details.type = look_up(types, block, block_size, type_at);
    const int size = description_size(block, block_size);
    if (size > 0)
        std::memcpy(details.description, block + description_at, static_cast<size_t>(size));
    details.description[size] = '\0';
    details.description_length = size;
}

void print_details(const ambx_device_details &details)
{
    say("Reported position: %s\n", ambx_position_word(details.position));
    say("Reported type: %s\n", ambx_type_word(details.type));
    // Bounded by the description's own length: the block carries no terminator.
    say("Description: %.*s\n", static_cast<int>(details.description_length), details.description);
}

// Both parts of a device's info block, as far as they arrived; false when the
// first part got no reply.
bool read_block(usb_dev_handle *handle, int device_number, unsigned char *block, int &block_size)
{
    unsigned char request[block_request_length] = {
        ambx_next_header(ambx::report::kind_plain),
        ambx::report::address_byte(device_number, command_block_read),
        0x03,
        0x00,
        0x00,
        block_part_size};
    say("Requesting device info for device %d\n", device_number);

    unsigned char first[AMBX_REPLY_CAPACITY];
    int received = 0;
    if (!exchange(handle, request, block_request_length, first, received)) return false;

    block_size = append_block_data(block, 0, first, received);
    if (has_second_part(block, block_size)) {
        request[0] = ambx_next_header(ambx::report::kind_plain);
        request[4] = block_part_size;
        unsigned char second[AMBX_REPLY_CAPACITY];
        if (exchange(handle, request, block_request_length, second, received))
            block_size = append_block_data(block, block_size, second, received);
    }
    return true;
}

// The open handle of a checked index, or the code that says why there is none.
int open_handle(int index, usb_dev_handle *&handle)
{
    const int checked = ambx_check_index(index);
    if (checked < 0) return checked;
    handle = ambx_controllers[index].usb_handle;
    return handle == nullptr ? AMBX_ERR_NOT_OPEN : AMBX_OK;
}

} // namespace

extern "C" {

unsigned char device_count_buffer[AMBX_REPLY_CAPACITY];

int ambx_start_transactions(struct usb_dev_handle *handle)
{
    ambx_start_handshake(handle);
    return AMBX_OK;
}

int ambx_start_handshake(struct usb_dev_handle *handle)
{
    // Zeroed, so that a reply shorter than three bytes prints a defined
    // length byte rather than leftover stack.
    unsigned char buffer[AMBX_REPLY_CAPACITY] = {};
    char *bytes = reinterpret_cast<char *>(buffer);
    usb_interrupt_read(handle, AMBX_IN_ENDPOINT, bytes, leftover_reply_capacity, AMBX_TIMEOUT_MS);
    usb_interrupt_read(handle, leftover_endpoint, bytes, AMBX_REPLY_CAPACITY, AMBX_TIMEOUT_MS);

    // A drained leftover may have filled the buffer; the start report is one 0.
    int received = 0;
    buffer[0] = 0x00;
    const bool started = exchange(handle, buffer, 1, buffer, received) != 0;
    if (started)
        say("success, received count=%d, data length=%d\n", received,
            static_cast<int8_t>(buffer[reply_length_at]));
    else
        say("No response on start transactions\n");

    build_query(buffer, count_address, selector_count);
    const bool counted = exchange(handle, buffer, query_length, buffer, received) != 0;
    if (counted) {
        say("Received %d bytes in response\n", received);
        say("init done\n");
    }
    return started || counted ? 1 : 0;
}

int ambx_query_device_count(struct usb_dev_handle *handle)
{
    int count = 0;
    for (int attempt = 0; attempt < count_attempts && count == 0; ++attempt) {
        build_query(device_count_buffer, count_address, selector_count);
        int received = 0;
        if (exchange(handle, device_count_buffer, query_length, device_count_buffer, received))
            count = count_from_reply(device_count_buffer, received);
    }
    return count;
}

int ambx_query_device(struct usb_dev_handle *handle, int device_number)
{
    unsigned char request[query_length];
    unsigned char reply[AMBX_REPLY_CAPACITY];
    build_query(request, device_number, selector_device);
    int received = 0;
    return exchange(handle, request, query_length, reply, received);
}

int ambx_request_device_info(struct usb_dev_handle *handle, int device_number,
                             ambx_device_callback callback, void *user)
{
    unsigned char block[block_capacity];
    int block_size = 0;
    if (!read_block(handle, device_number, block, block_size)) return 1;

    ambx_device_info info{};
    info.device_number = device_number;
    ambx_parse_device_info(block, block_size, &info);
    return callback(&info, user);
}

void ambx_parse_device_info(const unsigned char *block, int block_size, ambx_device_info *info)
{
    ambx_device_details details;
    read_details(block, block_size, details);
    print_details(details);
    // The record has no value for unknown: its field keeps what it held.
    if (details.position != AMBX_UNKNOWN) info->position = details.position;
    if (details.type != AMBX_UNKNOWN) info->type = details.type;
}

int ambx_read_device_info(int index, int device_number, ambx_device_details *details)
{
    usb_dev_handle *handle = nullptr;
    const int opened = open_handle(index, handle);
    if (opened < 0) return opened;

    unsigned char block[block_capacity];
    int block_size = 0;
    if (!read_block(handle, device_number, block, block_size)) return 0;
    read_details(block, block_size, *details);
    details->device_number = device_number;
    print_details(*details);
    return 1;
}

int ambx_device_count(int index)
{
    usb_dev_handle *handle = nullptr;
    const int opened = open_handle(index, handle);
    if (opened < 0) return opened;
    return ambx_query_device_count(handle);
}

const char *ambx_type_word(int32_t type) { return word_of(types, type); }

const char *ambx_position_word(int32_t position) { return word_of(positions, position); }

int ambx_enumerate_devices(int index, ambx_device_callback callback, void *user)
{
    usb_dev_handle *handle = nullptr;
    const int opened = open_handle(index, handle);
    if (opened < 0) return opened;

    const int count = ambx_query_device_count(handle);
    for (int i = 0; i < count; ++i)
        if (ambx_request_device_info(handle, i, callback, user) == 0) break;
    return AMBX_OK;
}

int ambx_print_available_device(const ambx_device_info *info, void *)
{
    return say("Device %d is available\n", info->device_number);
}

} // extern "C"
