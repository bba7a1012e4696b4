/* The amBX controller driver: the one public interface.
 *
 * Plain C so that C programs, C++ programs and language bindings can use it.
 * The driver takes no lock: callers must not call into it from two threads at
 * once. */
#ifndef AMBX_H
#define AMBX_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

struct usb_bus;
struct usb_device;
struct usb_dev_handle;

/* Result codes shared by every driver entry. */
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

/* A short English description of a result code, for people reading a log. */
const char *ambx_strerror(int code);

#define AMBX_MAX_CONTROLLERS 16

typedef struct ambx_supported_device {
    int32_t vendor_id;
    int32_t product_id;
} ambx_supported_device;

extern const ambx_supported_device ambx_supported_devices[];
extern const int ambx_supported_device_count;

typedef struct ambx_controller {
    struct usb_device *usb_dev;        /* NULL: the slot is empty */
    struct usb_dev_handle *usb_handle; /* NULL: the controller is closed */
    int32_t interface_number;
    int32_t configuration_value;
    int32_t alternate_setting;
} ambx_controller;

extern ambx_controller ambx_controllers[AMBX_MAX_CONTROLLERS];
extern int32_t ambx_registered_count;

/* Controller registry and USB attachment. */
typedef int (*ambx_scan_callback)(struct usb_device *dev, void *user);

int ambx_init(void);
int ambx_controller_count(void);
int ambx_controller_status(int index);
int ambx_open(int index);
int ambx_close(int index);
int ambx_check_index(int index);
int ambx_configure(int index);
int ambx_scan_busses(struct usb_bus *busses, ambx_scan_callback callback, void *user);
int ambx_found_controller(struct usb_device *dev, void *user);

/* Report framing and colour reports. */
#define AMBX_OUT_ENDPOINT 0x02
#define AMBX_IN_ENDPOINT 0x81
#define AMBX_TIMEOUT_MS 200
#define AMBX_REPLY_CAPACITY 64

extern uint8_t sequence_counter;

uint8_t ambx_next_header(uint8_t kind);
int ambx_put_color(unsigned char *dst, uint32_t color);
int ambx_set_light_color(int index, int address, uint32_t color);
int ambx_transact(struct usb_dev_handle *handle, const unsigned char *request, int request_length,
                  unsigned char *reply, int *reply_length);

/* Controller handshake and device queries. */
typedef struct ambx_device_info {
    int32_t device_number;
    int32_t type;     /* 0 light, 1 fan, 2 rumbler */
    int32_t position; /* 0 left, 1 middle, 2 right */
} ambx_device_info;

typedef int (*ambx_device_callback)(const ambx_device_info *info, void *user);

extern unsigned char device_count_buffer[AMBX_REPLY_CAPACITY];

int ambx_start_transactions(struct usb_dev_handle *handle);
int ambx_query_device_count(struct usb_dev_handle *handle);
int ambx_query_device(struct usb_dev_handle *handle, int device_number);
int ambx_request_device_info(struct usb_dev_handle *handle, int device_number,
                             ambx_device_callback callback, void *user);
/* block_size: the bytes of block that were received; offsets beyond it read as absent. */
void ambx_parse_device_info(const unsigned char *block, int block_size, ambx_device_info *info);
int ambx_enumerate_devices(int index, ambx_device_callback callback, void *user);
int ambx_print_available_device(const ambx_device_info *info, void *user);

/* Further report commands. */
int ambx_put_word(unsigned char *dst, int16_t value);
int ambx_set_color_sequence(int index, int address, int16_t prefix, const uint32_t *colors,
                            int count);
int ambx_send_command(int index, int address, uint8_t value, uint8_t kind, uint8_t command);
int ambx_request(int index, int address, uint8_t command, const unsigned char *bytes,
                 uint8_t count);

#ifdef __cplusplus
}
#endif

#endif
