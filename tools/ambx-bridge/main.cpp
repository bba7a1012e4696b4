// ambx-bridge: takes colours from lighting and ambient-light programs over
// E1.31, raw UDP and the light-server protocol, from people through its page
// and HTTP API, and from Home Assistant over MQTT, and is the one writer of
// ambxd's pipe.
#include "frames/clock.h"
#include "tools/ambx-bridge/artnet/artnet_input.h"
#include "tools/ambx-bridge/bridge.h"
#include "tools/ambx-bridge/ddp/ddp_input.h"
#include "tools/ambx-bridge/e131_input.h"
#include "tools/ambx-bridge/effect_input.h"
#include "tools/ambx-bridge/hyperion_json/hyperion_json_start.h"
#include "tools/ambx-bridge/light_server_input.h"
#include "tools/ambx-bridge/mqtt_start.h"
#include "tools/ambx-bridge/options.h"
#include "tools/ambx-bridge/settings_desk.h"
#include "tools/ambx-bridge/state_publisher.h"
#include "tools/ambx-bridge/udp_raw_input.h"
#ifdef AMBX_HTTP
#include "tools/ambx-bridge/http_input.h"
#endif

#include <cstdio>
#include <memory>
#include <vector>

using namespace ambx::bridge;

namespace {

// Long enough for ambxd to finish a frame and open its pipe again.
constexpr int64_t last_frame_wait_ns = 1'000'000'000;
constexpr int64_t nanoseconds_per_second = 1'000'000'000;

// What the page and the API reach: the chooser's view and the settings.
struct Hub {
    // References only: both objects live in main() and must outlive the inputs that are handed
    // them.
    SettingsDesk &desk;
    StatePublisher &publisher;
};

// Owns the inputs; one that is not switched on stays null and out of the list.
struct Inputs {
    // Started and released through the doors that reach it; a sender like the others.
    EffectInput effect;
    std::unique_ptr<E131Input> e131;
    std::unique_ptr<UdpRawInput> udp_raw;
    std::unique_ptr<DdpInput> ddp;
    std::unique_ptr<ArtnetInput> artnet;
    std::unique_ptr<LightServerInput> light_server;
    std::unique_ptr<Input> mqtt;
    std::unique_ptr<Input> hyperion_json;
#ifdef AMBX_HTTP
    std::unique_ptr<HttpInput> http;
#endif
    // Bare pointers to the members above, the effect's being an address inside this very object,
    // so an Inputs must stay where it is once filled.
    std::vector<Input *> all;
};

bool start_http(const Options &options, Poller &poller, const Hub &hub, Inputs &inputs)
{
#ifdef AMBX_HTTP
    std::string token;
    if (options.http_token_path != nullptr) {
        const std::optional<std::string> read = read_token_file(options.http_token_path);
        // A token file that was named but cannot be read fails the start, rather than going on
        // without its token.
        if (!read) return false;
        token = *read;
    }
    inputs.http = std::make_unique<HttpInput>(hub.publisher, hub.desk, inputs.effect,
                                              AccessRules(token), HostNames(options.http_hosts));
    if (!inputs.http->start(options.http, poller)) return false;
    inputs.all.push_back(inputs.http.get());
#else
    (void)options, (void)poller, (void)hub, (void)inputs;
#endif
    return true;
}

// Each input is stored, started and only then listed, so the list holds no input whose start
// failed. The first failure ends the whole start; inputs already running are released when main()
// returns and destroys their owner.
bool start_inputs(const Options &options, Poller &poller, const Hub &hub, Inputs &inputs)
{
    // The effect input has no switch and no port to open, so it is in the list whatever the
    // options say.
    inputs.all.push_back(&inputs.effect);
    if (options.e131.on) {
        inputs.e131 =
            std::make_unique<E131Input>(options.universe, options.channel, options.verbose);
        if (!inputs.e131->start(options.e131, poller)) return false;
        inputs.all.push_back(inputs.e131.get());
    }
    if (options.udp_raw.on) {
        inputs.udp_raw = std::make_unique<UdpRawInput>(options.led_groups, options.verbose);
        if (!inputs.udp_raw->start(options.udp_raw, poller)) return false;
        inputs.all.push_back(inputs.udp_raw.get());
    }
    if (options.ddp.on) {
        inputs.ddp = std::make_unique<DdpInput>(options.led_groups, options.verbose);
        if (!inputs.ddp->start(options.ddp, poller)) return false;
        inputs.all.push_back(inputs.ddp.get());
    }
    if (options.artnet.on) {
        inputs.artnet = std::make_unique<ArtnetInput>(options.artnet_universe, options.channel,
                                                      options.verbose);
        if (!inputs.artnet->start(options.artnet, poller)) return false;
        inputs.all.push_back(inputs.artnet.get());
    }
    if (options.light_server.on) {
        inputs.light_server = std::make_unique<LightServerInput>(
            LightServerSettings{options.client_timeout_ns, options.verbose});
        if (!inputs.light_server->start(options.light_server, poller)) return false;
        inputs.all.push_back(inputs.light_server.get());
    }
    if (options.mqtt.on) {
        // This one and the Hyperion input below are made and started in one call, so a null
        // pointer is their sign of failure.
        inputs.mqtt = start_mqtt_input(options.mqtt, poller, options.verbose, inputs.effect);
        if (!inputs.mqtt) return false;
        inputs.all.push_back(inputs.mqtt.get());
    }
    if (options.hyperion_json.on) {
        inputs.hyperion_json =
            start_hyperion_json(options, poller, hub.publisher, hub.desk, inputs.effect);
        if (!inputs.hyperion_json) return false;
        inputs.all.push_back(inputs.hyperion_json.get());
    }
    // Off counts as success; the HTTP input, when on, comes last in the list.
    return !options.http.on || start_http(options, poller, hub, inputs);
}

// Called after start_inputs() has succeeded, so the ports it names are those of inputs that did
// start.
void say_listening(const Options &options)
{
    // Five lights of three channels each take 15 in a row: a first channel of 1 prints as 1-15.
    if (options.e131.on)
        fprintf(stderr, "ambx-bridge: E1.31 on UDP port %u, universe %u, channels %d-%d\n",
                options.e131.port, options.universe, options.channel, options.channel + 14);
    if (options.udp_raw.on)
        fprintf(stderr, "ambx-bridge: raw UDP on port %u\n", options.udp_raw.port);
    if (options.ddp.on) fprintf(stderr, "ambx-bridge: DDP on UDP port %u\n", options.ddp.port);
    if (options.artnet.on)
        fprintf(stderr, "ambx-bridge: Art-Net on UDP port %u, universe %u, channels %d-%d\n",
                options.artnet.port, options.artnet_universe, options.channel,
                options.channel + 14);
    if (options.light_server.on)
        fprintf(stderr, "ambx-bridge: light server on TCP port %u\n", options.light_server.port);
    if (options.hyperion_json.on)
        fprintf(stderr, "ambx-bridge: Hyperion JSON API on TCP port %u\n",
                options.hyperion_json.port);
    if (options.http.on)
        fprintf(stderr, "ambx-bridge: page and HTTP API on TCP port %u\n", options.http.port);
}

} // namespace

