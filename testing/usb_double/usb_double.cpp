/*
 * Answers libusb calls from a list of plugged devices. plug() stores the list, usb_find_devices()
 * turns it into linked libusb records, and usb_open() maps a record back to its controller model,
 * to which the handle then forwards each transfer and setting. The handle adds one piece of state,
 * the claimed interface, because the refusals that depend on a claim are decided here and not in
 * the model. Find must run before the bus is read or a device opened.
 */
#include "testing/usb_double/usb_double.h"

#include <usb.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <memory>

struct usb_dev_handle {
    ambx::ControllerModel *controller;
    // -1 while nothing is claimed; the claim checks below test its sign.
    int claimed_interface;
};

namespace ambx::usb_double {
namespace {

// The records libusb would own: a bus with its devices and their descriptors.
struct Records {
    usb_bus bus{};
    // The libusb structs point at one another, so they live in deques: adding at the end of a
    // deque leaves the addresses of earlier elements valid, where a growing vector would move
    // them.
    std::deque<struct usb_device> devices;
    std::deque<std::vector<usb_config_descriptor>> configs; // one array per device
    std::deque<usb_interface> interfaces;
    std::deque<usb_interface_descriptor> altsettings;
    std::vector<ControllerModel *> controllers; // parallel to devices
};

std::vector<Device> plugged;
// Replaced by each usb_find_devices(), so device pointers from an earlier search are dead after
// the next one. Calling plug() alone leaves it as it was.
std::unique_ptr<Records> found;

// Builds the configuration array of one device and returns its first element, or null when there
// is none to show. Two configurations get the values 1 and 2, each with its own interface and
// single alternate setting.
usb_config_descriptor *describe_configurations(Records &records, const Device &plugged_device)
{
    if (plugged_device.descriptors == Descriptors::no_configuration) return nullptr;
    std::vector<usb_config_descriptor> &configs =
        records.configs.emplace_back(plugged_device.configurations);
    for (int i = 0; i < plugged_device.configurations; ++i) {
        usb_config_descriptor &config = configs[static_cast<size_t>(i)];
        config.bConfigurationValue = static_cast<uint8_t>(i + 1);
        // The configuration stays zeroed apart from its value: no interfaces and a null interface
        // pointer.
        if (plugged_device.descriptors == Descriptors::no_interface) continue;
        usb_interface_descriptor &alt = records.altsettings.emplace_back();
        alt.bNumEndpoints = 3;
        usb_interface &interface = records.interfaces.emplace_back();
        interface.altsetting = &alt;
        interface.num_altsetting = 1;
        config.bNumInterfaces = 1;
        config.interface = &interface;
    }
    return configs.empty() ? nullptr : configs.data();
}

void build_records()
{
    found = std::make_unique<Records>();
    struct usb_device *previous = nullptr;
    for (const Device &plugged_device : plugged) {
        struct usb_device &dev = found->devices.emplace_back();
        dev.bus = &found->bus;
        dev.descriptor.idVendor = plugged_device.vendor;
        dev.descriptor.idProduct = plugged_device.product;
        dev.descriptor.bNumConfigurations =
            plugged_device.descriptors == Descriptors::no_configuration
                ? 0
                : plugged_device.configurations;
        dev.config = describe_configurations(*found, plugged_device);
        // Links the devices both ways in plug order; the first one becomes the head of the bus's
        // list.
        dev.prev = previous;
        if (previous != nullptr)
            previous->next = &dev;
        else
            found->bus.devices = &dev;
        previous = &dev;
        found->controllers.push_back(plugged_device.controller);
    }
}

// Finds the device by address, not by vendor and product, so two identical controllers stay
// distinct. Null comes back for an unknown record and for a device plugged without a controller.
ControllerModel *controller_of(const struct usb_device *dev)
{
    for (size_t i = 0; i < found->devices.size(); ++i)
        if (&found->devices[i] == dev) return found->controllers[i];
    return nullptr;
}

} // namespace

void plug(std::vector<Device> devices) { plugged = std::move(devices); }

} // namespace ambx::usb_double

using namespace ambx::usb_double;

extern "C" {

void usb_init(void) {}
int usb_find_busses(void) { return 1; }

int usb_find_devices(void)
{
    build_records();
    return static_cast<int>(found->devices.size());
}

struct usb_bus *usb_get_busses(void) { return found ? &found->bus : nullptr; }

usb_dev_handle *usb_open(struct usb_device *dev)
{
    ambx::ControllerModel *controller = controller_of(dev);
    // A refusal by the model becomes a null handle, and no handle is allocated for it.
    if (controller == nullptr || controller->open() < 0) return nullptr;
    return new usb_dev_handle{controller, -1};
}

int usb_close(usb_dev_handle *handle)
{
    const int result = handle->controller->close();
    // The handle is gone even when the model reports a failed close, so the caller must not use it
    // again.
    delete handle;
    return result;
}

int usb_set_configuration(usb_dev_handle *handle, int configuration)
{
    // The kernel refuses a new configuration while an interface is claimed.
    if (handle->claimed_interface >= 0) return -EBUSY;
    return handle->controller->set_configuration(configuration);
}

int usb_claim_interface(usb_dev_handle *handle, int interface)
{
    const int result = handle->controller->claim_interface(interface);
    // Recorded only on success: a refused claim must not make the later configuration and
    // alternate-setting checks behave as if it had worked.
    if (result == 0) handle->claimed_interface = interface;
    return result;
}

int usb_release_interface(usb_dev_handle *handle, int interface)
{
    const int result = handle->controller->release_interface(interface);
    if (result == 0) handle->claimed_interface = -1;
    return result;
}

int usb_set_altinterface(usb_dev_handle *handle, int alternate)
{
    // libusb itself refuses an alternate setting before a claim.
    if (handle->claimed_interface < 0) return -EINVAL;
    return handle->controller->set_altinterface(alternate);
}

int usb_interrupt_write(usb_dev_handle *handle, int ep, const char *bytes, int size, int timeout)
{
    return handle->controller->interrupt_write(ep, reinterpret_cast<const uint8_t *>(bytes), size,
                                               timeout);
}

int usb_interrupt_read(usb_dev_handle *handle, int ep, char *bytes, int size, int timeout)
{
    const ambx::ReadOutcome outcome = handle->controller->interrupt_read(ep, size, timeout);
    // An error or an empty read leaves the caller's buffer untouched.
    if (outcome.status > 0) std::memcpy(bytes, outcome.bytes.data(), outcome.bytes.size());
    return outcome.status;
}

} // extern "C"
