// The libusb-0.1 functions the driver calls, answered by controller models
// instead of the USB stack. Unit tests link this in place of libusb.
#pragma once

#include "controller_model/controller_model.h"

#include <cstdint>
#include <vector>

namespace ambx::usb_double {

// How much of its descriptors libusb managed to read for a device.
enum class Descriptors { complete, no_configuration, no_interface };

struct Device {
    ControllerModel *controller = nullptr; // answers the calls; may be null for a foreign device
    uint16_t vendor = 0x0471;
    uint16_t product = 0x083F;
    uint8_t configurations = 1;
    Descriptors descriptors = Descriptors::complete;
};

// The devices the next usb_find_devices() finds, all on one bus, in order.
void plug(std::vector<Device> devices);

} // namespace ambx::usb_double
