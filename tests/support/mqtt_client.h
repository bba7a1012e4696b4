// A test's own MQTT client on libmosquitto's thread: it publishes, and keeps
// every message of its subscriptions in order, for waits with a bound.
#pragma once

#include "tests/support/mosquitto_broker.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

struct mosquitto;
struct mosquitto_message;

namespace ambx::test {

struct MqttMessage {
    std::string topic;
    std::string payload;
};

class MqttClient {
  public:
    // Connects to 127.0.0.1:port, as the user when one is given.
    explicit MqttClient(uint16_t port, const std::optional<MqttUser> &user = std::nullopt);
    ~MqttClient();
    MqttClient(const MqttClient &) = delete;
    MqttClient &operator=(const MqttClient &) = delete;

    // Each true once the broker has confirmed it, within a few seconds.
    bool connected();
    bool subscribe(const std::string &topic);
    bool publish(const std::string &topic, const std::string &payload);

    // The index of the first message from `from` on with this topic (and
    // payload, when given), once one has come within the bound.
    std::optional<size_t> wait_for(const std::string &topic,
                                   const std::optional<std::string> &payload,
                                   std::chrono::milliseconds bound, size_t from = 0);
    std::vector<MqttMessage> messages();

  private:
    static void on_connect(mosquitto *, void *self, int code);
    static void on_subscribe(mosquitto *, void *self, int mid, int, const int *);
    static void on_publish(mosquitto *, void *self, int mid);
    static void on_message(mosquitto *, void *self, const mosquitto_message *message);
    bool confirmed(int mid);

    mosquitto *client_ = nullptr;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool connected_ = false;
    std::vector<int> confirmed_;
    std::vector<MqttMessage> messages_;
};

} // namespace ambx::test
