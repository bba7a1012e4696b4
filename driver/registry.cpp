// Finds supported controllers on the USB busses and keeps them in a fixed
// table of slots, addressed by the controller index.
#include "driver/ambx_internal.h"
#include "driver/messages.h"

#include <usb.h>

namespace {

using ambx::driver::say;

// Negative because 0 is a valid interface number; ambx_close and ambx_controller_status test for
// >= 0 to see whether an interface is claimed.
constexpr int no_number = -1;

// Whether the start handshake of each slot's last open got a reply. The table
// of slots keeps its own fields; this sits beside it.
bool handshake_answered[AMBX_MAX_CONTROLLERS] = {};

// Separate from reset_slot because ambx_close needs the numbers cleared while usb_dev stays, so
// that the slot can be opened again.
void reset_numbers(ambx_controller &slot)
{
    slot.interface_number = no_number;
    slot.configuration_value = no_number;
    slot.alternate_setting = no_number;
}

void reset_slot(ambx_controller &slot)
{
    slot.usb_dev = nullptr;
    slot.usb_handle = nullptr;
    reset_numbers(slot);
}

bool matches(const struct usb_device &dev, const ambx_supported_device &supported)
{
    return dev.descriptor.idVendor == supported.vendor_id &&
           dev.descriptor.idProduct == supported.product_id;
}

// libusb-0.1 leaves config NULL, or a zeroed config without interfaces, when
// it could not read the descriptors; such a record must never be followed.
const usb_config_descriptor *first_configuration(const struct usb_device &dev)
{
    if (dev.config == nullptr || dev.descriptor.bNumConfigurations == 0) return nullptr;
    return &dev.config[0];
}

// Looks no further than the first setting of the first interface. Null is not an error to
// ambx_configure, which then claims nothing and still succeeds.
const usb_interface_descriptor *first_altsetting(const usb_config_descriptor &config)
{
    if (config.bNumInterfaces == 0 || config.interface == nullptr) return nullptr;
    const usb_interface &interface = config.interface[0];
    if (interface.num_altsetting < 1 || interface.altsetting == nullptr) return nullptr;
    return &interface.altsetting[0];
}

} // namespace

