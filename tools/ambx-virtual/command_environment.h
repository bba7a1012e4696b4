// The command's environment: the one ambx-virtual was started with, changed
// only where it puts the command's libusb on the emulated bus.
#pragma once

#include <string>
#include <vector>

namespace ambx::virt {

// A copy of the process environment, taken before ambx-virtual changes its own.
std::vector<std::string> current_environment();

// umockdev's preload library goes first; UMOCKDEV_DIR names the testbed; an
// AddressSanitizer runtime is told not to insist on being loaded first; and
// USB_DEVFS_PATH goes, as libusb would follow it past the testbed.
std::vector<std::string> emulation_environment(std::vector<std::string> environment,
                                               const std::string &testbed_dir);

} // namespace ambx::virt
