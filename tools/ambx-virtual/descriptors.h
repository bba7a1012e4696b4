// The devices on the emulated bus as libusb-0.1 finds them: it reads a usbfs
// node and expects the device descriptor followed by every full configuration
// descriptor, so that is what each node file holds.
#pragma once

#include <cstdint>
#include <string>

namespace ambx::virt {

struct UsbId {
    uint16_t vendor;
    uint16_t product;
};

constexpr UsbId controller_id{0x0471, 0x083F};
// Same vendor, another product: only the product id tells it from a controller.
constexpr UsbId foreign_id{0x0471, 0x0840};

// A umockdev device record for bus 1: the usbfs node with its descriptors, and
// the sysfs entry umockdev wants beside it. Address 1 is the root hub.
std::string root_hub_record();
std::string device_record(int address, UsbId id);

std::string node_path(int address); // /dev/bus/usb/001/NNN

} // namespace ambx::virt
