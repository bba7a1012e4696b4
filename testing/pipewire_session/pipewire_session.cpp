/*
 * Brings up a private media stack in a fixed order: runtime folder, session bus, PipeWire,
 * WirePlumber. Each program is waited for before the next starts, and the first failure leaves its
 * reason in failure_ and stops the sequence. The programs share environment_, which gains the bus
 * address halfway through. After that, pw-cli is run again and again to see which nodes exist,
 * since they live in other processes.
 */
#include "testing/pipewire_session/pipewire_session.h"

#include "testing/process/run_process.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace ambx::test {

using namespace std::chrono_literals;

namespace {

// No service directory is named here, so the daemon has no service files to activate from. The
// policy lets every client own names and send to the others.
const char bus_configuration[] = R"(<!DOCTYPE busconfig PUBLIC
 "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=/tmp</listen>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

} // namespace

// The check comes before the deadline test, so `done` runs at least once even with a bound of
// zero. A check already under way is not cut off, so the call can last longer than the bound.
bool eventually(std::chrono::milliseconds bound, const std::function<bool()> &done)
{
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

PipeWireSession::PipeWireSession(const MediaPrograms &programs) : programs_(programs)
{
    char pattern[] = "/tmp/ambx-pipewire-XXXXXX"; // mkdtemp makes it 0700, as PipeWire wants
    // mkdtemp writes the final name into the array. folder_ is set only after it succeeds, so the
    // destructor has nothing to remove otherwise.
    if (!mkdtemp(pattern)) {
        failure_ = "cannot make a runtime folder";
        return;
    }
    folder_ = pattern;
    environment_ = {"XDG_RUNTIME_DIR=" + folder_,
                    "HOME=" + folder_,
                    "XDG_CONFIG_HOME=" + folder_ + "/config",
                    "XDG_STATE_HOME=" + folder_ + "/state",
                    "XDG_DATA_HOME=" + folder_ + "/data",
                    "PIPEWIRE_REMOTE=pipewire-0"};
    // A bus that activates nothing: whatever portals the machine has installed
    // stay out of the tests.
    const std::string bus_config = folder_ + "/bus.conf";
    FILE *config = fopen(bus_config.c_str(), "w");
    // fclose is checked too, because buffered text may fail to reach the disk only then.
    if (!config || fprintf(config, "%s", bus_configuration) < 0 || fclose(config) != 0) {
        failure_ = "cannot write " + bus_config;
        return;
    }
    // Without forking, the daemon stays the very process that bus_ watches and kills.
    bus_ = start(
        {programs_.dbus_daemon, "--config-file=" + bus_config, "--nofork", "--print-address=1"});
    // Waiting for the line's end, not just for some output, ensures that the address is complete
    // when it is cut out below.
    if (!bus_->wait_for_output("\n", 10s)) {
        failure_ = "the session bus did not start: " + bus_->err();
        return;
    }
    const std::string address = bus_->out().substr(0, bus_->out().find('\n'));
    // Must come before the next start, which hands over environment_ as it is at that moment.
    environment_.push_back("DBUS_SESSION_BUS_ADDRESS=" + address);
    pipewire_ = start({programs_.pipewire});
    if (!eventually(10s, [this] { return answers({"info", "0"}, "id: 0"); })) {
        failure_ = "PipeWire did not start: " + pipewire_->err();
        return;
    }
    wireplumber_ = start({programs_.wireplumber});
    // The default metadata is what WirePlumber sets up last before it links.
    if (!eventually(10s, [this] { return answers({"ls", "Metadata"}, "\"default\""); }))
        failure_ = "WirePlumber did not start: " + wireplumber_->err();
}

// The reverse of the starting order. Each reset kills its program and waits for it, so the three
// have ended before their folder is removed. Producers from publish belong to the caller and are
// not ended here.
PipeWireSession::~PipeWireSession()
{
    wireplumber_.reset();
    pipewire_.reset();
    bus_.reset();
    if (!folder_.empty()) std::filesystem::remove_all(folder_);
}

std::unique_ptr<ChildProcess> PipeWireSession::start(const std::vector<std::string> &argv)
{
    ProcessOptions options;
    options.environment = environment_;
    return std::make_unique<ChildProcess>(argv, options);
}

bool PipeWireSession::answers(const std::vector<std::string> &args, const std::string &text) const
{
    std::vector<std::string> argv = {programs_.pw_cli};
    argv.insert(argv.end(), args.begin(), args.end());
    ProcessOptions options;
    options.environment = environment_;
    // Shorter than the default, so that one hanging pw-cli does not use up the whole bound of the
    // caller's polling.
    options.bound = 5s;
    const ProcessResult result = run_process(argv, options);
    return result.exit_status == 0 && result.out.find(text) != std::string::npos;
}

bool PipeWireSession::has_node(const std::string &name) const
{
    // The closing quote keeps "cam" from matching a node called "cam2".
    return answers({"ls", "Node"}, "node.name = \"" + name + "\"");
}

// pw-cli lists "\tid 35, type PipeWire:Interface:Node/3" and then the
// properties, object.serial and node.name among them.
NodeNumbers PipeWireSession::numbers_of(const std::string &name) const
{
    ProcessOptions options;
    options.environment = environment_;
    const std::string out = run_process({programs_.pw_cli, "ls", "Node"}, options).out;
    const size_t at = out.find("node.name = \"" + name + "\"");
    if (at == std::string::npos) return {};
    // The nearest id line before the name is the heading of the same node: "\tid 35, type" gives
    // "35". The serial is then searched forward from that id, so one of an earlier node is not
    // taken. The 4 and 17 skip the searched texts themselves.
    const size_t id_at = out.rfind("\tid ", at) + 4;
    const size_t serial_at = out.find("object.serial = \"", id_at) + 17;
    return {out.substr(id_at, out.find(',', id_at) - id_at),
            out.substr(serial_at, out.find('"', serial_at) - serial_at)};
}

std::unique_ptr<ChildProcess> PipeWireSession::publish(const std::string &name,
                                                       const std::string &caps, uint32_t colour)
{
    char argb[16];
    // Full alpha goes in front of the colour: 0x0000FF becomes "0xff0000ff".
    snprintf(argb, sizeof argb, "0xff%06x", colour);
    // No shell is involved, so each "!" is passed as an argument of its own.
    auto producer =
        start({programs_.gst_launch, "-q", "videotestsrc", "is-live=true", "pattern=solid-color",
               std::string("foreground-color=") + argb, "!",
               "video/x-raw," + caps + ",framerate=25/1", "!", "pipewiresink", "mode=provide",
               "stream-properties=p,media.class=Video/Source,node.name=" + name});
    // On failure the producer goes out of scope here, which kills the program.
    if (!eventually(20s, [&] { return has_node(name); })) return nullptr;
    return producer;
}

} // namespace ambx::test
