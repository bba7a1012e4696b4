/*
 * Answers libusb calls from static records and one shared handle, so no call allocates or
 * searches. usb_find_busses() links the records, which must happen before the bus is walked, since
 * until then its device list is null. The work is in usb_interrupt_write(), which counts the
 * write, logs it if a log is set, and may then run a hook.
 */
#include "testing/usb_stub/usb_stub.h"

#include <usb.h>

#include <cstring>

struct usb_dev_handle {
    struct usb_device *device;
};

namespace {

// The records libusb would own: one bus holding one amBX controller with one
// configuration, one interface and one alternate setting.
struct Records {
    usb_bus bus{};
    struct usb_device device {};
    usb_config_descriptor config{};
    usb_interface interface {
    };
    usb_interface_descriptor altsetting{};
};

Records records;
// Each open returns this same handle and close leaves it alone, so opening again after a close
// needs no reset.
usb_dev_handle handle{&records.device};

ambx_bench_log *report_log = nullptr;
uint64_t writes = 0;
uint64_t hook_at = 0;
void (*write_hook)() = nullptr;

// Assigns fixed values and links, so repeated bus searches give the same result.
void describe_controller()
{
    records.interface.altsetting = &records.altsetting;
    records.interface.num_altsetting = 1;
    records.config.bConfigurationValue = 1;
    records.config.bNumInterfaces = 1;
    records.config.interface = &records.interface;
    records.device.descriptor.idVendor = 0x0471;
    records.device.descriptor.idProduct = 0x083F;
    records.device.descriptor.bNumConfigurations = 1;
    records.device.config = &records.config;
    records.device.bus = &records.bus;
    records.bus.devices = &records.device;
}

} // namespace

namespace ambx::bench {

void stub_log_reports(ambx_bench_log *log) { report_log = log; }

uint64_t stub_writes() { return writes; }

// The count is a total since the process started, not from this call. A count of 0 never matches,
// as the first write already makes it 1, nor does a total already passed.
void stub_call_after_writes(uint64_t count, void (*hook)())
{
    hook_at = count;
    write_hook = hook;
}

} // namespace ambx::bench

extern "C" {

void usb_init(void) {}

int usb_find_busses(void)
{
    describe_controller();
    return 1;
}

int usb_find_devices(void) { return 1; }

struct usb_bus *usb_get_busses(void) { return &records.bus; }

usb_dev_handle *usb_open(struct usb_device *) { return &handle; }

int usb_close(usb_dev_handle *) { return 0; }

int usb_set_configuration(usb_dev_handle *, int) { return 0; }

int usb_claim_interface(usb_dev_handle *, int) { return 0; }

int usb_release_interface(usb_dev_handle *, int) { return 0; }

int usb_set_altinterface(usb_dev_handle *, int) { return 0; }

int usb_interrupt_write(usb_dev_handle *, int, const char *bytes, int size, int)
{
    ++writes;
    if (report_log != nullptr)
        ambx_bench_log_append(report_log, ambx_bench_now_ns(), bytes, static_cast<size_t>(size));
    // Runs after the count and the log are updated, so the hook sees this write in both. With a
    // count of 1000 it fires inside the 1000th write, before that write returns.
    if (writes == hook_at && write_hook != nullptr) write_hook();
    return size;
}

// Every read is an empty reply: the handshake and the queries go their way
// without anything the bench would have to model.
int usb_interrupt_read(usb_dev_handle *, int, char *bytes, int size, int)
{
    // Three zero bytes, or fewer when the caller's buffer is smaller.
    const int reply = size < 3 ? size : 3;
    memset(bytes, 0, static_cast<size_t>(reply));
    return reply;
}

} // extern "C"
