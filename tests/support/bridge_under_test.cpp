/*
 * Runs the bridge as a child process, with its inputs on free ports and its output going to a pipe
 * that a recorder watches. The ports are picked at construction, so a test can read them before
 * start_bridge() puts them on the command line. stop_bridge() needs a started bridge.
 */
#include "tests/support/bridge_under_test.h"

#include "tests/support/bridge_peers.h"
#include "tests/support/built_program.h"

#include <sys/socket.h>

namespace ambx::test {
namespace {

// Port 0 marks an input as switched off, which port_or_off() passes on as the word "off".
uint16_t port_if(bool on, int type) { return on ? free_port(type) : 0; }

std::string port_or_off(uint16_t port) { return port == 0 ? "off" : std::to_string(port); }

} // namespace

BridgeUnderTest::BridgeUnderTest(std::string program, BridgeInputs inputs)
    : e131_port(port_if(inputs.e131, SOCK_DGRAM)), raw_port(port_if(inputs.udp_raw, SOCK_DGRAM)),
      tcp_port(port_if(inputs.light_server, SOCK_STREAM)),
      http_port(port_if(inputs.http, SOCK_STREAM)), ddp_port(port_if(inputs.ddp, SOCK_DGRAM)),
      hyperion_json_port(port_if(inputs.hyperion_json, SOCK_STREAM)),
      artnet_port(port_if(inputs.artnet, SOCK_DGRAM)), program_(std::move(program))
{
}

void BridgeUnderTest::start_bridge(const std::vector<std::string> &switches,
                                   const std::string &ready, const ProcessOptions &options)
{
    std::vector<std::string> argv = built_program(program_);
    argv.insert(argv.end(),
                {"-v", "--pipe", fifo.path(), "--e131", port_or_off(e131_port), "--udp-raw",
                 port_or_off(raw_port), "--light-server", port_or_off(tcp_port), "--http",
                 port_or_off(http_port), "--ddp", port_or_off(ddp_port), "--hyperion-json",
                 port_or_off(hyperion_json_port), "--artnet", port_or_off(artnet_port)});
    argv.insert(argv.end(), switches.begin(), switches.end());
    bridge = std::make_unique<ChildProcess>(argv, options);
    // With no ready text the call returns at once, and the bridge may not be listening yet.
    if (ready.empty()) return;
    ASSERT_TRUE(bridge->wait_for_error(ready, bound)) << bridge->err();
}

std::optional<size_t> BridgeUnderTest::frame_seen(const std::string &frame, size_t from)
{
    return recorder.wait_for_opening(frame, bound, from);
}

int BridgeUnderTest::stop_bridge(int signal_number)
{
    bridge->signal(signal_number);
    // -2 means that the bridge had not ended within the bound.
    return bridge->wait_for_exit(bound).value_or(-2);
}

} // namespace ambx::test
