#include "tools/ambx-bridge/mqtt_input.h"

#include "frames/clock.h"
#include "tools/ambx-bridge/mqtt_start.h"

#include <mosquitto.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace ambx::bridge {
namespace {

constexpr int keepalive_seconds = 60;
// libmosquitto pings a keepalive after the last packet either way; looking
// three times per keepalive sends that ping at most a third late, well inside
// the one and a half keepalives a broker waits before it gives up on a client.
constexpr int64_t housekeeping_ns = keepalive_seconds * 1'000'000'000LL / 3;
constexpr int64_t first_retry_pause_ns = 1'000'000'000;
constexpr int64_t longest_retry_pause_ns = 30'000'000'000;
constexpr int goodbye_bound_ms = 1000;
constexpr int at_least_once = 1;
// A SUBACK's code for a topic the broker would not take, 0x80 and up in MQTT 5.
constexpr int subscription_refused = 0x80;
constexpr size_t longest_password = 1024;

// The password is the file's first line, without its line end.
bool read_password(const std::string &path, std::string &password)
{
    FILE *file = fopen(path.c_str(), "re");
    if (file == nullptr) return false;
    char line[longest_password + 2] = "";
    const bool read = fgets(line, sizeof line, file) != nullptr || !ferror(file);
    fclose(file);
    password.assign(line, strcspn(line, "\r\n"));
    return read;
}

// libmosquitto's sentences end with a full stop; the messages here go on after them.
std::string without_full_stop(const char *text)
{
    std::string sentence(text);
    if (!sentence.empty() && sentence.back() == '.') sentence.pop_back();
    return sentence;
}

// The light is one colour everywhere; nothing held is the dark.
protocol::Colours on_every_light(std::optional<protocol::Rgb> colour)
{
    protocol::Colours colours;
    colours.fill(colour.value_or(protocol::Rgb{}));
    return colours;
}

} // namespace

MqttInput::MqttInput(const MqttSettings &settings, bool verbose, EffectInput &effect)
    : settings_(settings), verbose_(verbose), effect_(effect)
{
    if (settings_.id.empty()) settings_.id = default_mqtt_id();
    topics_ = light_topics(settings_.prefix, settings_.id);
}

MqttInput::~MqttInput()
{
    if (client_ == nullptr) return;
    say_goodbye();
    forget_socket();
    mosquitto_destroy(client_);
    mosquitto_lib_cleanup();
}

bool MqttInput::start(Poller &poller, int64_t now_ns)
{
    poller_ = &poller;
    mosquitto_lib_init();
    if (!set_up_client()) return false;
    retry_pause_ns_ = first_retry_pause_ns;
    connect(now_ns);
    return true;
}

bool MqttInput::set_up_client()
{
    client_ = mosquitto_new(settings_.id.c_str(), true, this);
    if (client_ == nullptr) {
        fprintf(stderr, "ambx-bridge: cannot set up an MQTT client: %s\n", strerror(errno));
        mosquitto_lib_cleanup();
        return false;
    }
    mosquitto_connect_callback_set(client_, on_connect);
    mosquitto_subscribe_callback_set(client_, on_subscribe);
    mosquitto_message_callback_set(client_, on_message);
    mosquitto_log_callback_set(client_, on_log);
    mosquitto_will_set(client_, topics_.availability.c_str(),
                       static_cast<int>(strlen(payload_not_available)), payload_not_available,
                       at_least_once, true);
    std::string password;
    if (!settings_.password_file.empty() && !read_password(settings_.password_file, password)) {
        fprintf(stderr, "ambx-bridge: cannot read the MQTT password from %s: %s\n",
                settings_.password_file.c_str(), strerror(errno));
        return false;
    }
    mosquitto_username_pw_set(client_, settings_.user.empty() ? nullptr : settings_.user.c_str(),
                              settings_.password_file.empty() ? nullptr : password.c_str());
    if (settings_.cafile.empty()) return true;
    const int result =
        mosquitto_tls_set(client_, settings_.cafile.c_str(), nullptr, nullptr, nullptr, nullptr);
    if (result != MOSQ_ERR_SUCCESS)
        fprintf(stderr, "ambx-bridge: cannot use %s as the MQTT broker's CA file: %s\n",
                settings_.cafile.c_str(), mosquitto_strerror(result));
    return result == MOSQ_ERR_SUCCESS;
}

