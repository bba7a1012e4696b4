/*
 * Plays the controller's side of the USB calls in memory. A call takes the mutex, settles its
 * result from the faults and the count of reports, and hands an event to record, which logs it,
 * wakes waiters and unlocks. A written report may leave one reply in pending_reply_, which the
 * next read of the reply endpoint takes, so a query is a write followed by a read. Other threads
 * can queue replies, wait for events and look at the lights meanwhile.
 */
#include "controller_model/controller_model.h"

#include <algorithm>
#include <array>
#include <utility>
#include <cerrno>

namespace ambx {
namespace {

constexpr int out_endpoint = 0x02;
constexpr int reply_endpoint = 0x81;
// With the 5 bytes ahead of it in a block reply, one full part makes 64.
constexpr size_t block_part = 59;
constexpr size_t description_at = 48;
constexpr uint8_t code_query = 0x0;
constexpr uint8_t code_block_read = 0x1;
constexpr uint8_t code_colour = 0xB;
constexpr uint8_t count_address = 15;
constexpr uint8_t count_selector = 0x00;

constexpr std::array call_names{
    std::pair{UsbCall::open, "open"},
    std::pair{UsbCall::close, "close"},
    std::pair{UsbCall::set_configuration, "set_configuration"},
    std::pair{UsbCall::claim_interface, "claim_interface"},
    std::pair{UsbCall::release_interface, "release_interface"},
    std::pair{UsbCall::set_altinterface, "set_altinterface"},
    std::pair{UsbCall::interrupt_write, "interrupt_write"},
    std::pair{UsbCall::interrupt_read, "interrupt_read"},
};

} // namespace

const char *usb_call_name(UsbCall call)
{
    for (const auto &[known, name] : call_names)
        if (known == call) return name;
    return "?";
}

std::optional<UsbCall> usb_call_named(std::string_view name)
{
    for (const auto &[call, known] : call_names)
        if (known == name) return call;
    return std::nullopt;
}

// The buffer first has room for the whole description, and at least 48 bytes, so the writes below
// fit; only then is it cut to size. Byte 47 keeps the uncut length: 22 characters at size 59 make
// a 70-byte buffer, 11 characters survive the cut and byte 47 still says 22.
Bytes info_block(uint8_t mark, uint8_t position_code, uint8_t type_code,
                 std::string_view description, size_t size)
{
    Bytes block(std::max(size, description_at + description.size()), 0);
    block[1] = mark;
    block[23] = position_code;
    block[33] = type_code;
    block[47] = static_cast<uint8_t>(description.size());
    std::copy(description.begin(), description.end(), block.begin() + description_at);
    block.resize(size);
    return block;
}

Bytes device_info_block(const EmulatedDevice &device)
{
    const size_t size = device.two_parts ? 2 * block_part : block_part;
    // Trimmed first so that the length byte agrees with what the block holds: 59 - 48 leaves 11
    // characters in one part, 118 - 48 leaves 70 in two.
    const std::string_view description =
        std::string_view(device.description).substr(0, size - description_at);
    return info_block(device.two_parts ? 'A' : '0', device.position_code, device.type_code,
                      description, size);
}

std::vector<EmulatedDevice> default_devices()
{
    // A device's place in this list is its address. The first description has 22 characters and
    // needs 48 + 22 = 70 bytes, more than one part holds.
    return {
        {2, 3, "Left wall washer light", true},
        {3, 1, "Fan", false},
        {4, 2, "Rumbler", false},
    };
}

ControllerModel::ControllerModel(std::vector<EmulatedDevice> devices) : devices_(std::move(devices))
{
    for (const EmulatedDevice &device : devices_) blocks_.push_back(device_info_block(device));
}

// Takes the lock held and gives it up before on_event runs, so that a handler may call the model
// again without deadlock. The time is taken under the lock to keep the log in time order; handlers
// on two threads may still overlap. Waiters are woken even when keep_events is off.
int ControllerModel::record(UsbEvent event, std::unique_lock<std::mutex> &lock)
{
    event.time = std::chrono::steady_clock::now();
    if (keep_events) events_.push_back(event);
    changed_.notify_all();
    lock.unlock();
    if (on_event) on_event(event);
    return event.result;
}

// The caller holds mutex_. A negative limit means never unplugged, 0 unplugged from the start;
// with 2, two reports are accepted and the device is gone after them.
bool ControllerModel::gone_locked() const
{
    return faults.unplug_after_reports >= 0 && reports_ >= faults.unplug_after_reports;
}

int ControllerModel::open()
{
    std::unique_lock lock(mutex_);
    const int result = gone_locked() ? -ENODEV : faults.open_refused ? -EACCES : 0;
    return record({.call = UsbCall::open, .result = result}, lock);
}

int ControllerModel::close()
{
    std::unique_lock lock(mutex_);
    return record({.call = UsbCall::close}, lock);
}

int ControllerModel::set_configuration(int configuration)
{
    std::unique_lock lock(mutex_);
    const int result = gone_locked() ? -ENODEV : faults.configuration_refused ? -EPIPE : 0;
    return record({.call = UsbCall::set_configuration, .value = configuration, .result = result},
                  lock);
}

int ControllerModel::claim_interface(int interface)
{
    std::unique_lock lock(mutex_);
    const int result = gone_locked() ? -ENODEV : faults.claim_refused ? -EBUSY : 0;
    return record({.call = UsbCall::claim_interface, .value = interface, .result = result}, lock);
}

int ControllerModel::release_interface(int interface)
{
    std::unique_lock lock(mutex_);
    const int result = gone_locked() ? -ENODEV : 0;
    return record({.call = UsbCall::release_interface, .value = interface, .result = result}, lock);
}

int ControllerModel::set_altinterface(int alternate)
{
    std::unique_lock lock(mutex_);
    const int result = gone_locked() ? -ENODEV : faults.altsetting_refused ? -EPIPE : 0;
    return record({.call = UsbCall::set_altinterface, .value = alternate, .result = result}, lock);
}

int ControllerModel::interrupt_write(int endpoint, const uint8_t *bytes, int length, int timeout_ms)
{
    std::unique_lock lock(mutex_);
    Bytes report(bytes, bytes + std::max(length, 0));
    int result = length;
    if (gone_locked()) {
        result = -ENODEV;
    } else if (faults.write_error != 0) {
        result = faults.write_error;
    } else if (endpoint != out_endpoint) {
        result = -EINVAL;
    } else {
        result = std::max(length - faults.short_write, 0);
        ++reports_;
        show_colour_locked(report);
        // A reply is owed only to a report the controller took in whole.
        if (result == length) {
            std::optional<Bytes> reply = reply_to(report);
            // A scripted reply stands in only where the model would have answered, so colour
            // reports use up none of the script. A scripted nullopt is used up too, but leaves no
            // new reply.
            if (!script_.empty() && reply) {
                reply = script_.front();
                script_.pop_front();
            }
            // There is one slot: a new reply replaces one not yet read, and silent clears even an
            // older reply.
            if (reply) pending_reply_ = faults.empty_replies ? Bytes{} : *reply;
            if (faults.silent) pending_reply_.reset();
        }
    }
    return record({.call = UsbCall::interrupt_write,
                   .endpoint = endpoint,
                   .length = length,
                   .timeout_ms = timeout_ms,
                   .bytes = std::move(report),
                   .result = result},
                  lock);
}

// Does not wait: with no reply at hand the timeout comes back at once, and timeout_ms is only
// logged. An empty reply is status 0, not a timeout. A reply larger than capacity gives -EOVERFLOW
// and is lost, since the slot is cleared either way.
ReadOutcome ControllerModel::interrupt_read(int endpoint, int capacity, int timeout_ms)
{
    std::unique_lock lock(mutex_);
    ReadOutcome outcome{.status = -ETIMEDOUT, .bytes = {}};
    if (gone_locked()) {
        outcome.status = -ENODEV;
    } else if (endpoint == reply_endpoint && pending_reply_) {
        if (pending_reply_->size() > static_cast<size_t>(std::max(capacity, 0))) {
            outcome.status = -EOVERFLOW;
        } else {
            outcome.bytes = std::move(*pending_reply_);
            outcome.status = static_cast<int>(outcome.bytes.size());
        }
        pending_reply_.reset();
    }
    record({.call = UsbCall::interrupt_read,
            .endpoint = endpoint,
            .length = capacity,
            .timeout_ms = timeout_ms,
            .bytes = outcome.bytes,
            .result = outcome.status},
           lock);
    return outcome;
}

int ControllerModel::refused(UsbCall call, int value, int error)
{
    std::unique_lock lock(mutex_);
    return record({.call = call, .value = value, .result = error}, lock);
}

// Byte 1 of a report holds the address in its high half and the code in its low half; a reply's
// third byte counts the bytes after it. With three devices a query to 0x20 ends in 1 and one to
// 0x30 in 0. A query or block read too short for its own branch falls through to the last line and
// gets a count of 0.
std::optional<Bytes> ControllerModel::reply_to(const Bytes &report) const
{
    if (report.size() == 1 && report[0] == 0x00) return Bytes{0x00, 0x00, 0x01, 0x01};
    if (report.size() < 3) return std::nullopt;

    const uint8_t code = report[1] & 0x0F;
    const uint8_t address = report[1] >> 4;
    if (code == code_colour) return std::nullopt;
    if (code == code_query && report.size() >= 4) {
        if (address == count_address && report[3] == count_selector) return count_reply(report);
        return Bytes{report[0], report[1], 0x01,
                     address < devices_.size() ? uint8_t{1} : uint8_t{0}};
    }
    if (code == code_block_read && report.size() >= 6) return block_read_reply(report);
    return Bytes{report[0], report[1], 0x00};
}

// High byte first: 300 devices give a length of 2, then 0x01 and 0x2C.
Bytes ControllerModel::count_reply(const Bytes &report) const
{
    const size_t count = devices_.size();
    if (count < 256) return {report[0], report[1], 0x01, static_cast<uint8_t>(count)};
    return {report[0], report[1], 0x02, static_cast<uint8_t>(count >> 8),
            static_cast<uint8_t>(count)};
}

Bytes ControllerModel::block_read_reply(const Bytes &report) const
{
    const size_t address = report[1] >> 4;
    const size_t offset = static_cast<size_t>(report[3]) << 8 | report[4];
    const size_t wanted = std::min<size_t>(report[5], block_part);
    // Tested before the subtraction, which would wrap for an offset past the end. In a 118-byte
    // block, 59 bytes asked at offset 59 all come, with a third byte of 61; at offset 118 none do,
    // and the reply is its 5 leading bytes with a third byte of 2.
    const bool known = address < blocks_.size() && offset < blocks_[address].size();
    const size_t length = known ? std::min(wanted, blocks_[address].size() - offset) : 0;

    Bytes reply(5 + length);
    reply[0] = report[0];
    reply[1] = report[1];
    reply[2] = static_cast<uint8_t>(2 + length);
    reply[3] = report[3];
    reply[4] = report[4];
    if (known)
        std::copy_n(blocks_[address].begin() + static_cast<long>(offset), length,
                    reply.begin() + 5);
    return reply;
}

// Bytes 3 to 5 pack into one number: 0x33, 0x66, 0xCC become 0x3366CC. The address is four bits,
// so it fits the 16 lights whether or not such a device exists.
void ControllerModel::show_colour_locked(const Bytes &report)
{
    const bool colour = report.size() == 6 && (report[1] & 0x0F) == code_colour && report[2] == 3;
    if (!colour) return;
    lights_[report[1] >> 4] = uint32_t{report[3]} << 16 | uint32_t{report[4]} << 8 | report[5];
}

void ControllerModel::script_reply(std::optional<Bytes> reply)
{
    std::lock_guard lock(mutex_);
    script_.push_back(std::move(reply));
}

bool ControllerModel::reply_waiting(int endpoint) const
{
    std::lock_guard lock(mutex_);
    return !gone_locked() && endpoint == reply_endpoint && pending_reply_.has_value();
}

std::vector<UsbEvent> ControllerModel::events() const
{
    std::lock_guard lock(mutex_);
    return events_;
}

// Goes through events(), which locks and copies, so mutex_ must not be held here.
std::vector<UsbEvent> ControllerModel::writes() const
{
    std::vector<UsbEvent> found;
    for (const UsbEvent &event : events())
        if (event.call == UsbCall::interrupt_write) found.push_back(event);
    return found;
}

std::array<uint32_t, 16> ControllerModel::lights() const
{
    std::lock_guard lock(mutex_);
    return lights_;
}

bool ControllerModel::unplugged() const
{
    std::lock_guard lock(mutex_);
    return gone_locked();
}

void ControllerModel::clear_events()
{
    std::lock_guard lock(mutex_);
    events_.clear();
}

// done runs with mutex_ held: it must look at the vector it is given and call none of the model's
// locking methods. It is asked once before any wait, and with keep_events off the vector does not
// grow. False means done still said no at the bound.
bool ControllerModel::wait_until(const std::function<bool(const std::vector<UsbEvent> &)> &done,
                                 std::chrono::milliseconds bound) const
{
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, bound, [&] { return done(events_); });
}

} // namespace ambx
