// The emulated USB bus: a umockdev testbed with a root hub, then the foreign
// devices, then the controllers, each device answered by a model of its own.
#pragma once

#include "controller_model/controller_model.h"
#include "tools/ambx-virtual/options.h"
#include "tools/ambx-virtual/transfer_log.h"
#include "tools/ambx-virtual/usbfs_device.h"

#include <umockdev.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace ambx::virt {

class VirtualBus {
  public:
    VirtualBus() = default;
    ~VirtualBus();
    VirtualBus(const VirtualBus &) = delete;
    VirtualBus &operator=(const VirtualBus &) = delete;

    // Prints why on standard error when umockdev cannot set the bus up.
    // `options` and `log` must outlive the bus.
    bool create(const Options &options, TransferLog *log);

    // Where the testbed lives; a program finds the bus through UMOCKDEV_DIR.
    const std::string &root_dir() const { return root_dir_; }
    // The controllers plugged in now: a replugged one in the place of its
    // unplugged self.
    std::vector<const ambx::ControllerModel *> controllers() const;

    // Waits at most `bound` until every node of the bus is closed.
    bool wait_until_closed(std::chrono::milliseconds bound);

  private:
    struct Device {
        std::string name;
        bool controller;
        std::unique_ptr<ambx::ControllerModel> model;
        std::unique_ptr<UsbfsDevice> usbfs;
    };
    bool add(const std::string &name, bool controller, const ambx::ControllerFaults &faults);
    void plug_in_again_later(const std::string &name);

    const Options *options_ = nullptr;
    TransferLog *log_ = nullptr;
    int next_address_ = 2; // the root hub has 1
    UMockdevTestbed *testbed_ = nullptr;
    std::string root_dir_;
    std::vector<Device> devices_;
};

} // namespace ambx::virt
