#include "tools/ambx-virtual/virtual_bus.h"

#include "tools/ambx-virtual/descriptors.h"

#include <algorithm>
#include <cstdio>

namespace ambx::virt {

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
    options_ = &options;
    log_ = log;
    testbed_ = umockdev_testbed_new();
    gchar *root = umockdev_testbed_get_root_dir(testbed_);
    root_dir_ = root;
    g_free(root);

    // The root hub is always there: it makes the testbed's /dev/bus/usb exist,
    // so libusb never looks through to the machine's own.
    GError *error = nullptr;
    if (!umockdev_testbed_add_from_string(testbed_, root_hub_record().c_str(), &error))
        return report(error);
    for (int i = 0; i < options.foreign_devices; ++i)
        if (!add(device_name('f', i), false, {})) return false;
    for (int i = 0; i < options.controllers; ++i)
        if (!add(device_name('c', i), true, options.faults)) return false;
    return true;
}

bool VirtualBus::add(const std::string &name, bool controller, const ambx::ControllerFaults &faults)
{
    const int address = next_address_++;
    GError *error = nullptr;
    const std::string record = device_record(address, controller ? controller_id : foreign_id);
    if (!umockdev_testbed_add_from_string(testbed_, record.c_str(), &error)) return report(error);

    Device &device = devices_.emplace_back(
        Device{name, controller, std::make_unique<ambx::ControllerModel>(), nullptr});
    device.model->keep_events = false;
    device.model->faults = faults;
    if (log_ != nullptr)
        device.model->on_event = [log = log_, name](const ambx::UsbEvent &event) {
            log->write(name, event);
        };
    std::function<void()> on_unplugged;
    if (controller && options_->replug_after_ms >= 0)
        on_unplugged = [this, name] { plug_in_again_later(name); };
    const std::string node = node_path(address);
    device.usbfs = std::make_unique<UsbfsDevice>(*device.model, address, root_dir_ + node,
                                                 std::move(on_unplugged));
    if (!umockdev_testbed_attach_ioctl(testbed_, node.c_str(), device.usbfs->handler(), &error))
        return report(error);
    return true;
}

// Called on umockdev's thread; the testbed changes on the main loop's. The
// controller comes back as the kernel shows a device plugged in again: at the
// next free address, with its lights dark, and keeping its name in the log.
// It comes back once: its unplug fault does not come with it.
void VirtualBus::plug_in_again_later(const std::string &name)
{
    struct Replug {
        VirtualBus *bus;
        std::string name;
    };
    g_timeout_add_full(
        G_PRIORITY_DEFAULT, static_cast<guint>(options_->replug_after_ms),
        [](gpointer data) -> gboolean {
            const Replug &replug = *static_cast<Replug *>(data);
            ambx::ControllerFaults faults = replug.bus->options_->faults;
            faults.unplug_after_reports = -1;
            replug.bus->add(replug.name, true, faults);
            return G_SOURCE_REMOVE;
        },
        new Replug{this, name}, [](gpointer data) { delete static_cast<Replug *>(data); });
}

std::vector<const ambx::ControllerModel *> VirtualBus::controllers() const
{
    std::vector<const ambx::ControllerModel *> found;
    std::vector<std::string> names;
    for (const Device &device : devices_) {
        if (!device.controller) continue;
        const auto same = std::find(names.begin(), names.end(), device.name);
        if (same != names.end()) {
            found[static_cast<size_t>(same - names.begin())] = device.model.get();
            continue;
        }
        names.push_back(device.name);
        found.push_back(device.model.get());
    }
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

} // namespace ambx::virt
