/* The amBX controller driver: the one public interface.
 *
 * Plain C so that C programs, C++ programs and language bindings can use it.
 * The driver takes no lock: callers must not call into it from two threads at
 * once. A controller index selects one of AMBX_MAX_CONTROLLERS slots, in the
 * order ambx_init found the controllers; a light address (0 to 15, only its low
 * four bits count) selects one light or other device behind a controller.
 *
 * Unless an entry says otherwise, the driver prints its progress and its
 * failures as lines of its own on standard output (see ambx_set_quiet). */
#ifndef AMBX_H
#define AMBX_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Result codes shared by every driver entry. Entries that write a report pass
 * the USB library's result on unchanged: a byte count, or the negative of an
 * errno value, which may coincide with one of these codes (-5 is also EIO). */
enum {
    AMBX_OK = 0,
    AMBX_ERR_INDEX = -1,             /* controller index outside 0 to 15 */
    AMBX_ERR_NOT_REGISTERED = -2,    /* no controller registered at that index */
    AMBX_ERR_ALREADY_OPEN = -3,      /* controller already open */
    AMBX_ERR_USB_OPEN = -4,          /* the USB library could not open the device */
    AMBX_ERR_SET_CONFIGURATION = -5, /* configuration or alternate setting refused */
    AMBX_ERR_CLAIM = -6,             /* interface claim refused */
    AMBX_ERR_NOT_OPEN = -7,          /* controller not open */
    AMBX_ERR_CONFIGURE = -8,         /* opened, but configuring failed; closed again */
    AMBX_ERR_TOO_LONG = -9           /* payload too long for one report */
};

#define AMBX_MAX_CONTROLLERS 16

/* Whole reports as the driver writes them, header byte included: what a write
 * returns when the report went out whole. */
#define AMBX_COLOR_REPORT_LENGTH 6
#define AMBX_COMMAND_REPORT_LENGTH 4
#define AMBX_MAX_SEQUENCE_COLORS 20
#define AMBX_SEQUENCE_REPORT_LENGTH(colors) (5 + 3 * (colors))
/* The caller's bytes of one request, and the most a reply can hold. */
#define AMBX_MAX_REQUEST_BYTES 61
#define AMBX_REPLY_CAPACITY 64

/* A short English description of a result code, for people reading a log;
 * "USB error" for any other negative value. */
const char *ambx_strerror(int code);

/* 1: the driver prints nothing from now on; 0: it prints its lines on standard
 * output again, as it does from the start. */
void ambx_set_quiet(int quiet);

/* Controller registry and USB attachment. */

/* Registers every supported controller on the USB busses, afresh on each call:
 * the number registered, 0 to 16; never negative. Prints each one found. */
int ambx_init(void);
/* The number of registered controllers; 0 before ambx_init. */
int ambx_controller_count(void);
/* Index checked: -1 or -2; otherwise bit 1 set when the controller is open,
 * bit 2 when an interface is claimed; 0 for a registered, closed one. */
int ambx_controller_status(int index);
/* Index checked. Configures the controller, claims its interface and runs its
 * start handshake. 0, also when the handshake got no reply (see
 * ambx_handshake_answered); -1, -2, -3, -4 or -8. */
int ambx_open(int index);
/* Index checked. Releases the interface and closes the device: 0, -1, -2 or
 * -7. No other call may be sending on the controller. */
int ambx_close(int index);
/* Index checked: 1 when the start handshake of the controller's last open got
 * a reply to either of its two exchanges, 0 when it got none or the
 * controller is not open; -1 or -2. */
int ambx_handshake_answered(int index);

/* Colour reports and further report commands. None of them checks the index:
 * the caller passes one from 0 to 15. -7 when the controller is not open; then
 * nothing is sent. A packed colour is 0x00RRGGBB; red goes first on the wire. */

/* Sets the light at the address: the USB library's result, that is the bytes
 * written (AMBX_COLOR_REPORT_LENGTH when whole) or a negative errno; or -7. */