void MqttInput::advance(int64_t now_ns)
{
    now_ns_ = now_ns;
    if (link_ == Link::down) {
        if (now_ns >= retry_at_ns_) connect(now_ns);
        return;
    }
    if (now_ns < housekeeping_at_ns_) return;
    housekeeping_at_ns_ = now_ns + housekeeping_ns;
    after_io(mosquitto_loop_misc(client_), now_ns);
}

// Not only when the offer ends: the poller wakes the bridge for the
// keepalive and the next try too, since nothing else watches the time.
int64_t MqttInput::next_change_ns() const
{
    return std::min({retry_at_ns_, housekeeping_at_ns_, motion_.next_change_ns(now_ns_)});
}

// A flash outranks every sender, an off too: it is for finding the light.
// An off that fades is black past the colour stage only once it is dark.
bool MqttInput::offer(int, Offer &offer) const
{
    constexpr int flash_rank = 1;
    const bool flashing = motion_.flashing(now_ns_);
    const auto held = light_.held();
    if (!held && !flashing) return false;
    offer.colours = motion_.shown(on_every_light(held), now_ns_);
    offer.rank = flashing ? flash_rank : settings_.priority;
    offer.live_since_ns = flashing ? flash_since_ns_ : held_since_ns_;
    offer.dark = !light_.state().on && !flashing && !motion_.fading(now_ns_);
    return true;
}

void MqttInput::describe(int, char *text, size_t size) const
{
    snprintf(text, size, "MQTT light %s, %s", settings_.id.c_str(),
             light_.state().on ? "mood colour" : "off");
}

void MqttInput::connect(int64_t now_ns)
{
    retry_at_ns_ = frames::never;
    refusal_.clear();
    log_error_.clear();
    const int result = mosquitto_connect_async(client_, settings_.host.c_str(),
                                               settings_.port_or_default(), keepalive_seconds);
    if (result != MOSQ_ERR_SUCCESS) {
        after_io(result, now_ns);
        return;
    }
    link_ = Link::connecting;
    housekeeping_at_ns_ = now_ns + housekeeping_ns;
    watch_socket(now_ns);
}

// Every event goes to the reader first: during a TLS handshake libmosquitto
// moves it on from there, whichever way the socket became ready. A socket
// that failed or hung up stays ready, and libmosquitto does not always close
// it (a TLS handshake that never got going): it ends here, or the loop spins.
void MqttInput::on_ready(uint32_t events, int64_t now_ns)
{
    now_ns_ = now_ns;
    int result = mosquitto_loop_read(client_, 1);
    if (result == MOSQ_ERR_SUCCESS && mosquitto_want_write(client_))
        result = mosquitto_loop_write(client_, 1);
    const int fd = mosquitto_socket(client_);
    if (result == MOSQ_ERR_SUCCESS && fd >= 0 && (events & (EPOLLERR | EPOLLHUP)) != 0) {
        int fault = 0;
        socklen_t size = sizeof fault;
        getsockopt(fd, SOL_SOCKET, SO_ERROR, &fault, &size);
        errno = fault;
        result = fault != 0 ? MOSQ_ERR_ERRNO : MOSQ_ERR_CONN_LOST;
    }
    after_io(result, now_ns);
}

void MqttInput::after_io(int result, int64_t now_ns)
{
    const int error = errno;
    if (result == MOSQ_ERR_SUCCESS && mosquitto_socket(client_) >= 0) {
        const bool wants_to_write = mosquitto_want_write(client_);
        if (wants_to_write == watching_writes_) return;
        if (!poller_->change(watched_fd_, wants_to_write ? EPOLLIN | EPOLLOUT : EPOLLIN, this))
            return lose(std::string("cannot watch its socket: ") + strerror(errno), now_ns);
        watching_writes_ = wants_to_write;
        return;
    }
    if (!refusal_.empty()) return lose(refusal_, now_ns);
    if (result == MOSQ_ERR_ERRNO) return lose(strerror(error), now_ns);
    if (result == MOSQ_ERR_TLS && !log_error_.empty()) return lose("TLS: " + log_error_, now_ns);
    lose(result == MOSQ_ERR_SUCCESS ? "the connection was closed"
                                    : without_full_stop(mosquitto_strerror(result)),
         now_ns);
}

