#include "command_line.h"

namespace ambx::ctl
{

// Keep in step with the manual page ambxctl.1.
const char help_text[] =
    "Usage: ambxctl COMMAND [-c INDEX] [OPERAND...]\n"
    "Checks, scripts and debugs amBX light controllers through the ambx driver.\n"
    "\n"
    "Commands:\n"
    "  list                      list the registered controllers with index and status\n"
    "  set ADDRESS COLOUR        set the light at ADDRESS to COLOUR\n"
    "  off                       set light addresses 0 to 4 to black\n"
    "  identify                  light addresses 0 to 4 in white one after the other,\n"
    "                            one second each, naming each; then all off\n"
    "  sequence ADDRESS PREFIX [COLOUR...]\n"
    "                            send a colour sequence: the 16-bit PREFIX word, then\n"
    "                            up to 20 colours\n"
    "  command ADDRESS VALUE KIND CODE\n"
    "                            send the one-byte VALUE as a report of KIND with\n"
    "                            command CODE\n"
    "  request ADDRESS CODE [BYTE...]\n"
    "                            send up to 61 BYTEs with command CODE and wait for one\n"
    "                            reply; the reply itself is not shown\n"
    "\n"
    "Options:\n"
    "  -c INDEX    the controller to use, 0 to 15 (default 0); not with list\n"
    "  -h, --help  print this help and exit\n"
    "  --          everything after it is an operand\n"
    "\n"
    "Operands:\n"
    "  ADDRESS     light address 0 to 15 (the daemon drives 0 to 4)\n"
    "  COLOUR      RRGGBB or #RRGGBB in hexadecimal: FF8000, '#ff8000'\n"
    "  PREFIX      -32768 to 65535, sent as 16 bits, high byte first\n"
    "  VALUE, BYTE 0 to 255\n"
    "  KIND, CODE  0 to 15: the low half of the header byte, of the address byte\n"
    "Numbers are decimal, or hexadecimal after 0x: 127, 0x7F, -2.\n"
    "\n"
    "Every command but list opens the controller (the driver prints what it finds,\n"
    "claims and hears on the way, on standard output) and closes it at the end.\n"
    "A controller that ambxd holds open cannot be opened a second time.\n"
    "\n"
    "Exit status: 0 done; 1 the driver failed, with a message on standard error that\n"
    "names its result code; 2 a bad command line, with a message naming the argument.\n"
    "libusb reads USB_DEVFS_PATH (where to look for devices) and USB_DEBUG.\n";

} // namespace ambx::ctl