int ambx_set_light_color(int index, int address, uint32_t color);
/* Up to AMBX_MAX_SEQUENCE_COLORS colours behind a 16-bit prefix word: the bytes
 * written (AMBX_SEQUENCE_REPORT_LENGTH(count) when whole) or a negative errno;
 * -7, or -9 for more colours. */
int ambx_set_color_sequence(int index, int address, int16_t prefix, const uint32_t *colors,
                            int count);
/* One value byte in a report of the caller's kind and command code: the bytes
 * written (AMBX_COMMAND_REPORT_LENGTH when whole) or a negative errno; or -7. */
int ambx_send_command(int index, int address, uint8_t value, uint8_t kind, uint8_t command);
/* Sends up to AMBX_MAX_REQUEST_BYTES caller bytes after the header and address
 * bytes, then waits for one reply and drops it: 1 when the exchange worked, 0
 * when the report did not go out whole or no reply came; -7 or -9. */
int ambx_request(int index, int address, uint8_t command, const unsigned char *bytes,
                 uint8_t count);
/* As ambx_request, and hands the reply back: *reply_length is the capacity of
 * reply on the way in and the bytes received on the way out, which is changed
 * only when the result is 1. */
int ambx_request_reply(int index, int address, uint8_t command, const unsigned char *bytes,
                       uint8_t count, unsigned char *reply, int *reply_length);

/* The devices behind a controller. */

enum { AMBX_TYPE_LIGHT = 0, AMBX_TYPE_FAN = 1, AMBX_TYPE_RUMBLER = 2 };
enum { AMBX_POSITION_LEFT = 0, AMBX_POSITION_MIDDLE = 1, AMBX_POSITION_RIGHT = 2 };
/* A type or position code the driver does not know. */
#define AMBX_UNKNOWN (-1)

/* The record an enumeration hands to its callback; a code the driver does not
 * know leaves its field 0. */
typedef struct ambx_device_info {
    int32_t device_number;
    int32_t type;     /* AMBX_TYPE_... */
    int32_t position; /* AMBX_POSITION_... */
} ambx_device_info;

/* Non-zero continues an enumeration, zero stops it. */
typedef int (*ambx_device_callback)(const ambx_device_info *info, void *user);

/* Room for the longest description an info block can hold, and its 0. */
#define AMBX_DESCRIPTION_CAPACITY 256

/* One device as its info block describes it. */
typedef struct ambx_device_details {
    int32_t device_number;
    int32_t type;     /* AMBX_TYPE_..., or AMBX_UNKNOWN */
    int32_t position; /* AMBX_POSITION_..., or AMBX_UNKNOWN */
    /* The description's bytes as the block holds them, cut at the block's end,
     * then a 0; the bytes may hold a 0 of their own. */
    int32_t description_length;
    char description[AMBX_DESCRIPTION_CAPACITY];
} ambx_device_details;

/* Index checked: the number of devices the controller reports, asking at most
 * twice; 0 when none could be read; -1, -2 or -7. */
int ambx_device_count(int index);
/* Index checked: reads one device's info block into *details: 1 when it was
 * read, 0 when its first part got no reply (*details is then untouched);
 * -1, -2 or -7. Prints what it reads, as an enumeration does. */
int ambx_read_device_info(int index, int device_number, ambx_device_details *details);
/* Index checked: hands one record per device to the callback, in device order,
 * until it returns 0; a device whose block cannot be read is skipped. 0, or
 * -1, -2 or -7. */
int ambx_enumerate_devices(int index, ambx_device_callback callback, void *user);
/* A ready-made callback: prints "Device n is available" and returns the number
 * of characters, never 0. */
int ambx_print_available_device(const ambx_device_info *info, void *user);
/* The driver's words for a type or position: "Light", "Left", ...; "Unknown"
 * for AMBX_UNKNOWN or any other value. */
const char *ambx_type_word(int32_t type);
const char *ambx_position_word(int32_t position);

#ifdef __cplusplus
}
#endif

#endif
