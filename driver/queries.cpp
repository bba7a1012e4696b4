// The controller's start handshake and the queries of the devices behind it.
// Every reply comes from hardware outside our control, so each one is read
// only as far as it was actually received, whatever its length bytes claim.
#include "driver/ambx.h"
#include "driver/report_layout.h"

#include <usb.h>

#include <cstdio>
#include <cstring>

namespace {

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
constexpr uint8_t continuation_low = 0x39;  // above this ('9')...
constexpr uint8_t continuation_high = 0x80; // ...and below this, a second part follows

struct Code {
    uint8_t code;
    const char *word;
    int32_t value;
};
constexpr Code positions[] = {{2, "Left", 0}, {3, "Middle", 1}, {4, "Right", 2}};
constexpr Code types[] = {{1, "Fan", 1}, {2, "Rumbler", 2}, {3, "Light", 0}};

// The block byte at `offset`, or nothing when the block is too short for it.
bool block_byte(const unsigned char *block, int block_size, int offset, uint8_t &byte)
{
    if (offset >= block_size) return false;
    byte = block[offset];
    return true;
}

// Sets `field` for a known code; an absent or unknown code leaves it alone.
template <size_t N>
const char *look_up(const Code (&table)[N], const unsigned char *block, int block_size, int offset,
                    int32_t &field)
{
    uint8_t code = 0;
    if (!block_byte(block, block_size, offset, code)) return "Unknown";
    for (const Code &entry : table) {
        if (entry.code != code) continue;
        field = entry.value;
        return entry.word;
    }
    return "Unknown";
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

} // namespace

extern "C" {

unsigned char device_count_buffer[AMBX_REPLY_CAPACITY];

int ambx_start_transactions(struct usb_dev_handle *handle)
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
    if (exchange(handle, buffer, 1, buffer, received))
        printf("success, received count=%d, data length=%d\n", received,
               static_cast<int8_t>(buffer[reply_length_at]));
    else
        puts("No response on start transactions");

    build_query(buffer, count_address, selector_count);
    if (exchange(handle, buffer, query_length, buffer, received)) {
        printf("Received %d bytes in response\n", received);
        puts("init done");
    }
    return AMBX_OK;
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
    unsigned char request[block_request_length] = {
        ambx_next_header(ambx::report::kind_plain),
        ambx::report::address_byte(device_number, command_block_read),
        0x03,
        0x00,
        0x00,
        block_part_size};
    printf("Requesting device info for device %d\n", device_number);

    unsigned char first[AMBX_REPLY_CAPACITY];
    int received = 0;
    if (!exchange(handle, request, block_request_length, first, received)) return 1;

    unsigned char block[block_capacity];
    int block_size = append_block_data(block, 0, first, received);
    if (has_second_part(block, block_size)) {
        request[0] = ambx_next_header(ambx::report::kind_plain);
        request[4] = block_part_size;
        unsigned char second[AMBX_REPLY_CAPACITY];
        if (exchange(handle, request, block_request_length, second, received))
            block_size = append_block_data(block, block_size, second, received);
    }

    ambx_device_info info{};
    info.device_number = device_number;
    ambx_parse_device_info(block, block_size, &info);
    return callback(&info, user);
}

void ambx_parse_device_info(const unsigned char *block, int block_size, ambx_device_info *info)
{
    printf("Reported position: %s\n",
           look_up(positions, block, block_size, position_at, info->position));
    printf("Reported type: %s\n", look_up(types, block, block_size, type_at, info->type));
    // Bounded by the description's own length: the block carries no terminator.
    const int size = description_size(block, block_size);
    const char *description =
        size > 0 ? reinterpret_cast<const char *>(block) + description_at : "";
    printf("Description: %.*s\n", size, description);
}

int ambx_enumerate_devices(int index, ambx_device_callback callback, void *user)
{
    const int checked = ambx_check_index(index);
    if (checked < 0) return checked;
    usb_dev_handle *handle = ambx_controllers[index].usb_handle;
    if (handle == nullptr) return AMBX_ERR_NOT_OPEN;

    const int count = ambx_query_device_count(handle);
    for (int i = 0; i < count; ++i)
        if (ambx_request_device_info(handle, i, callback, user) == 0) break;
    return AMBX_OK;
}

int ambx_print_available_device(const ambx_device_info *info, void *)
{
    return printf("Device %d is available\n", info->device_number);
}

} // extern "C"