// One message for an outage however long it lasts, and one more if the
// broker, once reached, turns the bridge away.
void MqttInput::lose(const std::string &why, int64_t now_ns)
{
    forget_socket();
    const bool was_up = link_ == Link::up;
    link_ = Link::down;
    housekeeping_at_ns_ = frames::never;
    const bool refused = !refusal_.empty();
    if (!outage_said_ || (refused && !refusal_said_))
        fprintf(stderr, "ambx-bridge: %s the MQTT broker %s:%u: %s; trying again\n",
                was_up ? "lost" : "cannot use", settings_.host.c_str(), settings_.port_or_default(),
                why.c_str());
    outage_said_ = true;
    refusal_said_ = refusal_said_ || refused;
    retry_at_ns_ = now_ns + retry_pause_ns_;
    retry_pause_ns_ = std::min(retry_pause_ns_ * 2, longest_retry_pause_ns);
}

// An unwatched socket would leave the input deaf for good: that is an outage
// like any other, said and tried again.
void MqttInput::watch_socket(int64_t now_ns)
{
    const int fd = mosquitto_socket(client_);
    if (fd < 0) return;
    watching_writes_ = mosquitto_want_write(client_);
    if (!poller_->watch(fd, watching_writes_ ? EPOLLIN | EPOLLOUT : EPOLLIN, this))
        return lose(std::string("cannot watch its socket: ") + strerror(errno), now_ns);
    watched_fd_ = fd;
}

// Before libmosquitto closes the socket or opens the next one, which may get
// the same number.
void MqttInput::forget_socket()
{
    if (watched_fd_ < 0) return;
    poller_->forget(watched_fd_);
    watched_fd_ = -1;
}

void MqttInput::on_connect(mosquitto *, void *self, int code)
{
    MqttInput &input = *static_cast<MqttInput *>(self);
    if (code != 0) {
        input.refusal_ = without_full_stop(mosquitto_connack_string(code));
        return;
    }
    input.link_ = Link::up;
    input.retry_pause_ns_ = first_retry_pause_ns;
    input.outage_said_ = input.refusal_said_ = false;
    if (input.verbose_)
        fprintf(stderr, "ambx-bridge: MQTT broker %s:%u connected, light %s\n",
                input.settings_.host.c_str(), input.settings_.port_or_default(),
                input.settings_.id.c_str());
    input.subscribe();
    input.announce();
}

// One SUBSCRIBE for every topic, so that its SUBACK says of each in order
// whether the broker took it.
void MqttInput::subscribe()
{
    std::vector<char *> topics{topics_.command.data()};
    for (std::string &birth : topics_.births) topics.push_back(birth.data());
    const int result =
        mosquitto_subscribe_multiple(client_, &subscription_mid_, static_cast<int>(topics.size()),
                                     topics.data(), at_least_once, 0, nullptr);
    if (result != MOSQ_ERR_SUCCESS)
        fprintf(stderr, "ambx-bridge: cannot subscribe to %s at the MQTT broker: %s\n",
                topics_.command.c_str(), without_full_stop(mosquitto_strerror(result)).c_str());
}

// A broker's access list can turn a subscription down while it takes the
// connection: the bridge then gets no commands, which is said for each topic.
void MqttInput::on_subscribe(mosquitto *, void *self, int mid, int count, const int *granted)
{
    MqttInput &input = *static_cast<MqttInput *>(self);
    if (mid != input.subscription_mid_) return;
    for (int i = 0; i < count && i <= static_cast<int>(input.topics_.births.size()); ++i) {
        if (granted[i] < subscription_refused) continue;
        const std::string &topic = i == 0 ? input.topics_.command : input.topics_.births[i - 1];
        fprintf(stderr, "ambx-bridge: the MQTT broker refused the subscription to %s%s\n",
                topic.c_str(),
                i == 0 ? ": Home Assistant's commands will not arrive"
                       : ": a restarted Home Assistant will not be told of the lights");
    }
}

// Retained, so that Home Assistant finds all three whenever it subscribes.
void MqttInput::announce()
{
    publish(topics_.config, discovery_config(topics_, settings_.id));
    publish(topics_.availability, payload_available);
    publish(topics_.state, state_payload(light_.state()));
}

void MqttInput::publish(const std::string &topic, const std::string &payload)
{
    mosquitto_publish(client_, nullptr, topic.c_str(), static_cast<int>(payload.size()),
                      payload.data(), at_least_once, true);
}

