/* The floor of the daemon's memory: a program that links libusb-0.1, starts
 * it and idles until a signal ends it. */
#include <usb.h>
#include <unistd.h>

int main(void)
{
    usb_init();
    pause();
    return 0;
}
