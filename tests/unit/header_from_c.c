/* The public header must serve C programs as they are: this file only has
 * to compile, as strict C11, with the project's warnings. */
#include "driver/ambx.h"

#include <usb.h>

int ambx_header_from_c(void);

int ambx_header_from_c(void)
{
    ambx_device_info info = {0, 0, 0};
    usb_dev_handle *handle = ambx_controllers[0].usb_handle;
    (void)handle;
    return ambx_print_available_device(&info, NULL) + (ambx_strerror(AMBX_ERR_TOO_LONG) != NULL);
}