extern "C" {

// Vendor and product id of each supported controller. The count below follows from the array's
// size, so a new row is picked up by the scan without further changes.
const ambx_supported_device ambx_supported_devices[] = {{0x0471, 0x083F}};
const int ambx_supported_device_count =
    sizeof(ambx_supported_devices) / sizeof(ambx_supported_devices[0]);

// Spelled out slot by slot because an entry left out would be zero-filled, and interface number 0
// reads as claimed. The rows must therefore keep up with AMBX_MAX_CONTROLLERS.
ambx_controller ambx_controllers[AMBX_MAX_CONTROLLERS] = {
#define AMBX_EMPTY_SLOT                                                                            \
    {                                                                                              \
        nullptr, nullptr, -1, -1, -1                                                               \
    }
    AMBX_EMPTY_SLOT, AMBX_EMPTY_SLOT, AMBX_EMPTY_SLOT, AMBX_EMPTY_SLOT,
    AMBX_EMPTY_SLOT, AMBX_EMPTY_SLOT, AMBX_EMPTY_SLOT, AMBX_EMPTY_SLOT,
    AMBX_EMPTY_SLOT, AMBX_EMPTY_SLOT, AMBX_EMPTY_SLOT, AMBX_EMPTY_SLOT,
    AMBX_EMPTY_SLOT, AMBX_EMPTY_SLOT, AMBX_EMPTY_SLOT, AMBX_EMPTY_SLOT,
#undef AMBX_EMPTY_SLOT
};
// Doubles as the index of the next free slot: slots fill from 0 without gaps, and closing a
// controller does not lower it.
int32_t ambx_registered_count = 0;

// Returns the number of matching controllers the scan met. Indices handed out by an earlier call
// may name a different controller afterwards.
int ambx_init(void)
{
    // A repeated call scans afresh, so the table always mirrors the busses.
    for (ambx_controller &slot : ambx_controllers) reset_slot(slot);
    for (bool &answered : handshake_answered) answered = false;
    ambx_registered_count = 0;

    // libusb-0.1 needs this order: devices are looked up on the busses found before, and
    // usb_get_busses returns the list these calls built.
    usb_init();
    usb_find_busses();
    usb_find_devices();
    return ambx_scan_busses(usb_get_busses(), ambx_found_controller, nullptr);
}

// Walks libusb's linked lists of busses and their devices. A callback result of 0 ends all three
// loops through go_on, yet the device it was called for still counts: a callback that stops at the
// second match gives 2.
int ambx_scan_busses(struct usb_bus *busses, ambx_scan_callback callback, void *user)
{
    int matched = 0;
    int go_on = 1;
    for (usb_bus *bus = busses; bus != nullptr && go_on; bus = bus->next) {
        for (struct usb_device *dev = bus->devices; dev != nullptr && go_on; dev = dev->next) {
            for (int i = 0; i < ambx_supported_device_count && go_on; ++i) {
                if (!matches(*dev, ambx_supported_devices[i])) continue;
                go_on = callback(dev, user);
                ++matched;
            }
        }
    }
    return matched;
}

// Scan callback that puts the device into the next free slot, unopened. The slot borrows the
// pointer from libusb's device list and does not own it.
int ambx_found_controller(struct usb_device *dev, void *)
{
    if (dev == nullptr || ambx_registered_count >= AMBX_MAX_CONTROLLERS) return 0;

    say("Found supported controller\n");
    for (int i = 0; i < dev->descriptor.bNumConfigurations; ++i) say("Configuration %d\n", i);

    ambx_controller &slot = ambx_controllers[ambx_registered_count];
    slot.usb_handle = nullptr;
    slot.usb_dev = dev;
    ++ambx_registered_count;
    // Returning 0 as the last slot fills ends the scan at once, so no further controller is
    // offered to a full table.
    return ambx_registered_count < AMBX_MAX_CONTROLLERS ? 1 : 0;
}

// The range test must come first, as the second test reads the table. Callers treat a negative
// result as the error to pass on.
int ambx_check_index(int index)
{
    if (index < 0 || index >= AMBX_MAX_CONTROLLERS) return AMBX_ERR_INDEX;
    if (ambx_controllers[index].usb_dev == nullptr) return AMBX_ERR_NOT_REGISTERED;
    return AMBX_OK;
}

// Needs a registered slot whose usb_handle is already open. The slot's numbers are written only
// after every USB call has succeeded, so a failure leaves them at no_number.
int ambx_configure(int index)
{
    ambx_controller &slot = ambx_controllers[index];
    const usb_config_descriptor *config = first_configuration(*slot.usb_dev);
    if (config == nullptr) return AMBX_ERR_SET_CONFIGURATION;

    const int configuration = config->bConfigurationValue;
    // The configuration goes first, since the interfaces to claim belong to the active one.
    if (usb_set_configuration(slot.usb_handle, configuration) < 0) {
        say("Error setting configuration %d\n", configuration);
        return AMBX_ERR_SET_CONFIGURATION;
    }

    const usb_interface_descriptor *altsetting = first_altsetting(*config);
    if (altsetting != nullptr) {
        const int interface = altsetting->bInterfaceNumber;
        const int alternate = altsetting->bAlternateSetting;
        say("Claiming interface %d\n", interface);
        if (usb_claim_interface(slot.usb_handle, interface) < 0) {
            say("Error claiming interface...\n");
            return AMBX_ERR_CLAIM;
        }
        // libusb-0.1 applies this to the interface claimed last, so it has to follow the claim.
        if (usb_set_altinterface(slot.usb_handle, alternate) < 0) {
            say("Error setting active alternate setting %d\n", alternate);
            // The slot has not recorded the interface yet, so ambx_close could not know to release
            // it.
            usb_release_interface(slot.usb_handle, interface);
            return AMBX_ERR_SET_CONFIGURATION;
        }
        slot.interface_number = interface;
        slot.alternate_setting = alternate;
    }
    slot.configuration_value = configuration;
    return AMBX_OK;
}

// A non-null usb_handle is what marks a slot as open. Any failure inside ambx_configure reaches
// the caller as AMBX_ERR_CONFIGURE; the finer code is dropped.
int ambx_open(int index)
{
    const int checked = ambx_check_index(index);
    if (checked < 0) return checked;

    ambx_controller &slot = ambx_controllers[index];
    if (slot.usb_handle != nullptr) return AMBX_ERR_ALREADY_OPEN;

    slot.usb_handle = usb_open(slot.usb_dev);
    if (slot.usb_handle == nullptr) return AMBX_ERR_USB_OPEN;

    if (ambx_configure(index) < 0) {
        usb_close(slot.usb_handle);
        // Without this the next attempt would be turned away as already open, with a handle that
        // is closed.
        slot.usb_handle = nullptr;
        return AMBX_ERR_CONFIGURE;
    }
    // Whatever the controller answers, the open stands: it still takes colours.
    handshake_answered[index] = ambx_start_handshake(slot.usb_handle) != 0;
    return AMBX_OK;
}

int ambx_close(int index)
{
    const int checked = ambx_check_index(index);
    if (checked < 0) return checked;

    ambx_controller &slot = ambx_controllers[index];
    if (slot.usb_handle == nullptr) return AMBX_ERR_NOT_OPEN;

    // The release needs a live handle, so it precedes usb_close; it is skipped when ambx_configure
    // found no interface to claim.
    if (slot.interface_number >= 0) usb_release_interface(slot.usb_handle, slot.interface_number);
    usb_close(slot.usb_handle);
    slot.usb_handle = nullptr;
    reset_numbers(slot);
    handshake_answered[index] = false;
    return AMBX_OK;
}

// Bit 1 stands for an open handle, bit 2 for a claimed interface: 0 is closed, 1 open without an
// interface, 3 open with one. Negative results are index errors.
int ambx_controller_status(int index)
{
    const int checked = ambx_check_index(index);
    if (checked < 0) return checked;

    const ambx_controller &slot = ambx_controllers[index];
    int status = 0;
    if (slot.usb_handle != nullptr) status |= 1;
    if (slot.interface_number >= 0) status |= 2;
    return status;
}

// Counts registered controllers, open or not; the valid indices run from 0 to one less.
int ambx_controller_count(void) { return ambx_registered_count; }

int ambx_handshake_answered(int index)
{
    const int checked = ambx_check_index(index);
    if (checked < 0) return checked;
    return ambx_controllers[index].usb_handle != nullptr && handshake_answered[index] ? 1 : 0;
}

} // extern "C"
