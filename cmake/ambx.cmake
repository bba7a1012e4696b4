include(GNUInstallDirs)
# Project-wide helpers.

# The system's libusb-0.1, linked dynamically by every production binary.
find_path(LIBUSB_INCLUDE_DIR usb.h REQUIRED)
find_library(LIBUSB_LIBRARY NAMES usb REQUIRED)
add_library(libusb::libusb UNKNOWN IMPORTED)
set_target_properties(libusb::libusb PROPERTIES
  IMPORTED_LOCATION "${LIBUSB_LIBRARY}"
  INTERFACE_INCLUDE_DIRECTORIES "${LIBUSB_INCLUDE_DIR}")

# Code that ships in the daemon: no exceptions, no RTTI.
function(ambx_production_code target)
  target_compile_options(${target} PRIVATE -fno-exceptions -fno-rtti)
endfunction()
