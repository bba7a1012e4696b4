// Home Assistant's switch for the lights, through an MQTT broker. The client
// runs on the bridge's one poller: libmosquitto's socket is watched like any
// other, and what happens by time alone (the keepalive, the next try after the
// broker went away) comes back as a deadline, so the bridge stays one thread
// and sleeps while nothing happens.
#pragma once

#include "tools/ambx-bridge/home_assistant_payloads.h"
#include "tools/ambx-bridge/effect_input.h"
#include "tools/ambx-bridge/input.h"
#include "tools/ambx-bridge/light_motion.h"
#include "tools/ambx-bridge/mqtt_light.h"
#include "tools/ambx-bridge/mqtt_settings.h"
#include "tools/ambx-bridge/poller.h"

#include <string>

struct mosquitto;
struct mosquitto_message;

namespace ambx::bridge {

class MqttInput final : public Input, private Watcher {
  public:
    // `effect`: the bridge's effect, which the light's effect list starts.
    MqttInput(const MqttSettings &settings, bool verbose, EffectInput &effect);
    // Says goodbye: "offline" on the availability topic, then a clean disconnect.
    ~MqttInput() override;
    MqttInput(const MqttInput &) = delete;
    MqttInput &operator=(const MqttInput &) = delete;

    // False, with the message printed, when the password or CA file cannot
    // be used; an unreachable broker is tried again later.
    bool start(Poller &poller, int64_t now_ns);

    void advance(int64_t now_ns) override;
    int64_t next_change_ns() const override;
    int offer_slots() const override { return 1; }
    bool offer(int slot, Offer &offer) const override;
    void describe(int slot, char *text, size_t size) const override;
    const char *kind() const override { return "mqtt"; }

  private:
    enum class Link { down, connecting, up };

    void on_ready(uint32_t events, int64_t now_ns) override;
    bool set_up_client();
    void connect(int64_t now_ns);
    void after_io(int result, int64_t now_ns);
    void lose(const std::string &why, int64_t now_ns);
    void watch_socket(int64_t now_ns);
    void forget_socket();
    void subscribe();
    void announce();
    void publish(const std::string &topic, const std::string &payload);
    void apply_command(const mosquitto_message &message);
    void steer_effect();
    void move(const LightCommand &command, const protocol::Colours &before);
    void say_goodbye();

    static void on_connect(mosquitto *, void *self, int code);
    static void on_subscribe(mosquitto *, void *self, int mid, int count, const int *granted);
    static void on_message(mosquitto *, void *self, const mosquitto_message *message);
    static void on_log(mosquitto *, void *self, int level, const char *text);

    MqttSettings settings_;
    LightTopics topics_;
    bool verbose_;
    Poller *poller_ = nullptr;
    mosquitto *client_ = nullptr;
    int watched_fd_ = -1;
    bool watching_writes_ = false;
    Link link_ = Link::down;
    int64_t now_ns_ = 0;
    int64_t retry_at_ns_ = frames::never;
    int64_t retry_pause_ns_ = 0;
    int64_t housekeeping_at_ns_ = frames::never;
    bool outage_said_ = false;
    bool refusal_said_ = false;
    std::string refusal_;   // the broker's reason for refusing the last connection
    std::string log_error_; // libmosquitto's last error line, which names a TLS fault
    MqttLight light_;
    LightMotion motion_;
    int64_t flash_since_ns_ = 0;
    EffectInput &effect_;
    bool effect_started_ = false; // the running effect is the light's
    int64_t held_since_ns_ = 0;
    bool bad_command_said_ = false;
    bool unknown_effect_said_ = false;
    int subscription_mid_ = -1; // the message ID of the one SUBSCRIBE per connection
};

} // namespace ambx::bridge
