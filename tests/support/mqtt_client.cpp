/*
 * Runs a libmosquitto client whose callbacks, on the library's own thread, record the connection,
 * the confirmed message ids and the received messages under mutex_ and then signal changed_. The
 * test's thread waits on that state with a bound: subscribe() and publish() send a request, then
 * look for its id in confirmed_. Messages are only appended, so an index from wait_for() stays
 * good for messages() and for a later `from`.
 */
#include "tests/support/mqtt_client.h"

#include <mosquitto.h>

#include <algorithm>

namespace ambx::test {
namespace {

using namespace std::chrono_literals;

constexpr auto confirmation_bound = 10s;

} // namespace

MqttClient::MqttClient(uint16_t port, const std::optional<MqttUser> &user)
{
    mosquitto_lib_init();
    // A null id makes the library choose one, which it allows only with a clean session (true).
    // `this` comes back to the callbacks as `self`.
    client_ = mosquitto_new(nullptr, true, this);
    // The callbacks are set before the loop thread starts, so no answer from the broker can come
    // before them.
    mosquitto_connect_callback_set(client_, on_connect);
    mosquitto_subscribe_callback_set(client_, on_subscribe);
    mosquitto_publish_callback_set(client_, on_publish);
    mosquitto_message_callback_set(client_, on_message);
    if (user) mosquitto_username_pw_set(client_, user->name.c_str(), user->password.c_str());
    // The broker's answer arrives on the loop thread, so connected() tells the outcome.
    mosquitto_connect(client_, "127.0.0.1", port, 60);
    mosquitto_loop_start(client_);
}

MqttClient::~MqttClient()
{
    mosquitto_disconnect(client_);
    // Ends the loop thread before the client is destroyed, since its callbacks use both the client
    // and this object's members.
    mosquitto_loop_stop(client_, true);
    mosquitto_destroy(client_);
    mosquitto_lib_cleanup();
}

bool MqttClient::connected()
{
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, confirmation_bound, [&] { return connected_; });
}

bool MqttClient::subscribe(const std::string &topic)
{
    int mid = 0;
    return mosquitto_subscribe(client_, &mid, topic.c_str(), 1) == MOSQ_ERR_SUCCESS &&
           confirmed(mid);
}

bool MqttClient::publish(const std::string &topic, const std::string &payload)
{
    int mid = 0;
    // At QoS 1 the publish callback waits for the broker's acknowledgement; at 0 it would come as
    // soon as the message was sent.
    return mosquitto_publish(client_, &mid, topic.c_str(), static_cast<int>(payload.size()),
                             payload.data(), 1, false) == MOSQ_ERR_SUCCESS &&
           confirmed(mid);
}

std::optional<size_t> MqttClient::wait_for(const std::string &topic,
                                           const std::optional<std::string> &payload,
                                           std::chrono::milliseconds bound, size_t from)
{
    std::unique_lock lock(mutex_);
    std::optional<size_t> found;
    // The check also runs before the first wait, so a message that came before the call is found
    // at once.
    changed_.wait_for(lock, bound, [&] {
        for (size_t i = from; i < messages_.size(); ++i)
            if (messages_[i].topic == topic && (!payload || messages_[i].payload == *payload))
                return (found = i).has_value();
        return false;
    });
    return found;
}

std::vector<MqttMessage> MqttClient::messages()
{
    std::lock_guard lock(mutex_);
    return messages_;
}

bool MqttClient::confirmed(int mid)
{
    std::unique_lock lock(mutex_);
    // The answer may overtake this call; its id is then already in the list.
    return changed_.wait_for(lock, confirmation_bound, [&] {
        return std::find(confirmed_.begin(), confirmed_.end(), mid) != confirmed_.end();
    });
}

void MqttClient::on_connect(mosquitto *, void *self, int code)
{
    MqttClient &client = *static_cast<MqttClient *>(self);
    std::lock_guard lock(client.mutex_);
    // A refusal has a nonzero code and leaves this false, so connected() waits out its whole
    // bound.
    client.connected_ = code == 0;
    client.changed_.notify_all();
}

void MqttClient::on_subscribe(mosquitto *, void *self, int mid, int, const int *)
{
    MqttClient &client = *static_cast<MqttClient *>(self);
    std::lock_guard lock(client.mutex_);
    client.confirmed_.push_back(mid);
    client.changed_.notify_all();
}

void MqttClient::on_publish(mosquitto *, void *self, int mid)
{
    // Subscriptions and publications draw their ids from one counter in the client, so one list
    // serves both.
    on_subscribe(nullptr, self, mid, 0, nullptr);
}

void MqttClient::on_message(mosquitto *, void *self, const mosquitto_message *message)
{
    MqttClient &client = *static_cast<MqttClient *>(self);
    std::lock_guard lock(client.mutex_);
    // Copied because the library frees the message after the callback; the explicit length keeps
    // zero bytes in the payload.
    client.messages_.push_back(
        {message->topic, std::string(static_cast<const char *>(message->payload),
                                     static_cast<size_t>(message->payloadlen))});
    client.changed_.notify_all();
}

} // namespace ambx::test
