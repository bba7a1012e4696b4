// libusb_chat: talks to the first amBX controller on the bus through the real
// libusb-0.1, one step per argument, one line of output per step. Tests run it
// under ambx-virtual to see the emulated controller the way libusb sees it.
//   w:HEX       interrupt write of HEX to endpoint 0x02  -> "w RESULT"
//   r:EP:SIZE   interrupt read of SIZE bytes from endpoint EP (hex) -> "r RESULT HEX"
// Every transfer has the driver's time-out of 200 ms.
#include <usb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr int timeout_ms = 200;

struct usb_device *first_controller()
{
    usb_init();
    usb_find_busses();
    usb_find_devices();
    for (usb_bus *bus = usb_get_busses(); bus != nullptr; bus = bus->next)
        for (struct usb_device *dev = bus->devices; dev != nullptr; dev = dev->next)
            if (dev->descriptor.idVendor == 0x0471 && dev->descriptor.idProduct == 0x083F)
                return dev;
    return nullptr;
}

void write_step(usb_dev_handle *handle, const char *hex)
{
    std::string bytes;
    for (size_t i = 0; hex[i] != '\0' && hex[i + 1] != '\0'; i += 2)
        bytes += static_cast<char>(std::stoi(std::string(hex + i, 2), nullptr, 16));
    printf("w %d\n", usb_interrupt_write(handle, 0x02, bytes.data(), static_cast<int>(bytes.size()),
                                         timeout_ms));
}

void read_step(usb_dev_handle *handle, const char *step)
{
    char *size_text = nullptr;
    const int endpoint = static_cast<int>(strtol(step, &size_text, 16));
    char buffer[256] = {};
    const int size = std::min(atoi(size_text + 1), static_cast<int>(sizeof buffer));
    const int result = usb_interrupt_read(handle, endpoint, buffer, size, timeout_ms);
    printf("r %d ", result);
    for (int i = 0; i < result; ++i) printf("%02x", static_cast<unsigned char>(buffer[i]));
    printf("\n");
}

} // namespace

int main(int argc, char **argv)
{
    struct usb_device *dev = first_controller();
    usb_dev_handle *handle = dev != nullptr ? usb_open(dev) : nullptr;
    if (handle == nullptr || usb_set_configuration(handle, 1) < 0 ||
        usb_claim_interface(handle, 0) < 0) {
        puts("no controller");
        return 1;
    }
    for (int i = 1; i < argc; ++i) {
        if (strncmp(argv[i], "w:", 2) == 0) write_step(handle, argv[i] + 2);
        if (strncmp(argv[i], "r:", 2) == 0) read_step(handle, argv[i] + 2);
    }
    usb_release_interface(handle, 0);
    usb_close(handle);
    return 0;
}