void MqttInput::on_message(mosquitto *, void *self, const mosquitto_message *message)
{
    MqttInput &input = *static_cast<MqttInput *>(self);
    if (input.topics_.command == message->topic) return input.apply_command(*message);
    const std::string_view payload(static_cast<const char *>(message->payload),
                                   static_cast<size_t>(message->payloadlen));
    const auto &births = input.topics_.births;
    if (payload == payload_available &&
        std::find(births.begin(), births.end(), message->topic) != births.end())
        input.announce();
}

void MqttInput::apply_command(const mosquitto_message &message)
{
    const auto reading = read_light_command(std::span<const char>(
        static_cast<const char *>(message.payload), static_cast<size_t>(message.payloadlen)));
    if (!reading.command) {
        // Once until a good command: a client that repeats a mistake does not flood the log.
        if (verbose_ && !bad_command_said_)
            fprintf(stderr, "ambx-bridge: MQTT command ignored: %s\n", reading.problem);
        bad_command_said_ = true;
        return;
    }
    // Said as a bad command is, and once for a run of them.
    if (reading.unknown_effect && verbose_ && !unknown_effect_said_)
        fprintf(stderr,
                "ambx-bridge: MQTT command's effect is unknown (not \"%s\", \"%s\" or one "
                "of the bridge's effects); the rest of it is taken\n",
                effect_name(LightEffect::follow), effect_name(LightEffect::mood));
    unknown_effect_said_ = reading.unknown_effect;
    bad_command_said_ = false;
    const auto held_before = light_.held();
    const protocol::Colours shown_before = motion_.shown(on_every_light(held_before), now_ns_);
    light_.apply(*reading.command);
    if (!held_before && light_.held()) held_since_ns_ = now_ns_;
    move(*reading.command, shown_before);
    steer_effect();
    publish(topics_.state, state_payload(light_.state()));
}

// A fade starts from what the light's offer showed (the dark, when it held
// nothing); a flash blinks the light's colour.
void MqttInput::move(const LightCommand &command, const protocol::Colours &before)
{
    if (command.flash_ns > 0) {
        motion_.flash(on_every_light(light_.lit()), now_ns_, command.flash_ns);
        flash_since_ns_ = now_ns_;
    } else if (light_.held() && command.transition_ns > 0) {
        motion_.fade(before, now_ns_, command.transition_ns);
    }
}

// The light's effect runs as the bridge's effect sender, at the light's
// rank and brightness; anything else the light does ends the effect it
// started (not one that the page or the API started since).
void MqttInput::steer_effect()
{
    const LightState &state = light_.state();
    if (state.on && state.effect.kind == LightEffect::effect) {
        EffectRun run;
        run.kind = state.effect.runs;
        run.parameters = run.kind->defaults;
        run.parameters.brightness = state.brightness / 255.0;
        run.rank = settings_.priority;
        const bool same = effect_started_ && effect_.running() && effect_.run().kind == run.kind &&
                          effect_.run().parameters.brightness == run.parameters.brightness;
        if (!same) effect_.start(run, now_ns_);
        effect_started_ = true;
        return;
    }
    if (effect_started_ && effect_.running() && effect_.run().rank == settings_.priority)
        effect_.release();
    effect_started_ = false;
}

void MqttInput::on_log(mosquitto *, void *self, int level, const char *text)
{
    if (level == MOSQ_LOG_ERR) static_cast<MqttInput *>(self)->log_error_ = text;
}

// A clean stop tells Home Assistant as the will would have, then waits a
// moment for the socket to take it.
void MqttInput::say_goodbye()
{
    if (link_ != Link::up) return;
    publish(topics_.availability, payload_not_available);
    mosquitto_disconnect(client_);
    const int64_t until_ns = frames::monotonic_ns() + goodbye_bound_ms * 1'000'000LL;
    while (mosquitto_want_write(client_) && mosquitto_socket(client_) >= 0) {
        const int64_t left_ms = (until_ns - frames::monotonic_ns()) / 1'000'000;
        pollfd writable{mosquitto_socket(client_), POLLOUT, 0};
        if (left_ms <= 0 || poll(&writable, 1, static_cast<int>(left_ms)) <= 0) return;
        if (mosquitto_loop_write(client_, 1) != MOSQ_ERR_SUCCESS) return;
    }
}

std::unique_ptr<Input> start_mqtt_input(const MqttSettings &settings, Poller &poller, bool verbose,
                                        EffectInput &effect)
{
    auto input = std::make_unique<MqttInput>(settings, verbose, effect);
    if (!input->start(poller, frames::monotonic_ns())) return nullptr;
    return input;
}

} // namespace ambx::bridge
