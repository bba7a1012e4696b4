# Cross-compiles for 32-bit little-endian MIPS Linux with Debian's
# mipsel-linux-gnu toolchain (g++-mipsel-linux-gnu); the built programs and
# tests run under qemu-user. scripts/cross-build-mipsel is the usual way in.

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR mips)
set(CMAKE_C_COMPILER mipsel-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER mipsel-linux-gnu-g++)

# Debian has no multiarch libusb-dev for mipsel, so its packages are unpacked
# into a folder of their own (scripts/cross-build-mipsel does that).
set(AMBX_MIPSEL_LIBUSB "" CACHE PATH "Folder holding the unpacked mipsel libusb-0.1 packages")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES AMBX_MIPSEL_LIBUSB)

set(CMAKE_FIND_ROOT_PATH /usr/mipsel-linux-gnu ${AMBX_MIPSEL_LIBUSB})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
# The cross compiler also looks into the host's /usr/include: libraries and
# headers come from the target's folders only, so nothing of the host's slips in.
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# No binfmt hook is assumed: ctest, test discovery and the tests that start
# built programs call qemu explicitly. A full path, because tests hand it to
# posix_spawn, which does not search PATH.
set(CMAKE_CROSSCOMPILING_EMULATOR
  /usr/bin/qemu-mipsel -L /usr/mipsel-linux-gnu
  -E LD_LIBRARY_PATH=${AMBX_MIPSEL_LIBUSB}/lib/mipsel-linux-gnu)
