include(GNUInstallDirs)
# Project-wide helpers.

# Older boxes lack the C library version the toolchain links against, or use
# another C library altogether: a static build carries what it needs.
option(AMBX_STATIC "Link every program statically" OFF)
if(AMBX_STATIC)
  set(CMAKE_FIND_LIBRARY_SUFFIXES .a)
  add_link_options(-static)
endif()

# The system's libusb-0.1, linked by every production binary.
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
