/*
 * Writes the text records from which umockdev makes an emulated root hub and devices on bus 1.
 * Each record joins a sysfs path, a device node whose content is the USB descriptors in hex, and
 * the properties. Both public record functions build the descriptor bytes first and pass them to
 * record().
 */
#include "tools/ambx-virtual/descriptors.h"

#include <cstdio>
#include <initializer_list>
#include <vector>

namespace ambx::virt {

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint8_t class_per_interface = 0x00;
constexpr uint8_t class_hub = 0x09;
constexpr uint8_t class_vendor = 0xFF;
constexpr uint8_t transfer_interrupt = 0x03;
constexpr uint16_t packet_size = 64;

void put16(Bytes &bytes, uint16_t value)
{
    // USB descriptors hold the low byte first: 0x1D6B is stored as 6B 1D.
    bytes.push_back(static_cast<uint8_t>(value));
    bytes.push_back(static_cast<uint8_t>(value >> 8));
}

// One configuration (value 1) with one interface (0, alternate setting 0)
// holding interrupt endpoints of 64-byte packets.
Bytes descriptors(UsbId id, uint8_t device_class, uint8_t interface_class,
                  std::initializer_list<uint8_t> endpoints)
{
    // Each descriptor starts with its own length, here 18, so adding or removing a field means
    // changing that number too.
    Bytes b{18, 0x01};
    put16(b, 0x0200);
    b.insert(b.end(), {device_class, 0, 0, 64});
    put16(b, id.vendor);
    put16(b, id.product);
    put16(b, 0x0100);
    b.insert(b.end(), {0, 0, 0, 1});

    b.insert(b.end(), {9, 0x02});
    // The total covers the configuration, the interface and all endpoints: three endpoints give 9
    // + 9 + 21 = 39 bytes, the hub's single one 25.
    put16(b, static_cast<uint16_t>(9 + 9 + 7 * endpoints.size()));
    b.insert(b.end(), {1, 1, 0, 0x80, 50});
    b.insert(b.end(),
             {9, 0x04, 0, 0, static_cast<uint8_t>(endpoints.size()), interface_class, 0, 0, 0});
    for (uint8_t endpoint : endpoints) {
        b.insert(b.end(), {7, 0x05, endpoint, transfer_interrupt});
        put16(b, packet_size);
        b.push_back(1);
    }
    return b;
}

std::string record(const std::string &sys_path, int address, UsbId id, const Bytes &content)
{
    // umockdev reads the node content as upper-case hex only.
    std::string hex;
    for (uint8_t byte : content) {
        char pair[3];
        snprintf(pair, sizeof pair, "%02X", byte);
        hex += pair;
    }
    char ids[96];
    snprintf(ids, sizeof ids, "A: idVendor=%04x\nA: idProduct=%04x\nE: DEVNUM=%03d\n", id.vendor,
             id.product, address);
    // substr(5) cuts off "/dev/", leaving a name such as bus/usb/001/002. The empty line at the
    // end closes the record, so records can be joined as they are.
    return "P: " + sys_path + "\nN: " + node_path(address).substr(5) + "=" + hex +
           "\nE: SUBSYSTEM=usb\nE: DEVTYPE=usb_device\nE: BUSNUM=001\n" + ids + "\n";
}

} // namespace

std::string node_path(int address)
{
    char path[32];
    snprintf(path, sizeof path, "/dev/bus/usb/001/%03d", address);
    return path;
}

std::string root_hub_record()
{
    const UsbId linux_root_hub{0x1D6B, 0x0002};
    return record("/devices/virtual/usb1", 1, linux_root_hub,
                  descriptors(linux_root_hub, class_hub, class_hub, {0x81}));
}

std::string device_record(int address, UsbId id)
{
    // The top bit of an endpoint address marks input to the host: 0x81 and 0x83 are read, 0x02 is
    // written.
    const Bytes content = descriptors(id, class_per_interface, class_vendor, {0x81, 0x02, 0x83});
    // Address 1 is the root hub's, so devices start at 2, and address 2 sits on port 1 as 1-1.
    return record("/devices/virtual/usb1/1-" + std::to_string(address - 1), address, id, content);
}

} // namespace ambx::virt
