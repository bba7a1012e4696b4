/*
 * Turns a result code into a fixed string that the caller must not free. Codes without their own
 * case are judged by sign: -5, if not listed, reads as a USB error, while a positive byte count
 * reads as success.
 */
#include "driver/ambx.h"

extern "C" const char *ambx_strerror(int code)
{
    switch (code) {
    case AMBX_OK: return "success";
    case AMBX_ERR_INDEX: return "controller index outside 0 to 15";
    case AMBX_ERR_NOT_REGISTERED: return "no controller registered";
    case AMBX_ERR_ALREADY_OPEN: return "controller already open";
    case AMBX_ERR_USB_OPEN: return "USB device could not be opened";
    case AMBX_ERR_SET_CONFIGURATION: return "configuration or alternate setting refused";
    case AMBX_ERR_CLAIM: return "interface claim refused";
    case AMBX_ERR_NOT_OPEN: return "controller not open";
    case AMBX_ERR_CONFIGURE: return "controller could not be configured";
    case AMBX_ERR_TOO_LONG: return "payload too long for one report";
    default: return code < 0 ? "USB error" : "success";
    }
}
