/* The driver's headers must serve C programs as they are: this file only has
 * to compile, as strict C11, with the project's warnings. */
#include "driver/ambx.h"
#include "driver/ambx_internal.h"

#include <stddef.h>

int ambx_header_from_c(void);

int ambx_header_from_c(void)
{
    ambx_device_info info = {0, 0, 0};
    ambx_device_details details;
    const int read = ambx_read_device_info(0, 0, &details);
    struct usb_dev_handle *handle = ambx_controllers[0].usb_handle;
    (void)handle;
    return read + ambx_print_available_device(&info, NULL) +
           (ambx_strerror(AMBX_ERR_TOO_LONG) != NULL) +
           AMBX_SEQUENCE_REPORT_LENGTH(AMBX_MAX_SEQUENCE_COLORS);
}
