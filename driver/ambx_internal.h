/* The driver's process state and the steps its public entries are built from,
 * for the driver's own sources and for tests that look behind the public
 * interface. A program that only uses the driver includes "driver/ambx.h". */
#ifndef AMBX_INTERNAL_H
#define AMBX_INTERNAL_H

#include "driver/ambx.h"

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

struct usb_bus;
struct usb_device;
struct usb_dev_handle;

#define AMBX_OUT_ENDPOINT 0x02
#define AMBX_IN_ENDPOINT 0x81
#define AMBX_TIMEOUT_MS 200

/* Controller registry. */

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

/* Slots 0 to ambx_registered_count - 1 are filled, in the order of the scan. */
extern ambx_controller ambx_controllers[AMBX_MAX_CONTROLLERS];
extern int32_t ambx_registered_count;

/* Non-zero continues a scan, zero stops it. */
typedef int (*ambx_scan_callback)(struct usb_device *dev, void *user);

/* 0 for a valid index of a registered controller, else -1 or -2. */
int ambx_check_index(int index);
/* On a slot that holds an open handle: 0, -5 or -6. */
int ambx_configure(int index);
/* Hands every supported device to the callback until it answers 0: the number
 * handed over, the last one included. */
int ambx_scan_busses(struct usb_bus *busses, ambx_scan_callback callback, void *user);
/* Registers the device in the next slot: 1 to go on, 0 once the table is full
 * or for a NULL device. */
int ambx_found_controller(struct usb_device *dev, void *user);

/* Report framing. */

/* One counter for the process, for every controller and every report. */
extern uint8_t sequence_counter;

/* The sequence number above the kind; advances the counter. */
uint8_t ambx_next_header(uint8_t kind);
/* Red, green, blue: 3, the bytes written. */
int ambx_put_color(unsigned char *dst, uint32_t color);
/* High byte first: 2, the bytes written. */
int ambx_put_word(unsigned char *dst, int16_t value);
/* Writes the request, then reads one reply of at most *reply_length bytes:
 * 1 with *reply_length set to the bytes received, 0 when the write was short
 * or the read failed. */
int ambx_transact(struct usb_dev_handle *handle, const unsigned char *request, int request_length,
                  unsigned char *reply, int *reply_length);

/* Handshake and device queries on an open handle. */

/* The device count query's buffer, for the whole process. */
extern unsigned char device_count_buffer[AMBX_REPLY_CAPACITY];

/* The start handshake: always 0, whatever the controller answers. */
int ambx_start_transactions(struct usb_dev_handle *handle);
/* The same handshake: 1 when either of its exchanges got a reply, else 0. */
int ambx_start_handshake(struct usb_dev_handle *handle);
/* The device count, asking at most twice; 0 when none could be read. */
int ambx_query_device_count(struct usb_dev_handle *handle);
/* 1 when the device query's exchange worked, 0 when not; the reply is dropped. */
int ambx_query_device(struct usb_dev_handle *handle, int device_number);
/* 1 when the first part of the block got no reply; else the callback's result. */
int ambx_request_device_info(struct usb_dev_handle *handle, int device_number,
                             ambx_device_callback callback, void *user);
/* block_size: the bytes of block that were received; offsets beyond it read as
 * absent. Sets the known codes in *info and prints what the block says. */
void ambx_parse_device_info(const unsigned char *block, int block_size, ambx_device_info *info);

#ifdef __cplusplus
}
#endif

#endif