int main(int argc, char **argv)
{
    Options options;
    const OptionScan scan = scan_options(argc, argv, options);
    // Any result but run ends the program here, before the event loop or an input exists.
    if (scan != OptionScan::run) return ambx::tools::exit_status(scan);

    // The order of these objects matters: they are destroyed in reverse, so the inputs go before
    // the publisher, desk, output and poller that they or their helpers were given by reference.
    Poller poller;
    StopSignals stop;
    // The stop signals are set up only on a poller that works, and before any input starts.
    if (!poller.usable() || !stop.start(poller)) {
        perror("ambx-bridge: cannot set up its event loop");
        return 1;
    }
    Output output(options.pipe_path, options.calibration);
    // The desk takes the idle time in seconds, hence the division; the bridge below gets the
    // nanoseconds unchanged.
    SettingsDesk desk({options.calibration, options.idle_ns / nanoseconds_per_second},
                      options.config_path, output, options.scenes);
    // Begins with the desk's current settings, so the desk has to be built first.
    StatePublisher publisher(desk.current());
    Inputs inputs;
    if (!start_inputs(options, poller, {desk, publisher}, inputs)) return 1;
    if (options.verbose) say_listening(options);

    // Built after start_inputs(), when the list of inputs is complete.
    Bridge bridge(inputs.all, output, poller, stop, {options.idle_ns, options.verbose});
    // The desk and the publisher had to exist before the inputs, and the bridge only after them,
    // so the two are joined to it here, before run() begins.
    desk.steer_idle_of(bridge);
    bridge.publish_to(&publisher);
    if (!bridge.run()) {
        perror("ambx-bridge: waiting for input failed");
        return 1;
    }
    // Lights left on colours whose sender has gone are a failure to say.
    const bool dark = output.write_black_before(ambx::frames::monotonic_ns() + last_frame_wait_ns);
    if (options.verbose)
        fprintf(stderr, "ambx-bridge: %lu frames written to %s\n", output.frames_written(),
                options.pipe_path);
    // A run that went well still exits with 1 when the black frame could not be written within its
    // second, so that whatever started the bridge can tell that the lights may still be on.
    return dark ? 0 : 1;
}
