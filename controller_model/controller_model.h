// A model of the amBX controller: what it answers, which lights it shows, and
// which faults it can be told to have. The unit tests' libusb double and the
// usbfs emulation of ambx-virtual both put this one model behind the USB calls,
// so the driver meets the same controller in both.
#pragma once

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ambx {

using Bytes = std::vector<uint8_t>;

// One device behind the controller, as its info block describes it.
struct EmulatedDevice {
    uint8_t position_code; // 2 left, 3 middle, 4 right
    uint8_t type_code;     // 1 fan, 2 rumbler, 3 light
    std::string description;
    bool two_parts; // the block continues past its first 59 bytes
};

// The info block the controller serves for one device, in the layout the
// driver parses: continuation mark at 1, position at 23, type at 33,
// description length at 47, description from 48.
Bytes device_info_block(const EmulatedDevice &device);

// Any info block in that layout, of `size` bytes: the continuation mark, the
// codes, the description's length byte as the description's size, and as much
// of the description as fits. Tests build blocks that lie about themselves
// with it.
Bytes info_block(uint8_t mark, uint8_t position_code, uint8_t type_code,
                 std::string_view description, size_t size);

std::vector<EmulatedDevice> default_devices();

enum class UsbCall {
    open,
    close,
    set_configuration,
    claim_interface,
    release_interface,
    set_altinterface,
    interrupt_write,
    interrupt_read,
};

// The call's name as the transfer log of ambx-virtual writes it, and back.
const char *usb_call_name(UsbCall call);
std::optional<UsbCall> usb_call_named(std::string_view name);

struct UsbEvent {
    UsbCall call;
    int endpoint = 0;   // transfers only
    int length = 0;     // bytes offered (write) or capacity (read)
    int timeout_ms = 0; // transfers only
    int value = 0;      // configuration, interface or alternate setting
    Bytes bytes{};      // written, or received
    int result = 0;     // what the call returned: a count, 0, or a negative errno
    std::chrono::steady_clock::time_point time{};
};

struct ControllerFaults {
    bool open_refused = false;
    bool configuration_refused = false;
    bool claim_refused = false;
    bool altsetting_refused = false;
    int write_error = 0;           // negative errno every write returns; 0 for none
    int short_write = 0;           // writes report this many bytes fewer than offered
    bool silent = false;           // accepts every report, never replies
    bool empty_replies = false;    // every reply has 0 bytes
    int unplug_after_reports = -1; // after this many reports every call fails with ENODEV
};

// What a read gets: the reply bytes, or a negative errno when the controller
// has nothing to send (-ETIMEDOUT: the read waits out its time-out) or is gone.
struct ReadOutcome {
    int status = 0;
    Bytes bytes;
};

class ControllerModel {
  public:
    explicit ControllerModel(std::vector<EmulatedDevice> devices = default_devices());

    ControllerFaults faults;

    // The device side: each call is recorded and answered as the model says.
    int open();
    int close();
    int set_configuration(int configuration);
    int claim_interface(int interface);
    int release_interface(int interface);
    int set_altinterface(int alternate);
    int interrupt_write(int endpoint, const uint8_t *bytes, int length, int timeout_ms);
    ReadOutcome interrupt_read(int endpoint, int capacity, int timeout_ms);

    // A call that the USB stack refuses before it reaches the device, such as
    // a claim of an interface that another process holds: recorded all the
    // same, with `error` as its result.
    int refused(UsbCall call, int value, int error);

    // Scripted replies take the place of computed ones, one per exchange, in
    // order; std::nullopt means no reply for that exchange.
    void script_reply(std::optional<Bytes> reply);

    // Whether a read from `endpoint` would get a reply now. The usbfs emulation
    // asks before it lets a read wait out its time-out, as only libusb knows it.
    bool reply_waiting(int endpoint) const;

    // Off, the model keeps no history of events: ambx-virtual sees each one
    // through on_event and may run for hours.
    bool keep_events = true;

    std::vector<UsbEvent> events() const;
    std::vector<UsbEvent> writes() const;
    std::array<uint32_t, 16> lights() const;
    bool unplugged() const;
    void clear_events();

    // Waits, at most `bound`, until `done` holds for the recorded events; the
    // only way tests wait for another thread's traffic.
    bool wait_until(const std::function<bool(const std::vector<UsbEvent> &)> &done,
                    std::chrono::milliseconds bound) const;

    // Called from every recorded call, with the lock released; ambx-virtual
    // uses it to log and to redraw the lights.
    std::function<void(const UsbEvent &)> on_event;

  private:
    int record(UsbEvent event, std::unique_lock<std::mutex> &lock);
    bool gone_locked() const;
    std::optional<Bytes> reply_to(const Bytes &report) const;
    Bytes block_read_reply(const Bytes &report) const;
    Bytes count_reply(const Bytes &report) const;
    void show_colour_locked(const Bytes &report);

    std::vector<EmulatedDevice> devices_;
    std::vector<Bytes> blocks_;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<UsbEvent> events_;
    std::deque<std::optional<Bytes>> script_;
    std::optional<Bytes> pending_reply_;
    std::array<uint32_t, 16> lights_{};
    int reports_ = 0;
};

} // namespace ambx
