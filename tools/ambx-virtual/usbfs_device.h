// One USB device as usbfs shows it to libusb-0.1: the ioctls on its node,
// answered by a controller model. umockdev forwards them from the command's
// process and runs this handler on its one worker thread, which serves every
// device, so no answer may ever block it: a read nobody answers stays pending
// until libusb discards it at the end of its time-out, exactly as in the kernel.
#pragma once

#include "controller_model/controller_model.h"

#include <umockdev.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>

namespace ambx::virt {

class UsbfsDevice {
  public:
    // `node_file`: the node inside the testbed, removed when the model says the
    // device is unplugged; then `on_unplugged` runs, on umockdev's thread.
    UsbfsDevice(ambx::ControllerModel &model, int address, std::string node_file,
                std::function<void()> on_unplugged = {});
    ~UsbfsDevice();
    UsbfsDevice(const UsbfsDevice &) = delete;
    UsbfsDevice &operator=(const UsbfsDevice &) = delete;

    UMockdevIoctlBase *handler() const { return handler_; }

    // Waits at most `bound` until every open of the node has been closed, so
    // the closes of a command that has ended are seen before the bus goes.
    bool wait_until_closed(std::chrono::milliseconds bound);

  private:
    struct Urb;
    struct Client;

    static void on_connect(UMockdevIoctlBase *, UMockdevIoctlClient *client, gpointer self);
    static gboolean on_ioctl(UMockdevIoctlBase *, UMockdevIoctlClient *client, gpointer self);

    void connect_info(UMockdevIoctlClient *client);
    void submit(UMockdevIoctlClient *client, Client &state);
    void submit_write(UMockdevIoctlClient *client, Client &state, Urb urb);
    void submit_read(UMockdevIoctlClient *client, Client &state, Urb urb);
    void reap(UMockdevIoctlClient *client, Client &state);
    void discard(UMockdevIoctlClient *client, Client &state);
    void unplug_when_gone();
    void client_closed(const Client &client);
    int claim(const Client &client, int interface);
    int release(const Client &client, int interface);
    int set_configuration(int configuration);

    ambx::ControllerModel &model_;
    const int address_;
    const std::string node_file_;
    const std::function<void()> on_unplugged_;
    UMockdevIoctlBase *handler_;
    std::atomic<bool> node_removed_{false};
    std::mutex mutex_;
    std::condition_variable closed_;
    int open_clients_ = 0;
    // Which open of the node holds each claimed interface. usbfs gives an
    // interface to one open at a time, and refuses a new configuration while
    // any interface is claimed.
    std::map<int, const Client *> claims_;
};

} // namespace ambx::virt
