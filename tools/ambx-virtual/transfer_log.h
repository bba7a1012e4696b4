// The transfer log: one line per USB call that reached an emulated device,
// written as it happens, for people and for tests alike. Fields are separated
// by one blank; the first three stand at fixed places, the rest are NAME=VALUE:
//
//   TIME DEVICE CALL [ep=0xEE len=N] [timeout=MS] [value=N] result=R [bytes=HEX]
//
//   TIME     seconds since ambx-virtual started, six decimals
//   DEVICE   c0, c1, ... for the controllers, f0, f1, ... for the foreign
//            devices, each in the order of their bus addresses. libusb lists
//            devices in directory order, so the driver's indices may differ.
//   CALL     open, close, set_configuration, claim_interface, release_interface,
//            set_altinterface, interrupt_write, interrupt_read
//   ep, len  transfers: endpoint, bytes offered (write) or buffer size (read)
//   timeout  a read nobody answered: milliseconds it stayed pending until libusb
//            discarded it; usbfs shows no time-out anywhere else
//   value    configuration, interface or alternate setting
//   result   byte count or 0; a negative errno on failure (-110: timed out)
//   bytes    transfers: the bytes written or received, two hex digits each
//
// Opens and closes are those of the device node: libusb also opens each node
// twice while it scans the bus.
#pragma once

#include "controller_model/controller_model.h"

#include <chrono>
#include <cstdio>
#include <string>

namespace ambx::virt {

class TransferLog {
  public:
    TransferLog(FILE *file, std::chrono::steady_clock::time_point start);
    ~TransferLog();
    TransferLog(const TransferLog &) = delete;
    TransferLog &operator=(const TransferLog &) = delete;

    // Called from umockdev's worker thread; one stdio call per line keeps
    // lines whole.
    void write(const std::string &device, const ambx::UsbEvent &event);

  private:
    FILE *file_;
    std::chrono::steady_clock::time_point start_;
};

} // namespace ambx::virt
