#include "tools/ambx-virtual/virtual_bus.h"

#include "tools/ambx-virtual/descriptors.h"

#include <cstdio>

namespace {

bool report(GError *error)
{
    fprintf(stderr, "ambx-virtual: %s\n", error->message);
    g_error_free(error);
    return false;
}

// Appended rather than "f" + std::to_string(i): g++ 12 at -O3 (Release) warns
// falsely of overlapping copies there (-Wrestrict), and the build fails.
std::string device_name(char kind, int number)
{
    std::string name(1, kind);
    name += std::to_string(number);
    return name;
}

} // namespace

VirtualBus::~VirtualBus()
{
    // The testbed goes first: it stops forwarding to the devices' handlers.
    if (testbed_ != nullptr) g_object_unref(testbed_);
    devices_.clear();
}

bool VirtualBus::create(const Options &options, TransferLog *log)
{
    testbed_ = umockdev_testbed_new();
    gchar *root = umockdev_testbed_get_root_dir(testbed_);
    root_dir_ = root;
    g_free(root);

    // The root hub is always there: it makes the testbed's /dev/bus/usb exist,
    // so libusb never looks through to the machine's own.
    GError *error = nullptr;
    if (!umockdev_testbed_add_from_string(testbed_, root_hub_record().c_str(), &error))
        return report(error);
    int address = 2;
    for (int i = 0; i < options.foreign_devices; ++i)
        if (!add(address++, device_name('f', i), false, options, log)) return false;
    for (int i = 0; i < options.controllers; ++i)
        if (!add(address++, device_name('c', i), true, options, log)) return false;
    return true;
}

bool VirtualBus::add(int address, const std::string &name, bool controller, const Options &options,
                     TransferLog *log)
{
    GError *error = nullptr;
    const std::string record = device_record(address, controller ? controller_id : foreign_id);
    if (!umockdev_testbed_add_from_string(testbed_, record.c_str(), &error)) return report(error);

    Device &device = devices_.emplace_back(
        Device{name, controller, std::make_unique<ambx::ControllerModel>(), nullptr});
    device.model->keep_events = false;
    if (controller) device.model->faults = options.faults;
    if (log != nullptr)
        device.model->on_event = [log, name](const ambx::UsbEvent &event) {
            log->write(name, event);
        };
    const std::string node = node_path(address);
    device.usbfs = std::make_unique<UsbfsDevice>(*device.model, address, root_dir_ + node);
    if (!umockdev_testbed_attach_ioctl(testbed_, node.c_str(), device.usbfs->handler(), &error))
        return report(error);
    return true;
}

std::vector<const ambx::ControllerModel *> VirtualBus::controllers() const
{
    std::vector<const ambx::ControllerModel *> found;
    for (const Device &device : devices_)
        if (device.controller) found.push_back(device.model.get());
    return found;
}

bool VirtualBus::wait_until_closed(std::chrono::milliseconds bound)
{
    const auto deadline = std::chrono::steady_clock::now() + bound;
    for (Device &device : devices_) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (!device.usbfs->wait_until_closed(std::max(left, std::chrono::milliseconds{0})))
            return false;
    }
    return true;
}
