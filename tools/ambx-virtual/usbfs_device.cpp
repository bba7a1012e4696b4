#include "tools/ambx-virtual/usbfs_device.h"

#include <linux/usbdevice_fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <deque>
#include <memory>
#include <vector>

namespace ambx::virt {

namespace {

constexpr int endpoint_in = 0x80;
constexpr int no_timeout_seen = -1;
constexpr const char *client_key = "ambx-usbfs-client";

// libusb-0.1 polls REAPURBNDELAY between select() calls of 1 ms that never
// wait on a regular file. Saying "nothing yet" only after a millisecond keeps
// its polling from burning a core, and its time-outs on time.
constexpr guint reap_pace_ms = 1;

struct Unref {
    void operator()(UMockdevIoctlData *data) const { g_object_unref(data); }
};
using DataRef = std::unique_ptr<UMockdevIoctlData, Unref>;

void answer(UMockdevIoctlClient *client, int result)
{
    if (result < 0)
        umockdev_ioctl_client_complete(client, -1, -result);
    else
        umockdev_ioctl_client_complete(client, result, 0);
}

void answer_again_later(UMockdevIoctlClient *client)
{
    GSource *timer = g_timeout_source_new(reap_pace_ms);
    g_source_set_callback(
        timer,
        [](gpointer later) -> gboolean {
            answer(static_cast<UMockdevIoctlClient *>(later), -EAGAIN);
            return G_SOURCE_REMOVE;
        },
        g_object_ref(client), g_object_unref);
    g_source_attach(timer, g_main_context_get_thread_default());
    g_source_unref(timer);
}

UMockdevIoctlData *argument(UMockdevIoctlClient *client)
{
    return umockdev_ioctl_client_get_arg(client);
}

// What a pointer inside `data` points to in the client's memory; changes to
// it go back to the client when the request completes.
DataRef pointed(UMockdevIoctlData *data, size_t offset, size_t length)
{
    GError *error = nullptr;
    DataRef found{umockdev_ioctl_data_resolve(data, offset, length, &error)};
    g_clear_error(&error);
    return found;
}

// Answers with what `call` makes of the value the argument points to.
template <typename Value, typename Call> void answer_with(UMockdevIoctlClient *client, Call call)
{
    DataRef data = pointed(argument(client), 0, sizeof(Value));
    if (!data) return answer(client, -EFAULT);
    Value value{};
    memcpy(&value, data->data, sizeof value);
    answer(client, call(value));
}

int number(unsigned int value) { return static_cast<int>(value); }

} // namespace

struct UsbfsDevice::Urb {
    DataRef data; // the URB in the client's memory, until it is reaped
    int endpoint = 0;
    int capacity = 0;
    std::chrono::steady_clock::time_point submitted{};
    int status = 0;
    int actual = 0;
    ambx::Bytes received{};
};

// One open of the node: the kernel keeps URBs per open file.
struct UsbfsDevice::Client {
    explicit Client(UsbfsDevice &device) : device(device) {}
    ~Client() { device.client_closed(*this); }
    UsbfsDevice &device;
    std::deque<Urb> done;
    std::vector<Urb> pending; // reads nobody answered
};

UsbfsDevice::UsbfsDevice(ambx::ControllerModel &model, int address, std::string node_file,
                         std::function<void()> on_unplugged)
    : model_(model), address_(address), node_file_(std::move(node_file)),
      on_unplugged_(std::move(on_unplugged)), handler_(umockdev_ioctl_base_new())
{
    g_signal_connect(handler_, "client-connected", G_CALLBACK(on_connect), this);
    g_signal_connect(handler_, "handle-ioctl", G_CALLBACK(on_ioctl), this);
}

UsbfsDevice::~UsbfsDevice()
{
    g_signal_handlers_disconnect_by_data(handler_, this);
    g_object_unref(handler_);
}

void UsbfsDevice::on_connect(UMockdevIoctlBase *, UMockdevIoctlClient *client, gpointer self)
{
    auto &device = *static_cast<UsbfsDevice *>(self);
    {
        std::lock_guard lock(device.mutex_);
        ++device.open_clients_;
    }
    device.model_.open();
    // umockdev 0.17 never says when a client goes; its data is freed then.
    g_object_set_data_full(G_OBJECT(client), client_key, new Client(device),
                           [](gpointer state) { delete static_cast<Client *>(state); });
}

void UsbfsDevice::client_closed(const Client &client)
{
    model_.close();
    std::lock_guard lock(mutex_);
    // The kernel releases what a closed file still held.
    std::erase_if(claims_, [&](const auto &claim) { return claim.second == &client; });
    --open_clients_;
    closed_.notify_all();
}

int UsbfsDevice::claim(const Client &client, int interface)
{
    std::unique_lock lock(mutex_);
    const auto held = claims_.find(interface);
    if (held != claims_.end() && held->second != &client) {
        lock.unlock();
        return model_.refused(ambx::UsbCall::claim_interface, interface, -EBUSY);
    }
    lock.unlock();
    const int result = model_.claim_interface(interface);
    lock.lock();
    if (result == 0) claims_[interface] = &client;
    return result;
}

int UsbfsDevice::release(const Client &client, int interface)
{
    {
        std::lock_guard lock(mutex_);
        const auto held = claims_.find(interface);
        if (held != claims_.end() && held->second == &client) claims_.erase(held);
    }
    return model_.release_interface(interface);
}

int UsbfsDevice::set_configuration(int configuration)
{
    std::unique_lock lock(mutex_);
    const bool claimed = !claims_.empty();
    lock.unlock();
    if (claimed) return model_.refused(ambx::UsbCall::set_configuration, configuration, -EBUSY);
    return model_.set_configuration(configuration);
}

bool UsbfsDevice::wait_until_closed(std::chrono::milliseconds bound)
{
    std::unique_lock lock(mutex_);
    return closed_.wait_for(lock, bound, [this] { return open_clients_ == 0; });
}

gboolean UsbfsDevice::on_ioctl(UMockdevIoctlBase *, UMockdevIoctlClient *client, gpointer self)
{
    auto &device = *static_cast<UsbfsDevice *>(self);
    auto *state = static_cast<Client *>(g_object_get_data(G_OBJECT(client), client_key));
    if (state == nullptr) return FALSE;
    ambx::ControllerModel &model = device.model_;
    switch (umockdev_ioctl_client_get_request(client)) {
    case USBDEVFS_CONNECTINFO: device.connect_info(client); break;
    case USBDEVFS_SETCONFIGURATION:
        answer_with<unsigned int>(
            client, [&](auto value) { return device.set_configuration(number(value)); });
        break;
    case USBDEVFS_CLAIMINTERFACE:
        answer_with<unsigned int>(client,
                                  [&](auto value) { return device.claim(*state, number(value)); });
        break;
    case USBDEVFS_RELEASEINTERFACE:
        answer_with<unsigned int>(
            client, [&](auto value) { return device.release(*state, number(value)); });
        break;
    case USBDEVFS_SETINTERFACE:
        answer_with<usbdevfs_setinterface>(client, [&](auto setting) {
            return model.set_altinterface(number(setting.altsetting));
        });
        break;
    case USBDEVFS_SUBMITURB: device.submit(client, *state); break;
    case USBDEVFS_REAPURB:
    case USBDEVFS_REAPURBNDELAY: device.reap(client, *state); break;
    case USBDEVFS_DISCARDURB: device.discard(client, *state); break;
    default: return FALSE; // umockdev answers ENOTTY, as usbfs does to what it does not know
    }
    return TRUE;
}

void UsbfsDevice::connect_info(UMockdevIoctlClient *client)
{
    if (model_.unplugged()) return answer(client, -ENODEV);
    DataRef data = pointed(argument(client), 0, sizeof(usbdevfs_connectinfo));
    if (!data) return answer(client, -EFAULT);
    const usbdevfs_connectinfo full_speed{static_cast<unsigned int>(address_), 0};
    memcpy(data->data, &full_speed, sizeof full_speed);
    answer(client, 0);
}

void UsbfsDevice::submit(UMockdevIoctlClient *client, Client &state)
{
    Urb urb{.data = pointed(argument(client), 0, sizeof(usbdevfs_urb)),
            .submitted = std::chrono::steady_clock::now()};
    if (!urb.data) return answer(client, -EFAULT);
    usbdevfs_urb fields{};
    memcpy(&fields, urb.data->data, sizeof fields);
    // The controller has interrupt endpoints only.
    if (fields.type != USBDEVFS_URB_TYPE_INTERRUPT || fields.buffer_length < 0)
        return answer(client, -EINVAL);
    urb.endpoint = fields.endpoint;
    urb.capacity = fields.buffer_length;
    if (urb.endpoint & endpoint_in)
        submit_read(client, state, std::move(urb));
    else
        submit_write(client, state, std::move(urb));
}

void UsbfsDevice::submit_write(UMockdevIoctlClient *client, Client &state, Urb urb)
{
    DataRef buffer;
    if (urb.capacity > 0) {
        buffer = pointed(urb.data.get(), offsetof(usbdevfs_urb, buffer), urb.capacity);
        if (!buffer) return answer(client, -EFAULT);
    }
    const int result = model_.interrupt_write(urb.endpoint, buffer ? buffer->data : nullptr,
                                              urb.capacity, no_timeout_seen);
    unplug_when_gone();
    // A device that is gone refuses the URB; any other failure ends the
    // transfer, and libusb-0.1 then reports the bytes done, not the status.
    if (result == -ENODEV) return answer(client, result);
    urb.status = std::min(result, 0);
    urb.actual = std::max(result, 0);
    state.done.push_back(std::move(urb));
    answer(client, 0);
}

void UsbfsDevice::submit_read(UMockdevIoctlClient *client, Client &state, Urb urb)
{
    // A read nobody answers is recorded when libusb gives it up, with the
    // time-out it had.
    if (!model_.unplugged() && !model_.reply_waiting(urb.endpoint)) {
        state.pending.push_back(std::move(urb));
        return answer(client, 0);
    }
    ambx::ReadOutcome outcome = model_.interrupt_read(urb.endpoint, urb.capacity, no_timeout_seen);
    if (outcome.status == -ENODEV) return answer(client, outcome.status);
    urb.status = std::min(outcome.status, 0);
    urb.actual = static_cast<int>(outcome.bytes.size());
    urb.received = std::move(outcome.bytes);
    state.done.push_back(std::move(urb));
    answer(client, 0);
}

void UsbfsDevice::reap(UMockdevIoctlClient *client, Client &state)
{
    if (state.done.empty()) {
        if (model_.unplugged()) return answer(client, -ENODEV);
        return answer_again_later(client);
    }
    Urb urb = std::move(state.done.front());
    state.done.pop_front();

    // The URB is filled in as it was read at its submission, which libusb
    // leaves alone until it is reaped. It is not read afresh: umockdev 0.17's
    // reload() forgets the buffers resolved from it without releasing them,
    // one lost for every report.
    usbdevfs_urb fields{};
    memcpy(&fields, urb.data->data, sizeof fields);
    fields.status = urb.status;
    fields.actual_length = urb.actual;
    memcpy(urb.data->data, &fields, sizeof fields);
    if (!urb.received.empty()) {
        DataRef buffer =
            pointed(urb.data.get(), offsetof(usbdevfs_urb, buffer), urb.received.size());
        if (buffer) memcpy(buffer->data, urb.received.data(), urb.received.size());
    }
    umockdev_ioctl_data_set_ptr(argument(client), 0, urb.data.get());
    answer(client, 0);
}

void UsbfsDevice::discard(UMockdevIoctlClient *client, Client &state)
{
    if (model_.unplugged()) return answer(client, -ENODEV);
    // DISCARDURB passes the URB's address itself, not a pointer to it.
    gulong address = 0;
    const UMockdevIoctlData *arg = argument(client);
    memcpy(&address, arg->data, std::min(sizeof address, static_cast<size_t>(arg->data_len)));
    auto found = std::find_if(state.pending.begin(), state.pending.end(),
                              [&](const Urb &urb) { return urb.data->client_addr == address; });
    if (found == state.pending.end()) return answer(client, -EINVAL);
    Urb urb = std::move(*found);
    state.pending.erase(found);

    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - urb.submitted);
    model_.interrupt_read(urb.endpoint, urb.capacity, static_cast<int>(waited.count()));
    urb.status = -ENOENT; // what the kernel reports for a discarded URB
    state.done.push_back(std::move(urb));
    answer(client, 0);
}

void UsbfsDevice::unplug_when_gone()
{
    // The kernel removes the node of a device that went away; handles already
    // open stay, and every call on them fails with ENODEV.
    if (!model_.unplugged() || node_removed_.exchange(true)) return;
    unlink(node_file_.c_str());
    if (on_unplugged_) on_unplugged_();
}

} // namespace ambx::virt
